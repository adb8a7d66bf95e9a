// Platform services the game asks about: which platform it runs on, whether this is a
// development run, opening a web address (url_opener.cpp), network reachability and the
// screen's sleep setting values. Nothing here talks to a store page or a service.
#pragma once

#include <string>
#include <string_view>

namespace engine {

enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

// Values for Screen::sleepTimeout.
struct SleepTimeout {
    static constexpr int NeverSleep = -1;
    static constexpr int SystemSetting = -2;
};

enum class RuntimePlatform { Desktop, Android };

// Whether the saved progress is sure to stay: a browser may clear a site's storage when space
// runs low unless it granted persistent storage. A desktop's files stay (NotApplicable).
enum class StorageKept { NotApplicable, Asking, Kept, NotKept, Unknown };

struct Application {
    // From the build; the runner's --platform overrides it.
#if defined(__ANDROID__)
    static inline RuntimePlatform platform = RuntimePlatform::Android;
#else
    static inline RuntimePlatform platform = RuntimePlatform::Desktop;
#endif
    static inline bool isEditor = false;  // a development run (--dev)
    static inline bool isHeadless = false;
    // A touch screen that may have no motion sensor: a phone's browser says so (Android always is).
    static inline bool touchScreenDevice = false;
    static inline std::string saveDir;    // where the store and other saved files live
    static inline StorageKept storageKept = StorageKept::NotApplicable;  // the backend keeps it current
    static bool isAndroid() { return platform == RuntimePlatform::Android; }

    // Opens an http or https address in the browser; anything else is refused with a warning.
    // Desktop runs start xdg-open with the address as its one argument (no shell); headless
    // runs only trace it. True when the address was accepted and handed on.
    static bool openURL(std::string_view url);
    // How the backend opens an address openURL took; null (the default) starts the system's
    // opener. False with `error` set when it could not.
    using UrlOpener = bool (*)(const std::string& url, std::string& error);
    static inline UrlOpener urlOpener = nullptr;
    // Whether openURL takes this address: http(s)://host..., no spaces or control bytes.
    static bool isWebAddress(std::string_view url);
    // Ends the run after the current frame, as closing the window does.
    static void quit();
    // A desktop reports the local network while a non-loopback interface is up.
    static NetworkReachability internetReachability();
    // Tests pin the answer here (NotReachable..); -1 asks the system.
    static inline int reachabilityOverride = -1;
    static void reset() {
#if defined(__ANDROID__)
        platform = RuntimePlatform::Android;
#else
        platform = RuntimePlatform::Desktop;
#endif
        isEditor = false;
        isHeadless = false;
        touchScreenDevice = false;
        saveDir.clear();
        storageKept = StorageKept::NotApplicable;
        reachabilityOverride = -1;
    }
};

}  // namespace engine
