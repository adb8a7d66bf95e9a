/*
 * Latches a flag, hooks the fade's completion and starts the fade; the handler unhooks itself and
 * then ends the run.
 */
#include "game/screens/fadequit.h"

#include "engine/core/resets.h"
#include "engine/platform/application.h"
#include "toolkit/anim/FadeEffects.h"

void fadequit::begin() {
    if (isQuitting) return;
    isQuitting = true;
    FadeEffects* fade = FadeEffects::Instance();
    if (!fade) {
        engine::Application::quit();
        return;
    }
    // Hooked before FadeOut(), so even a fade that finished at once would still end the run.
    fade->EffectFinished += EventListener(&fadequit::onFadeFinished);
    fade->FadeOut();
}

void fadequit::onFadeFinished(FadeEffects* fade) {
    fade->EffectFinished -= EventListener(&fadequit::onFadeFinished);
    engine::Application::quit();
}

namespace {
const engine::resets::Registration registered{engine::resets::Stage::Game, [] { fadequit::resetStatics(); }};
}
