// The screen as the game sees it: size in pixels and the settings the game may ask for.
//
// The game's screen is normally the window's drawable. A size can be fixed instead (a replay is
// watched on the screen it was made on, so its recorded touches land where they landed): the game
// is then laid out, hit-tested and drawn at that size, and the picture is scaled to fit the
// window, centred, with black bars on the sides or above and below it. The window's pointer
// positions are mapped onto the game's screen through the same fit.
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/core/math.h"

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

    // The window's drawable in pixels; the game's screen too unless a size is fixed.
    static inline int windowWidth = 1280;
    static inline int windowHeight = 720;
    static inline bool sizeFixed = false;

    // The platform's window has this size now.
    static void windowResized(int w, int h) {
        windowWidth = w;
        windowHeight = h;
        if (!sizeFixed) {
            width = w;
            height = h;
        }
    }
    // The game's screen is w x h whatever the window, until `releaseSize`.
    static void fixSize(int w, int h) {
        if (!sizeFixed) {
            windowWidth = width;
            windowHeight = height;
        }
        sizeFixed = true;
        width = std::max(w, 1);
        height = std::max(h, 1);
    }
    static void releaseSize() {
        if (!sizeFixed) return;
        sizeFixed = false;
        width = windowWidth;
        height = windowHeight;
    }
    // The game's screen is drawn scaled into part of the window.
    static bool letterboxed() { return sizeFixed && (width != windowWidth || height != windowHeight); }

    // Where the game's screen lies in the window, in whole window pixels from the bottom-left.
    struct Fit {
        int x = 0, y = 0, w = 0, h = 0;
    };
    static Fit fit() {
        if (!letterboxed()) return {0, 0, windowWidth, windowHeight};
        const double s = std::min(static_cast<double>(windowWidth) / width, static_cast<double>(windowHeight) / height);
        const int w = std::max(1, static_cast<int>(std::lround(width * s)));
        const int h = std::max(1, static_cast<int>(std::lround(height * s)));
        return {(windowWidth - w) / 2, (windowHeight - h) / 2, w, h};
    }
    // A point in window pixels (origin bottom-left) on the game's screen. A point on a bar lies
    // off the game's screen.
    static Vec2 fromWindow(Vec2 p) {
        if (!letterboxed()) return p;
        const Fit f = fit();
        return {(p.x - static_cast<float>(f.x)) * static_cast<float>(width) / static_cast<float>(f.w),
                (p.y - static_cast<float>(f.y)) * static_cast<float>(height) / static_cast<float>(f.h)};
    }
    // And back: a point of the game's screen in window pixels.
    static Vec2 toWindow(Vec2 p) {
        if (!letterboxed()) return p;
        const Fit f = fit();
        return {static_cast<float>(f.x) + p.x * static_cast<float>(f.w) / static_cast<float>(width),
                static_cast<float>(f.y) + p.y * static_cast<float>(f.h) / static_cast<float>(height)};
    }

    static void reset() {
        targetFrameRate = 60;
        width = windowWidth = 1280;
        height = windowHeight = 720;
        sizeFixed = false;
        sleepTimeout = -2;
        autorotateToLandscapeLeft = autorotateToLandscapeRight = true;
        autorotateToPortrait = autorotateToPortraitUpsideDown = false;
    }
};

}  // namespace engine
