/*
 * Runs a fade as a small state machine: FadeIn, FadeOut and start set Alpha and FadeDir and enable
 * the component, and onGUI then moves Alpha, draws the tinted texture and disables the component
 * at either end. EffectFinished goes out from that last pass. Instance caches the scene's object
 * until resetStatics drops it.
 */
#include "toolkit/anim/FadeEffects.h"

#include <algorithm>
#include <any>
#include <memory>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/resets.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/render/gui.h"

FadeEffects* FadeEffects::Instance() {
    if (FadeEffects* f = instance.get()) return f;
    if (FadeEffects* f = engine::Engine::get().findObjectOfType<FadeEffects>()) {
        instance = f;
        return f;
    }
    engine::log::error("Could not locate an FadeEffects object. You have to have exactly one FadeEffects in the scene.");
    return nullptr;
}

void FadeEffects::resetStatics() { instance.reset(); }

void FadeEffects::FadeIn() {
    Alpha = 0;
    FadeDir = -1;
    setEnabled(true);
}

void FadeEffects::FadeOut() {
    Alpha = 0.5f;
    FadeDir = 1;
    setEnabled(true);
}

void FadeEffects::OnEffectFinished() { EffectFinished.Dispatch(std::any(this)); }

void FadeEffects::start() {
    if (!FadeOutTexture) {
        auto tex = std::make_shared<engine::Texture>();
        tex->name = "FadeEffects/white";
        tex->width = tex->height = 1;
        tex->pixels = {255, 255, 255, 255};
        tex->touch();
        // The made texture is kept in the field, so a later start reuses it.
        FadeOutTexture = std::move(tex);
    }
    Alpha = 0;
    FadeDir = -1;
    setEnabled(true);
}

void FadeEffects::onGUI() {
    Alpha += FadeDir * FadeSpeed * engine::Time::deltaTime;
    // The clamp assigns exactly 0 or 1, which the equality test below relies on. From FadeOut at
    // FadeSpeed 1 and deltaTime 0.25, Alpha goes 0.75, then 1 and finishes.
    Alpha = Alpha < 0 ? 0.0f : std::min(Alpha, 1.0f);

    namespace gui = engine::gui;
    {
        const gui::ScopedState keep;  // whoever draws after us in this pass keeps their colour and depth
        gui::setColor(engine::Color{0, 0, 0, Alpha});
        gui::setDepth(-1000);  // in front of the game's own GUI
        const float w = static_cast<float>(engine::Screen::width), h = static_cast<float>(engine::Screen::height);
        gui::drawTexture(engine::Rect{-w, 0, 2 * w, h}, FadeOutTexture);
    }

    if (Alpha == 0.0f || Alpha == 1.0f) {
        // Disabling comes before the announcement, so a listener that starts another fade leaves
        // the component enabled.
        setEnabled(false);
        OnEffectFinished();
    }
}

namespace {
const engine::resets::Registration registered{engine::resets::Stage::Game, [] { FadeEffects::resetStatics(); }};
}
