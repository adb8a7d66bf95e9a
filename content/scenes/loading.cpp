#include "content/scenes/loading.h"

#include "content/art/art.h"
#include "content/scenes/menu_common.h"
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

}  // namespace

void buildLoading() {
    Engine& eng = Engine::get();
    Entity* cam = eng.create("Main Camera");
    cam->tag = "MainCamera";
    auto* c = cam->addComponent<engine::Camera>();
    c->clearFlags = engine::ClearFlags::SolidColor;
    c->backgroundColor = Color::rgb(0x2a2350);
    c->fieldOfView = 60;

    // The front end's backdrop, far enough back to fill the view of this perspective camera on
    // any landscape screen (30 units away the view is 34.6 high and at most 77 wide).
    buildMenuBackdrop(30, {17, 1, 7.8f});

    // The ground the figure stands on, a strip of road running off to the right.
    shapes::MeshBuilder g("ground");
    g.box({0, -2.83f, 9.6f}, {40, 0.5f, 4}, Color::rgb(0x3a3f4a));
    for (int i = -6; i <= 6; ++i)
        g.box({static_cast<float>(i) * 2.4f, -2.57f, 8.6f}, {1.2f, 0.02f, 0.15f}, Color::rgb(0xe8e8e8));
    eng.create("ground")->addComponent<engine::MeshRenderer>(g.build(), flat());

    // The same figure and tyre as the main menu's, so the front end has one look.
    art::buildGirl();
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
