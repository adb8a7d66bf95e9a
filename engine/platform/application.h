// Platform services the game asks about: which platform it runs on, whether this is a
// development run, and the settings a backend applies where they mean something.
#pragma once

#include <string>

namespace engine {

enum class RuntimePlatform { Desktop, Android };

struct Application {
    // From the build; the runner's --platform overrides it.
#if defined(__ANDROID__)
    static inline RuntimePlatform platform = RuntimePlatform::Android;
#else
    static inline RuntimePlatform platform = RuntimePlatform::Desktop;
#endif
    static inline bool isEditor = false;  // a development run (--dev)
    static inline bool isHeadless = false;
    static inline std::string saveDir;    // where the store and other saved files live
    static bool isAndroid() { return platform == RuntimePlatform::Android; }
    static void reset() {
#if defined(__ANDROID__)
        platform = RuntimePlatform::Android;
#else
        platform = RuntimePlatform::Desktop;
#endif
        isEditor = false;
        isHeadless = false;
        saveDir.clear();
    }
};

}  // namespace engine
