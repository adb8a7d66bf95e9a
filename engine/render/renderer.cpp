/*
 * Keeps the lists of enabled mesh renderers, text labels and lights, and applies changes to how
 * they look. A component adds itself on enable and leaves on disable; the lists hold plain
 * pointers and own nothing. Colour edits on a mesh renderer go through material(), which gives it
 * a private copy first. The Systems reset empties the lists and puts the scene look back to its
 * defaults.
 */
#include "engine/render/renderer.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/core/entity.h"
#include "engine/core/log.h"
#include "engine/core/resets.h"
#include "engine/core/trace.h"

namespace engine {
namespace {
std::vector<MeshRenderer*> gRenderers;
std::vector<TextLabel*> gLabels;
std::vector<Light*> gLights;
}  // namespace

// With no shared material to copy, the private one starts as a default Material.
Material& MeshRenderer::material() {
    if (!ownMaterial_) {
        material_ = material_ ? material_->clone() : std::make_shared<Material>();
        ownMaterial_ = true;
    }
    return *material_;
}

bool MeshRenderer::setMaterial(const std::string& path) {
    auto m = Engine::get().resource<Material>(path);
    if (!m) {
        log::error("no material at resource path '" + path + "'");
        return false;
    }
    // Any private copy is let go here, and clearing the flag makes the next edit clone again
    // instead of changing the shared resource. A failed lookup leaves both untouched.
    material_ = m;
    ownMaterial_ = false;
    if (trace::enabled()) trace::emit("material", {{"path", entity().path()}, {"name", path}});
    return true;
}

void MeshRenderer::setColor(Color c) {
    // Returning before material() keeps a renderer whose colour already matches on its shared
    // material.
    if (material_ && material_->color == c) return;
    material().color = c;
    if (trace::enabled())
        trace::emit("color", {{"path", entity().path()}, {"rgba", {c.r, c.g, c.b, c.a}}});
}

void MeshRenderer::setAlpha(float a) {
    Color c = color();
    c.a = a;
    // There is no equality test here: setting even the same alpha gives the renderer its own
    // material.
    material().color = c;
}

void MeshRenderer::onEnable() { gRenderers.push_back(this); }
void MeshRenderer::onDisable() { std::erase(gRenderers, this); }
void MeshRenderer::onDestroy() { std::erase(gRenderers, this); }
const std::vector<MeshRenderer*>& MeshRenderer::all() { return gRenderers; }
void MeshRenderer::resetRegistry() { gRenderers.clear(); }

void TextLabel::setText(std::string t) {
    if (t == text_) return;
    text_ = std::move(t);
    if (trace::enabled()) trace::text(entity().path(), text_);
}

void TextLabel::setColor(Color c) {
    if (c == color_) return;
    color_ = c;
    if (trace::enabled())
        trace::emit("color", {{"path", entity().path()}, {"rgba", {c.r, c.g, c.b, c.a}}});
}

void TextLabel::onEnable() { gLabels.push_back(this); }
void TextLabel::onDisable() { std::erase(gLabels, this); }
void TextLabel::onDestroy() { std::erase(gLabels, this); }
const std::vector<TextLabel*>& TextLabel::all() { return gLabels; }
void TextLabel::resetRegistry() { gLabels.clear(); }

void Light::onEnable() { gLights.push_back(this); }
void Light::onDisable() { std::erase(gLights, this); }
// The light enabled longest ago: with A then B enabled, disabling A gives B, and enabling A again
// leaves B in front.
Light* Light::mainLight() { return gLights.empty() ? nullptr : gLights.front(); }
void Light::resetRegistry() { gLights.clear(); }

// Repeats the header's initial values; change both together, or the look after a reset differs
// from the one at start.
void RenderSettings::reset() {
    skyColor = {0.45f, 0.65f, 0.9f, 1};
    horizonColor = {0.8f, 0.85f, 0.9f, 1};
    ambientLight = {0.45f, 0.45f, 0.5f, 1};
    fog = false;
    fogColor = {0.7f, 0.8f, 0.9f, 1};
    fogStart = 100;
    fogEnd = 500;
}

}  // namespace engine

namespace {
const engine::resets::Registration registered{engine::resets::Stage::Systems, [] {
    engine::MeshRenderer::resetRegistry();
    engine::TextLabel::resetRegistry();
    engine::Light::resetRegistry();
    engine::RenderSettings::reset();
}};
}
