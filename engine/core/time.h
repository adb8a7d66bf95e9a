// The game's clocks. Game code reads time only from here, never from a system clock.
#pragma once

namespace engine {

struct Time {
    static inline float deltaTime = 0;               // this frame's time; the fixed step during fixed steps
    static inline float unscaledDeltaTime = 0;       // this frame's time, also during fixed steps
    static inline constexpr float fixedDeltaTime = 0.02f;  // 50 physics steps a second
    static inline double time = 0;                   // game time since start-up
    static inline double sceneTime = 0;              // game time since the current scene loaded
    static inline double realtimeSinceStartup = 0;   // wall clock (simulated in headless runs)
    static inline long frameCount = 0;
    static inline bool inFixedStep = false;
    static void reset() {
        deltaTime = unscaledDeltaTime = 0;
        time = sceneTime = realtimeSinceStartup = 0;
        frameCount = 0;
        inFixedStep = false;
    }
};

}  // namespace engine
