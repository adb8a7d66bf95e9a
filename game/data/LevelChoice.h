// The level the player chose, passed from the menus into the driving scene: `selectedLevel` and
// `levelCount` of the level-selection screen, which inherits them, kept here so the game data and
// the driving scene can read them without including a screen. Process-wide; no behaviour.
#pragma once

#include <cstdint>
#include <string>

struct LevelChoice {
    static inline std::string selectedLevel;  // "level1".."level16", or empty
    static inline int32_t levelCount = 0;     // index of the level shown by the level selection
    static void resetStatics() {
        selectedLevel.clear();
        levelCount = 0;
    }
};
