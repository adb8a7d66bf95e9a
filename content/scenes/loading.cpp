#include "content/scenes/loading.h"

#include <cmath>

#include "content/art/art.h"
#include "content/art/sprites.h"
#include "content/scenes/menu_common.h"
#include "content/shapes.h"
#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "game/screens/loading.h"
#include "toolkit/anim/Animation2D.h"
#include "toolkit/anim/BlurEffect.h"

namespace content::scenes {
namespace {

using engine::Color;
using engine::Engine;
using engine::Entity;
using engine::Quat;
using engine::Vec3;
namespace shapes = content::shapes;

constexpr int kSpriteLayer = 6;
constexpr float kFigureDepth = 9.6f;  // where the loading component stands her

// The racing driver, waving, as a sprite with a glow round her; her origin is at the middle of
// her figure, where the loading component places her. Without the sprite the screen goes on bare.
void buildGirl() {
    Entity* girl = Engine::get().create("girl");
    girl->layer = kSpriteLayer;
    girl->transform().setLocalScale({0.27f, 0.27f, 0.27f});  // 192 design pixels to about 4 units
    Entity* figure = content::art::buildSprite(content::art::Sprite::Figure, "figure", girl, 0, kSpriteLayer);
    if (!figure) return;
    figure->transform().setLocalPosition({0, -4.4f, 0});  // the anchor is at her knees: boots on the road
    figure->getComponent<Animation2D>()->Autoplay = true;
    auto* halo = figure->addComponent<BlurEffect>();
    halo->BackgroundClones = 2;  // two copies glow; three read as a smear
    // The screen shows for the one frame the next scene takes to load: a half-pulse of one 60 Hz
    // frame has the halo in full glow on it.
    halo->Speed = 60;
}

// The sprites have a flat camera of their own over the scene's, matching it at the figure's depth:
// the halo's copies stand behind her, and under perspective they would drift off to one side.
void buildSpriteCamera() {
    Entity* e = Engine::get().create("Sprite Camera");
    auto* c = e->addComponent<engine::Camera>();
    c->orthographic = true;
    c->orthographicSize = kFigureDepth * std::tan(30.0f * engine::kPi / 180.0f);  // the main camera's 60 degrees
    c->clearFlags = engine::ClearFlags::DepthOnly;
    c->depth = 1;
    c->cullingMask = 1u << kSpriteLayer;
}

}  // namespace

void buildLoading() {
    Engine& eng = Engine::get();
    Entity* cam = eng.create("Main Camera");
    cam->tag = "MainCamera";
    auto* c = cam->addComponent<engine::Camera>();
    c->clearFlags = engine::ClearFlags::SolidColor;
    c->backgroundColor = Color::rgb(0x2a2350);
    c->fieldOfView = 60;
    c->cullingMask &= ~(1u << kSpriteLayer);

    // The front end's backdrop, far enough back to fill the view of this perspective camera on
    // any landscape screen (30 units away the view is 34.6 high and at most 77 wide).
    buildMenuBackdrop(30, {17, 1, 7.8f});

    // The ground the figure stands on, a strip of road running off to the right.
    shapes::MeshBuilder g("ground");
    g.box({0, -2.83f, 9.6f}, {40, 0.5f, 4}, Color::rgb(0x3a3f4a));
    for (int i = -6; i <= 6; ++i)
        g.box({static_cast<float>(i) * 2.4f, -2.57f, 8.6f}, {1.2f, 0.02f, 0.15f}, Color::rgb(0xe8e8e8));
    eng.create("ground")->addComponent<engine::MeshRenderer>(g.build(), art::flatMaterial("loading/flat"));

    // The menu's tyre, and its racing driver as a waving sprite with a glow.
    buildGirl();
    buildSpriteCamera();
    art::buildTyre()->transform().setPosition({-1.4f, -1.62f, 9.6f});

    Entity* caption = eng.create("caption");
    caption->transform().setPosition({2.6f, 0.3f, 9.6f});
    auto* t = caption->addComponent<engine::TextLabel>();
    t->characterSize = 0.9f;
    t->outline = 0.08f;
    t->setText("Loading...");

    eng.create("loading")->addComponent<loading>();
}

}  // namespace content::scenes
