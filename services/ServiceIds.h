// The identifiers the game-services console issued for this game. They are deployment
// settings: filled from the settings file at start-up (GameSettings).
#pragma once

#include <string>

struct ServiceIds {
    static inline std::string leaderboard_high_scores;
    static inline std::string achievement_achievement_1;
    static inline std::string achievement_achievement_2;
    static inline std::string achievement_achievement_3;
    static inline std::string achievement_achievement_4;
    static inline std::string achievement_achievement_5;
};
