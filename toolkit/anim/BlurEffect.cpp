/*
 * Surrounds a sprite with larger, see-through copies of itself that fade in and out. PrepareClones
 * builds the copies and two colour lists that share their index; Reset aims the fade from
 * transparent to visible. lateUpdate mixes the colours between the lists, keeps the copies on the
 * sprite's clip and frame, and swaps direction after each fade. The component's enabled state is
 * the on switch that ShowBlur and HideBlur test and change.
 */
#include "toolkit/anim/BlurEffect.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/entity.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "toolkit/anim/Animation2D.h"

using engine::Color;

void BlurEffect::PrepareClones() {
    // Copies are built once; later calls keep them.
    if (!clones.empty()) return;
    SourceAnimation2D = entity().getComponent<Animation2D>();
    Animation2D* src = SourceAnimation2D.get();
    if (!src || !src->EventsAsset) {
        engine::log::warning("[BlurEffect] no sprite animation on " + entity().name);
        return;
    }
    const auto n = static_cast<size_t>(std::max(BackgroundClones, 0));
    clones.resize(n);
    startColors.resize(n);
    endColors.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const auto fi = static_cast<float>(i);
        Animation2D* clone = src->CloneAnimationOnly();
        engine::MeshRenderer* r = clone->annMeshFilter.get();
        // Each copy gets a material of its own, so fading it leaves the sprite's colour alone.
        auto m = r->sharedMaterial() ? r->sharedMaterial()->clone() : std::make_shared<engine::Material>();
        m->setShader(engine::shaders::kUnlitAlphaOpacity);
        m->name = entity().name + "/blur" + std::to_string(i);
        // The innermost copy stands at the sprite's own depth: drawn first, it stays behind it.
        m->renderQueue -= 1;
        r->setSharedMaterial(m);
        clone->ownMaterial = m;
        // Three copies get alpha 0.7, 0.6 and 0.5, depth offsets 0, 0.5 and 1, and scales 1.1, 1.2
        // and 1.3.
        m->color = Color{1, 1, 1, fi * -0.1f + 0.7f};
        clone->transform().translate({0, 0, 0.5f * fi});
        const float s = 1 + 0.1f * (fi + 1);
        clone->transform().setLocalScale({s, s, s});
        clone->SetFrame();
        clones[i] = clone;
        startColors[i] = m->color;
        endColors[i] = m->color.withAlpha(0);
    }
}

void BlurEffect::SetCloneColor(size_t i, Color c) {
    if (Animation2D* clone = clones[i].get())
        if (clone->ownMaterial) clone->ownMaterial->color = c;
}

void BlurEffect::Reset() {
    // The names cross on purpose of direction: the first fade runs from the transparent endColors
    // to the visible startColors. Setting these pointers also lets lateUpdate run.
    currentEnd = &startColors;
    currentStart = &endColors;
    for (size_t i = 0; i < clones.size(); ++i) SetCloneColor(i, endColors[i]);
}

void BlurEffect::start() {
    PrepareClones();
    if (enabled()) Reset();
}

void BlurEffect::ShowBlur() {
    if (enabled()) return;
    // Before Show, so the copies appear transparent and not at the colour an earlier fade left.
    Reset();
    for (auto& c : clones)
        if (c) c->Show();
    setEnabled(true);
    elapsed = 0;
}

void BlurEffect::HideBlur() {
    if (!enabled()) return;
    for (auto& c : clones)
        if (c) c->Hide();
    setEnabled(false);
}

void BlurEffect::DestroyBlur() {
    setEnabled(false);
    for (auto& c : clones)
        if (c) engine::Engine::get().destroy(&c->entity());
}

void BlurEffect::lateUpdate() {
    if (!currentStart) return;  // not prepared
    // Counts in fades, not seconds: at Speed 2 a fade takes half a second.
    elapsed += engine::Time::deltaTime * Speed;
    const Animation2D* src = SourceAnimation2D.get();
    const float f = std::clamp(elapsed, 0.0f, 1.0f);
    for (size_t i = 0; i < clones.size(); ++i) {
        Animation2D* clone = clones[i].get();
        if (!clone) continue;
        // The clip is set before the frame, because a frame number only has meaning within its
        // clip.
        if (src && (src->CurrentEvent != clone->CurrentEvent || src->CurrentFrame != clone->CurrentFrame)) {
            clone->CurrentEvent = src->CurrentEvent;
            clone->SetFrame(src->CurrentFrame, false);
        }
        const Color a = (*currentStart)[i], b = (*currentEnd)[i];
        // Halfway through a fade in, the first copy has alpha 0 + (0.7 - 0) * 0.5 = 0.35.
        SetCloneColor(i, {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f});
    }
    // The clamp above has already put the colours exactly on the target, so the swap causes no
    // jump; the time left over is dropped.
    if (elapsed > 1) {
        elapsed = 0;
        if (currentStart == &startColors) {
            currentStart = &endColors;
            currentEnd = &startColors;
        } else {
            currentStart = &startColors;
            currentEnd = &endColors;
        }
    }
}
