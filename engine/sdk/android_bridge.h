// The engine's bridge to Android classes, as far as the game uses it: read a static field of a
// class, construct an object, call a method with no arguments, release it. On the desktop the
// classes are not there: every step fails with BridgeError, which callers log.
#pragma once

#include <stdexcept>
#include <string>

namespace engine::sdk {

struct BridgeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class AndroidJavaObject {
public:
    // Constructs `className` with one object argument.
    AndroidJavaObject(const std::string& className, const AndroidJavaObject& arg);
    ~AndroidJavaObject();
    AndroidJavaObject(AndroidJavaObject&&) noexcept = default;
    void call(const std::string& method);
    void dispose();
    bool valid() const { return handle_ != nullptr; }

private:
    friend class AndroidJavaClass;
    AndroidJavaObject() = default;
    void* handle_ = nullptr;
};

class AndroidJavaClass {
public:
    explicit AndroidJavaClass(const std::string& className);
    AndroidJavaObject getStatic(const std::string& field) const;

private:
    std::string name_;
};

}  // namespace engine::sdk
