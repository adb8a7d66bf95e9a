// The screen as the game sees it: size in pixels and the settings the game may ask for.
#pragma once

namespace engine {

struct Screen {
    static inline int width = 1280;
    static inline int height = 720;
    static inline float dpi = 160;
    // Settings the game asks for; the desktop backend applies what it can.
    static inline int sleepTimeout = -2;  // -1: never sleep, -2: system setting
    static inline bool autorotateToLandscapeLeft = true;
    static inline bool autorotateToLandscapeRight = true;
    static inline bool autorotateToPortrait = false;
    static inline bool autorotateToPortraitUpsideDown = false;
    // Frames shown a second: 60, or 30 to save the battery. The simulation steps at 60 either way.
    static inline int targetFrameRate = 60;
    static void reset() {
        targetFrameRate = 60;
        width = 1280;
        height = 720;
        sleepTimeout = -2;
        autorotateToLandscapeLeft = autorotateToLandscapeRight = true;
        autorotateToPortrait = autorotateToPortraitUpsideDown = false;
    }
};

}  // namespace engine
