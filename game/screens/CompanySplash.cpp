#include "game/screens/CompanySplash.h"

#include "engine/core/engine.h"
#include "engine/core/screen.h"
#include "engine/tween/tween.h"

void CompanySplash::awake() {
    engine::Screen::autorotateToPortrait = false;
    engine::Screen::autorotateToPortraitUpsideDown = false;
    onMessage("done", [this](const engine::MessageArg&) { done(); });
}

void CompanySplash::start() {
    engine::tween::fadeTo(trSplashiPad.get(), {.alpha = 1.0f,
                                              .time = kFadeTime,
                                              .easetype = "linear",
                                              .oncomplete = "done",
                                              .oncompletetarget = &entity()});
}

void CompanySplash::done() { engine::world().loadScene("mainmenu"); }
