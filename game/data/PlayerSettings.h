// The player's own settings: steering mode, tilt sensitivity and neutral, the music and effects
// volumes and the frame rate. They live in the store under their own keys, are read when the game
// starts (a stored value out of range or of the wrong type is logged and that one setting falls
// back to its default) and are written together, in one transaction, when the settings screen
// closes. apply() hands them to the engine. At the defaults the game plays exactly as without them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/input/steering.h"

struct PlayerSettingValues {
    engine::SteeringMode steering = engine::SteeringMode::Tilt;
    int32_t tiltSensitivity = 100;  // percent, 50 .. 200 in steps of 10
    int32_t tiltNeutral = 0;        // thousandths of the sideways tilt held as straight
    int32_t musicVolume = 100;      // percent
    int32_t effectsVolume = 100;    // percent
    int32_t fps = 60;               // 60, or 30 to save the battery
    bool operator==(const PlayerSettingValues&) const = default;
};

class PlayerSettings {
public:
    using Values = PlayerSettingValues;
    static constexpr int32_t kMinSensitivity = 50, kMaxSensitivity = 200, kSensitivityStep = 10;
    static constexpr int32_t kMaxNeutral = 900;  // a neutral beyond 0.9 leaves no room to steer

    // The store's keys.
    static constexpr const char* kSteeringKey = "settingSteering";
    static constexpr const char* kSensitivityKey = "settingTiltSensitivity";
    static constexpr const char* kNeutralKey = "settingTiltNeutral";
    static constexpr const char* kMusicKey = "settingMusicVolume";
    static constexpr const char* kEffectsKey = "settingEffectsVolume";
    static constexpr const char* kFpsKey = "settingFps";

    static inline Values current;
    // While the settings screen is open, and in the step it closed in, the keys are its own: the
    // screen under it leaves Escape and the back key alone.
    static inline bool screenOpen = false;
    // While a replay plays, the steering settings in place are its run's: save() stores nothing.
    static inline bool borrowed = false;
    static inline long screenClosedAt = -1;
    static bool screenTakesKeys();
    // The screen's board in a scene, and the message that opens it.
    static constexpr const char* kScreen = "settings";
    static constexpr const char* kOpenMessage = "open";

    // From the store; each bad value is logged with its key and costs only that setting.
    static void load();
    // Every setting in one transaction; false (logged) when the store could not take them.
    static bool save();
    // To the steering, the mixer and the screen; each change is traced as a "setting" record.
    static void apply();
    static void resetStatics();

    static const char* steeringName(engine::SteeringMode m) { return m == engine::SteeringMode::Touch ? "touch" : "tilt"; }
    // Whether a value is one the setting takes (the checks load and the command line share).
    static bool validSensitivity(int32_t p) { return p >= kMinSensitivity && p <= kMaxSensitivity && p % kSensitivityStep == 0; }
    static bool validNeutral(int32_t n) { return n >= -kMaxNeutral && n <= kMaxNeutral; }
    static bool validVolume(int32_t v) { return v >= 0 && v <= 100; }
    static bool validFps(int32_t f) { return f == 60 || f == 30; }

private:
    static inline Values applied_;
    static inline bool appliedOnce_ = false;
};
