// The car and theme the player chose: `selectedCar` and `selectedEnv` of the car-selection screen,
// which inherits them, kept here so the game data and the driving scene can read them without
// including a screen. Process-wide; no behaviour.
#pragma once

#include <string>

struct CarChoice {
    static inline std::string selectedCar;  // "playercar00".."playercar09"; empty until chosen
    static inline std::string selectedEnv;  // "city", "jungle", "snow", "dry" or "bridge"
    static void resetStatics() {
        selectedCar.clear();
        selectedEnv.clear();
    }
};
