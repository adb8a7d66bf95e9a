#include "engine/sdk/android_bridge.h"

#include "engine/platform/application.h"

namespace engine::sdk {
namespace {
[[noreturn]] void unavailable(const std::string& what) {
    throw BridgeError("Android classes are not available on this platform (" + what + ")");
}
}  // namespace

// This build has no Java runtime behind it: every step fails, as the classes are not there.
AndroidJavaClass::AndroidJavaClass(const std::string& className) : name_(className) {}

AndroidJavaObject AndroidJavaClass::getStatic(const std::string& field) const { unavailable(name_ + "." + field); }

AndroidJavaObject::AndroidJavaObject(const std::string& className, const AndroidJavaObject&) { unavailable(className); }
AndroidJavaObject::~AndroidJavaObject() { dispose(); }
void AndroidJavaObject::call(const std::string& method) {
    if (!handle_) unavailable(method);
}
void AndroidJavaObject::dispose() { handle_ = nullptr; }

}  // namespace engine::sdk
