// The settings file on any bytes: loaded or refused with the file named; the settings in force
// are never half-changed and web addresses stay http or https.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/log.h"
#include "engine/platform/application.h"
#include "game/data/GameSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        engine::log::setEcho(false);
        return true;
    }();
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    GameSettings s = GameSettings::defaults();
    std::string error;
    if (!GameSettings::parse(text, "settings.json", s, error)) {
        if (error.rfind("settings.json", 0) != 0 || error.size() > 1000) std::abort();
        if (s.adAppKey != GameSettings::defaults().adAppKey) std::abort();
        return 0;
    }
    for (const std::string* url : {&s.storePageUrl, &s.developerPageUrl, &s.privacyPolicyUrl})
        if (!engine::Application::isWebAddress(*url)) std::abort();
    return 0;
}
