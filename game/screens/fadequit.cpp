#include "game/screens/fadequit.h"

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
    fade->EffectFinished += EventListener(&fadequit::onFadeFinished);
    fade->FadeOut();
}

void fadequit::onFadeFinished(FadeEffects* fade) {
    fade->EffectFinished -= EventListener(&fadequit::onFadeFinished);
    engine::Application::quit();
}
