/*
 * Starts a fade whose end sends "done" back to this entity, while update looks for a tap that
 * calls the same method directly. Both ways meet in done, where leaving_ lets only the first load
 * the menu.
 */
#include "game/screens/CompanySplash.h"

#include "engine/core/engine.h"
#include "engine/core/screen.h"
#include "engine/input/input.h"
#include "engine/tween/tween.h"

void CompanySplash::awake() {
    engine::Screen::autorotateToPortrait = false;
    engine::Screen::autorotateToPortraitUpsideDown = false;
    // The tween reports its end by message name, so this handler must match the oncomplete string
    // given in start.
    onMessage("done", [this](const engine::MessageArg&) { done(); });
}

void CompanySplash::start() {
    engine::tween::fadeTo(trSplashiPad.get(), {.alpha = 1.0f,
                                              .time = kFadeTime,
                                              .easetype = "linear",
                                              .oncomplete = "done",
                                              .oncompletetarget = &entity()});
}

void CompanySplash::update() {
    using engine::Input;
    bool tapped = Input::getMouseButtonDown(0);
    for (int i = 0; i < Input::touchCount() && !tapped; ++i) tapped = Input::getTouch(i).phase == engine::TouchPhase::Began;
    if (tapped) done();
}

void CompanySplash::done() {
    // Once: a tap and the fade's end can both ask in the same run.
    if (leaving_) return;
    // Set before the load, so a second request finds it already true.
    leaving_ = true;
    engine::world().loadScene("mainmenu");
}
