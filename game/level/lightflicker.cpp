/*
 * Runs strikes from two timers: a repeating call starts one, a one-shot call ends it a second
 * later, and the per-frame step moves the light only in between. Messages of the same names take
 * the same path.
 */
#include "game/level/lightflicker.h"

#include <algorithm>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/render/renderer.h"
#include "game/data/CommonFunctions.h"
#include "game/level/gameplayUI.h"

void lightflicker::awake() {
    onMessage("startFlicker", [this](const engine::MessageArg&) { startFlicker(); });
    onMessage("stopFlicker", [this](const engine::MessageArg&) { stopFlicker(); });
}

void lightflicker::start() {
    light_ = entity().getComponent<engine::Light>();
    invokeRepeating("startFlicker", time, time);
}

void lightflicker::startFlicker() {
    if (gameplayUI::isGamePaused) return;
    if (engine::Entity* snd = engine::find("scenesounds/snd_thunder"))
        if (auto* src = snd->getComponent<engine::AudioSource>()) CommonFunctions::PlaySound(src);
    doFlicker = true;
    invoke("stopFlicker", 1);
}

void lightflicker::stopFlicker() {
    doFlicker = false;
    if (light_) light_->intensity = restIntensity;
}

void lightflicker::update() {
    if (!doFlicker || !light_) return;
    const float target = engine::Random::range(min, max);
    // The clamp keeps a long frame from overshooting: at smoothTime 10, a 0.05 s frame covers half
    // the gap, and 0.1 s or more lands on the target.
    const float k = std::clamp(engine::Time::deltaTime * smoothTime, 0.0f, 1.0f);
    light_->intensity += (target - light_->intensity) * k;
}
