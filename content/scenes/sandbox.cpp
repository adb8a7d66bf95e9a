/*
 * Sets up a small lit scene in one call, then leaves two components to run it. buildSandbox writes
 * the shared render settings, creates the camera, light, floor, boxes and label, and hangs the
 * components on their entities. From then on Spinner turns its box on each update, while
 * SandboxHud draws from a style it filled once in awake.
 */
#include "content/scenes/scenes.h"

#include "content/shapes.h"
#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/render/gui.h"
#include "engine/render/renderer.h"

namespace content::scenes {
namespace {
using namespace engine;

class Spinner : public Component {
public:
    float speed = 40;
    // Scaling by the frame time makes the turn independent of frame rate: at speed 40 a frame of
    // 0.02 s turns the box 0.8 degrees.
    void update() override { transform().rotate(Vec3{0, speed * Time::deltaTime, 0}); }
};

class SandboxHud : public Component {
public:
    GuiStyle style;
    void awake() override {
        style.background = Color::rgb(0x2b2550, 0.85f);
        style.radius = 12;
        style.fontSize = 28;
        style.textColor = Color::white();
    }
    void onGUI() override { gui::box(Rect{20, 20, 260, 60}, "Headlong", &style); }
};
}  // namespace

void buildSandbox() {
    Engine& eng = Engine::get();
    RenderSettings::skyColor = Color::rgb(0x7fb2e5);
    RenderSettings::fog = true;
    RenderSettings::fogColor = Color::rgb(0xc8d8e8);
    RenderSettings::fogStart = 30;
    RenderSettings::fogEnd = 120;

    Entity* cam = eng.create("Main Camera");
    cam->tag = "MainCamera";
    auto* c = cam->addComponent<Camera>();
    c->clearFlags = ClearFlags::SolidColor;
    // Reads the sky colour set above, so that assignment has to come first.
    c->backgroundColor = RenderSettings::skyColor;
    cam->transform().setPosition({0, 4, -12});
    cam->transform().setEulerAngles({15, 0, 0});

    Entity* sun = eng.create("Sun");
    sun->addComponent<Light>();
    sun->transform().setEulerAngles({50, -30, 0});

    Entity* floor = eng.create("Floor");
    floor->addComponent<MeshRenderer>(shapes::box({40, 0.2f, 40}, Color::rgb(0x5a8f4e)), shapes::litMaterial());
    // Heights assume meshes centred on their origin: a floor 0.2 thick at y -0.1 has its top at 0,
    // where boxes 1.5 tall at y 0.75 rest.
    floor->transform().setPosition({0, -0.1f, 10});

    const uint32_t colors[] = {0xe04040, 0xf0c020, 0x3070e0, 0xf08030, 0x40c0a0};
    for (int i = 0; i < 5; ++i) {
        Entity* b = eng.create("Box" + std::to_string(i));
        b->addComponent<MeshRenderer>(shapes::box({1.5f, 1.5f, 1.5f}, Color::rgb(colors[i])), shapes::litMaterial());
        // The boxes stand at x -6, -3, 0, 3 and 6, with speeds of 20 to 80 in steps of 15. The
        // loop count must match the length of colors.
        b->transform().setPosition({-6.0f + 3.0f * static_cast<float>(i), 0.75f, 6});
        b->addComponent<Spinner>()->speed = 20.0f + 15.0f * static_cast<float>(i);
    }

    Entity* title = eng.create("Title");
    auto* t = title->addComponent<TextLabel>();
    t->setText("HEADLONG");
    t->characterSize = 1.2f;
    t->setColor(Color::rgb(0xffd040));
    t->outline = 0.06f;
    title->transform().setPosition({0, 4, 8});

    eng.create("Hud")->addComponent<SandboxHud>();
}

}  // namespace content::scenes
