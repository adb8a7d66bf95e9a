#include "content/scenes/loading.h"

#include "content/shapes.h"
#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "game/screens/loading.h"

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

// A girl in a red dress and white trainers, waving; her origin is at the middle of her figure.
void buildGirl(Entity* parent) {
    const Color skin = Color::rgb(0xf1c27d), dress = Color::rgb(0xe23b4e), hair = Color::rgb(0x4a2a17);
    const Color shoe = Color::rgb(0xf4f4f4), legs = Color::rgb(0xd9a86a);
    shapes::MeshBuilder b("girl");
    for (float sx : {-0.22f, 0.22f}) {
        b.box({sx, -1.45f, 0}, {0.2f, 0.9f, 0.2f}, legs);
        b.box({sx, -1.95f, -0.05f}, {0.28f, 0.16f, 0.38f}, shoe);
    }
    b.taperedBox({0, -0.55f, 0}, {1.3f, 1.1f, 0.7f}, 0.45f, 0.6f, dress);  // skirt
    b.box({0, 0.3f, 0}, {0.62f, 0.8f, 0.42f}, dress);                      // bodice
    b.box({0, 0.78f, 0}, {0.16f, 0.16f, 0.16f}, skin);                     // neck
    b.ball({0, 1.18f, 0}, 0.38f, 8, skin);
    b.ball({0, 1.3f, 0.06f}, 0.41f, 8, hair);  // hair behind and over the head
    b.box({0, 0.9f, 0.25f}, {0.7f, 0.7f, 0.12f}, hair);
    b.box({-0.1f, 1.17f, -0.36f}, {0.07f, 0.07f, 0.02f}, Color::rgb(0x222222));  // eyes
    b.box({0.14f, 1.17f, -0.36f}, {0.07f, 0.07f, 0.02f}, Color::rgb(0x222222));
    b.box({-0.5f, 0.25f, 0}, {0.16f, 0.75f, 0.16f}, skin, Quat::euler(0, 0, -18));  // arm down
    b.box({0.52f, 0.7f, 0}, {0.16f, 0.75f, 0.16f}, skin, Quat::euler(0, 0, 35));    // arm waving
    Entity* girl = Engine::get().create("girl", parent);
    girl->addComponent<engine::MeshRenderer>(b.build(), flat());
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

    // The ground the figure stands on, a strip of road running off to the right.
    shapes::MeshBuilder g("ground");
    g.box({0, -2.83f, 9.6f}, {40, 0.5f, 4}, Color::rgb(0x3a3f4a));
    for (int i = -6; i <= 6; ++i)
        g.box({static_cast<float>(i) * 2.4f, -2.57f, 8.6f}, {1.2f, 0.02f, 0.15f}, Color::rgb(0xe8e8e8));
    eng.create("ground")->addComponent<engine::MeshRenderer>(g.build(), flat());

    buildGirl(nullptr);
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
