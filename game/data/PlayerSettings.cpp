/*
 * Moves the player's settings between the store, the `current` values and the engine. load() fills
 * `current` and save() writes it back, but neither touches the engine: a change is heard or felt
 * only after apply(). apply() also remembers what it last handed over, so that it can trace just
 * the settings that differ. The statics go back to their start values through a reset registered
 * at the end.
 */
#include "game/data/PlayerSettings.h"

#include <nlohmann/json.hpp>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/core/trace.h"
#include "engine/store/store.h"
#include "engine/core/resets.h"

namespace {
using engine::PlayerPrefs;

// The stored integer under `key`, when there is one the setting takes; anything else is logged
// and leaves `out` at its default.
template <class Valid>
void readInt(const char* key, int32_t& out, Valid valid) {
    // A missing key returns silently with the default kept; the warning is for values that are
    // present but unusable.
    engine::StoreValue v;
    if (!PlayerPrefs::store().get(key, v)) return;
    const int64_t* i = std::get_if<int64_t>(&v);
    // The range test must come before the cast: a stored 4294967396 would wrap to 100 in 32 bits
    // and pass as a volume.
    if (i && *i >= INT32_MIN && *i <= INT32_MAX && valid(static_cast<int32_t>(*i))) {
        out = static_cast<int32_t>(*i);
        return;
    }
    const std::string shown = i ? std::to_string(*i) : engine::log::quote(std::get<std::string>(v), 40);
    engine::log::warning(std::string("settings: stored ") + key + " " + shown + " is not a value it takes; " +
                         "using " + std::to_string(out));
}

void traceChange(const char* key, const nlohmann::json& value) {
    if (engine::trace::enabled()) engine::trace::emit("setting", {{"key", key}, {"value", value}});
}
}  // namespace

void PlayerSettings::load() {
    // Starts from the defaults and replaces `current` in one go at the end, so a setting that is
    // missing or bad ends at its default, not at the value held before.
    Values v;
    engine::StoreValue s;
    if (PlayerPrefs::store().get(kSteeringKey, s)) {
        const std::string* name = std::get_if<std::string>(&s);
        if (name && (*name == "tilt" || *name == "touch"))
            v.steering = *name == "touch" ? engine::SteeringMode::Touch : engine::SteeringMode::Tilt;
        else
            engine::log::warning(std::string("settings: stored ") + kSteeringKey + " " +
                                 (name ? engine::log::quote(*name, 40) : std::to_string(std::get<int64_t>(s))) +
                                 " is neither \"tilt\" nor \"touch\"; using \"tilt\"");
    }
    readInt(kSensitivityKey, v.tiltSensitivity, validSensitivity);
    readInt(kNeutralKey, v.tiltNeutral, validNeutral);
    readInt(kMusicKey, v.musicVolume, validVolume);
    readInt(kEffectsKey, v.effectsVolume, validVolume);
    readInt(kFpsKey, v.fps, validFps);
    current = v;
}

bool PlayerSettings::save() {
    // Reports success although nothing is written, so a caller does not take a replay's borrowed
    // settings for a store failure.
    if (borrowed) return true;

    const Values v = current;
    return PlayerPrefs::transaction([&] {
        PlayerPrefs::setString(kSteeringKey, steeringName(v.steering));
        PlayerPrefs::setInt(kSensitivityKey, v.tiltSensitivity);
        PlayerPrefs::setInt(kNeutralKey, v.tiltNeutral);
        PlayerPrefs::setInt(kMusicKey, v.musicVolume);
        PlayerPrefs::setInt(kEffectsKey, v.effectsVolume);
        PlayerPrefs::setInt(kFpsKey, v.fps);
    });
}

void PlayerSettings::apply() {
    const Values& v = current;
    engine::Steering& st = engine::Steering::get();
    st.mode = v.steering;
    // The stored whole numbers become engine fractions here: a sensitivity of 150 gives 1.5 and a
    // neutral of 250 gives 0.25.
    st.sensitivity = static_cast<float>(v.tiltSensitivity) / 100.0f;
    st.neutral = static_cast<float>(v.tiltNeutral) / 1000.0f;
    engine::AudioMixer& mixer = engine::AudioMixer::get();
    mixer.musicVolume = static_cast<float>(v.musicVolume) / 100.0f;
    mixer.effectsVolume = static_cast<float>(v.effectsVolume) / 100.0f;
    engine::Screen::targetFrameRate = v.fps;

    // The first apply is the start-up state, which the state record carries; later ones are changes.
    const Values before = appliedOnce_ ? applied_ : v;
    // On the first apply `before` is a copy of `v`, so none of these comparisons differ and
    // nothing is traced.
    if (before.steering != v.steering) traceChange(kSteeringKey, steeringName(v.steering));
    if (before.tiltSensitivity != v.tiltSensitivity) traceChange(kSensitivityKey, v.tiltSensitivity);
    if (before.tiltNeutral != v.tiltNeutral) traceChange(kNeutralKey, v.tiltNeutral);
    if (before.musicVolume != v.musicVolume) traceChange(kMusicKey, v.musicVolume);
    if (before.effectsVolume != v.effectsVolume) traceChange(kEffectsKey, v.effectsVolume);
    if (before.fps != v.fps) traceChange(kFpsKey, v.fps);
    applied_ = v;
    appliedOnce_ = true;
}

// The closing step still counts as the screen's, so the key press that closed it is not taken
// again by the screen below. The reset value -1 stands for never closed.
bool PlayerSettings::screenTakesKeys() { return screenOpen || screenClosedAt == engine::Time::frameCount; }

void PlayerSettings::resetStatics() {
    current = Values{};
    screenOpen = false;
    borrowed = false;
    screenClosedAt = -1;
    applied_ = Values{};
    appliedOnce_ = false;
}

namespace {
const engine::resets::Registration registered{engine::resets::Stage::Game, [] { PlayerSettings::resetStatics(); }};
}  // namespace
