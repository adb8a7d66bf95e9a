/*
 * Watches for a motion reading frame by frame and, when none comes in time, rewrites the shared
 * steering setting, applies and saves it, then shows the notice. While it lives, the engine's
 * steering holds a pointer to claims, set in start and cleared in onDestroy. The wait goes from no
 * touch yet, through a running count, to decided_, which ends it for this component.
 */
#include "game/level/touchsteering.h"

#include "engine/core/entity.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/input/steering.h"
#include "engine/platform/application.h"
#include "engine/render/renderer.h"
#include "game/data/PlayerSettings.h"
#include "game/level/replays.h"
#include "toolkit/input/DragObserver.h"

// A watched replay answers for the device it was recorded on, so this must be asked before the
// platform.
bool touchsteering::touchScreenDevice() {
    if (replays::watching()) return replays::watchedOnTouchScreen();
    return engine::Application::isAndroid() || engine::Application::touchScreenDevice;
}

// On a screen 1000 pixels high, any touch above y = 800 is claimed without a hit test.
bool touchsteering::claims(engine::Vec2 p) {
    if (p.y > static_cast<float>(engine::Screen::height) * (1 - kHudBand)) return true;
    DragObserver* observer = DragObserver::Instance();
    return observer && observer->PeekHitTest({p.x, p.y, 0}) != nullptr;
}

void touchsteering::start() {
    engine::Steering::get().claimsTouch = &touchsteering::claims;
    if (engine::TextLabel* n = notice.get()) n->entity().setActive(false);
}

void touchsteering::onDestroy() { engine::Steering::get().claimsTouch = nullptr; }

void touchsteering::update() {
    const float dt = engine::Time::deltaTime;
    // This countdown stands before the decided_ check because showing the notice also sets
    // decided_; below it, the notice would never be hidden.
    if (noticeLeft_ > 0) {
        noticeLeft_ -= dt;
        if (noticeLeft_ <= 0)
            if (engine::TextLabel* n = notice.get()) n->entity().setActive(false);
    }
    if (decided_) return;
    const engine::InputState& in = engine::Input::state();
    if (in.motionSeen || !touchScreenDevice() || PlayerSettings::current.steering != engine::SteeringMode::Tilt) {
        decided_ = in.motionSeen;  // a sensor that spoke once is a sensor; the rest may change
        return;
    }
    // Once the count has begun it runs on even if the finger lifts.
    if (sinceFirstTouch_ < 0) {
        if (engine::Input::touchCount() == 0) return;
        sinceFirstTouch_ = 0;
    }
    sinceFirstTouch_ += dt;
    if (sinceFirstTouch_ < kFallbackAfter) return;
    decided_ = true;
    engine::log::info("no motion reading within 1.5 s of the first touch: steering by touch from now on");
    PlayerSettings::current.steering = engine::SteeringMode::Touch;
    PlayerSettings::apply();
    PlayerSettings::save();
    if (engine::TextLabel* n = notice.get()) {
        n->setText(kNotice);
        n->entity().setActive(true);
        noticeLeft_ = kNoticeFor;
    }
}
