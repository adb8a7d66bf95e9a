#include "content/scenes/loading.h"

#include <cmath>

#include "content/art/sprites.h"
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

engine::MaterialPtr flat() {
    auto m = std::make_shared<engine::Material>();
    m->name = "loading/flat";
    m->lit = false;
    m->fog = false;
    return m;
}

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
    figure->addComponent<BlurEffect>()->BackgroundClones = 2;  // two copies glow; three read as a smear
}

// The sprites have a flat camera of their own over the scene's, matching it at the figure's depth:
// the halo's copies stand behind her, and under perspective they would drift off to one side.
void buildSpriteCamera() {
    Entity* e = Engine::get().create("Sprite Camera");
    auto* c = e->addComponent<engine::Camera>();
    c->orthographic = true;
    c->orthographicSize = kFigureDepth * std::tan(30.0f * 3.14159265f / 180.0f);  // the main camera's 60 degrees
    c->clearFlags = engine::ClearFlags::DepthOnly;
    c->depth = 1;
    c->cullingMask = 1u << kSpriteLayer;
}

// A tyre seen face on: its own up axis points at the camera, so turning about it spins the wheel.
void buildTyre() {
    const Quat faceOn = Quat::euler(-90, 0, 0);
    Entity* tyre = Engine::get().create("tyremain");
    tyre->transform().setPosition({-1.4f, -1.62f, 9.6f});
    tyre->transform().setRotation(faceOn);
    shapes::MeshBuilder b("tyre");
    b.cylinder({}, 0.95f, 0.5f, 18, Color::rgb(0x1e1e22));
    b.cylinder({0, 0.02f, 0}, 0.55f, 0.5f, 12, Color::rgb(0xb8bcc6));  // the rim
    b.cylinder({0, 0.04f, 0}, 0.16f, 0.5f, 8, Color::rgb(0x55585f));   // the hub
    // Spokes, so the turning shows.
    for (int i = 0; i < 5; ++i)
        b.box({0, 0.27f, 0}, {0.1f, 0.01f, 1.0f}, Color::rgb(0x7a7e88), Quat::euler(0, 36.0f * static_cast<float>(i), 0));
    tyre->addComponent<engine::MeshRenderer>(b.build(), flat());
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

    // The ground the figure stands on, a strip of road running off to the right.
    shapes::MeshBuilder g("ground");
    g.box({0, -2.83f, 9.6f}, {40, 0.5f, 4}, Color::rgb(0x3a3f4a));
    for (int i = -6; i <= 6; ++i)
        g.box({static_cast<float>(i) * 2.4f, -2.57f, 8.6f}, {1.2f, 0.02f, 0.15f}, Color::rgb(0xe8e8e8));
    eng.create("ground")->addComponent<engine::MeshRenderer>(g.build(), flat());

    buildGirl();
    buildSpriteCamera();
    buildTyre();

    Entity* caption = eng.create("caption");
    caption->transform().setPosition({2.6f, 0.3f, 9.6f});
    auto* t = caption->addComponent<engine::TextLabel>();
    t->characterSize = 0.9f;
    t->outline = 0.08f;
    t->setText("Loading...");

    eng.create("loading")->addComponent<loading>();
}

}  // namespace content::scenes
