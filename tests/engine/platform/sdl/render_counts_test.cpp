// The headless renderer reports what the GL renderer issues: the same triangles and draw calls,
// frame by frame, for the same scene stepped the same way. And a level paused shows the world
// from its kept picture with the very pixels of drawing it all.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/setup.h"
#include "content/shapes.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/input/input.h"
#include "engine/platform/headless/headless_platform.h"
#include "engine/platform/sdl/sdl_platform.h"
#include "engine/render/camera.h"
#include "engine/render/gui.h"
#include "engine/render/renderer.h"
#include "game/screens/carselection.h"
#include "game/screens/levelselection.h"

using namespace engine;

namespace {

using Build = std::function<void()>;
// Called before each frame with its number, and after it with what was drawn.
struct Hooks {
    std::function<void(int)> before;
    std::function<void(int, Platform&)> after;
};

std::vector<RenderStats> run(bool headless, const Build& build, int frames, const Hooks& hooks = {}) {
    app::resetAll();
    log::setEcho(false);
    GuiSystem gui;
    Engine::get().addSystem(&gui);
    std::unique_ptr<Platform> platform;
    if (headless)
        platform = std::make_unique<HeadlessPlatform>();
    else
        platform = std::make_unique<SdlPlatform>();
    PlatformConfig cfg;
    cfg.width = 640;
    cfg.height = 360;
    cfg.offscreen = true;
    cfg.vsync = false;
    cfg.fpsCap = 0;
    cfg.mute = true;
    std::string error;
    std::vector<RenderStats> out;
    if (!platform->init(cfg, error)) {
        ADD_FAILURE() << (headless ? "headless: " : "offscreen GL: ") << error;
        return out;
    }
    app::RunOptions o;
    o.mute = true;
    o.ads = "none";
    o.services = "none";
    if (app::setupGame(o, error) != 0) ADD_FAILURE() << error;
    Random::seed(7);
    build();
    for (int i = 0; i < frames; ++i) {
        Input::state().beginFrame();
        if (hooks.before) hooks.before(i);
        Engine::get().frame(1.0 / 60.0);
        out.push_back(platform->stats());
        if (hooks.after) hooks.after(i, *platform);
        platform->present();
    }
    platform->shutdown();
    Engine::get().removeSystem(&gui);
    app::resetAll();
    return out;
}

std::vector<RenderStats> expectSameCounts(const Build& build, int frames, const char* what, const Hooks& hooks = {}) {
    const std::vector<RenderStats> gl = run(false, build, frames, hooks);
    const std::vector<RenderStats> headless = run(true, build, frames, hooks);
    EXPECT_EQ(gl.size(), headless.size()) << what;
    if (gl.size() != headless.size()) return gl;
    size_t busiest = 0;
    for (size_t i = 0; i < gl.size(); ++i) {
        const RenderStats &g = gl[i], &h = headless[i];
        busiest = std::max(busiest, g.triangles);
        EXPECT_EQ(h.triangles, g.triangles) << what << ", frame " << i;
        EXPECT_EQ(h.drawCalls, g.drawCalls) << what << ", frame " << i;
        EXPECT_EQ(h.meshDraws, g.meshDraws) << what << ", frame " << i;
        EXPECT_EQ(h.textLabels, g.textLabels) << what << ", frame " << i;
        EXPECT_EQ(h.cameras, g.cameras) << what << ", frame " << i;
        EXPECT_EQ(h.guiCommands, g.guiCommands) << what << ", frame " << i;
        if (::testing::Test::HasFailure()) return gl;  // the first frame apart says enough
    }
    EXPECT_GT(busiest, 1000u) << what << ": a scene with something in it";
    return gl;
}

class Hud : public Component {
public:
    GuiStyle panel, text;
    TexturePtr image;
    void awake() override {
        panel.background = Color::rgb(0x2b2550, 0.85f);
        panel.radius = 8;
        text.outlineColor = Color::black();
        image = std::make_shared<Texture>();
        image->width = image->height = 2;
        image->pixels.assign(16, 200);
    }
    void onGUI() override {
        gui::box(Rect{10, 10, 200, 40}, "TIME 01:23", &panel);
        gui::box(Rect{420, 10, 200, 40}, "SPEED 123", &panel);
        gui::label(Rect{10, 60, 300, 30}, "   ", &text);  // no glyph to draw
        gui::label(Rect{10, 90, 300, 30}, "POINTS 4500", &text);
        gui::drawTexture(Rect{300, 300, 64, 32}, image);
        gui::box(Rect{20, 20, 60, 20}, &panel);  // over the first box's text: a call of its own
    }
};

// Every kind of draw: a sky, static meshes over several cells (one mirrored), small meshes merged
// with faces turned away (and a material with no other faces), one behind the camera, a large mesh, a see-through one, labels in view
// and out of it, a second orthographic camera that sees one layer, and a GUI.
void fixture() {
    Entity* cam = Engine::get().create("cam");
    cam->addComponent<Camera>()->clearFlags = ClearFlags::Skybox;
    cam->transform().setPosition({0, 6, -20});
    cam->transform().setEulerAngles({12, 0, 0});
    Entity* top = Engine::get().create("top");
    auto* ortho = top->addComponent<Camera>();
    ortho->orthographic = true;
    ortho->depth = 1;
    ortho->clearFlags = ClearFlags::DepthOnly;
    ortho->cullingMask = 1u << 5;
    ortho->rect = {0.7f, 0.7f, 0.3f, 0.3f};
    top->transform().setPosition({0, 50, 0});
    top->transform().setEulerAngles({90, 0, 0});
    Engine::get().create("sun")->addComponent<Light>();
    auto lit = content::shapes::litMaterial();
    auto glass = lit->clone();
    glass->blend = BlendMode::Alpha;
    auto box = [&](const std::string& name, Vec3 at, Vec3 scale, MaterialPtr mat, bool isStatic, int layer = 0) {
        Entity* e = Engine::get().create(name);
        auto* r = e->addComponent<MeshRenderer>(content::shapes::box({1, 1, 1}, Color::rgb(0x3070e0)), std::move(mat));
        r->isStatic = isStatic;
        e->layer = layer;
        e->transform().setPosition(at);
        e->transform().setLocalScale(scale);
        e->transform().setEulerAngles({0, at.x * 7, 0});
        return e;
    };
    for (int i = 0; i < 40; ++i)
        box("static", {static_cast<float>(i % 8) * 20 - 70, 0, static_cast<float>(i / 8) * 40}, {2, 2, 2}, lit, true);
    box("mirrored", {5, 0, 10}, {-2, 2, 2}, lit, true);
    for (int i = 0; i < 30; ++i)
        box("small", {static_cast<float>(i % 6) * 3 - 7, 1, static_cast<float>(i / 6) * 3}, {1, 1, 1}, lit, false, i % 7 == 0 ? 5 : 0);
    box("behind", {0, 0, -60}, {1, 1, 1}, lit, false);
    // Two one-sided triangles wound opposite ways, each with a material of its own: one of the
    // two materials has nothing but faces turned away, so GL issues no call for it.
    for (int side = 0; side < 2; ++side) {
        auto tri = std::make_shared<Mesh>();
        tri->positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        tri->normals.assign(3, Vec3{0, 0, side ? 1.0f : -1.0f});
        tri->colors.assign(3, Color::white());
        tri->indices = side ? std::vector<uint32_t>{0, 2, 1} : std::vector<uint32_t>{0, 1, 2};
        Entity* e = Engine::get().create(side ? "turned away b" : "turned away a");
        e->addComponent<MeshRenderer>(tri, lit->clone());
        e->transform().setPosition({-3.0f + static_cast<float>(side) * 2, 2, 0});
    }
    box("glass", {2, 2, 2}, {3, 3, 0.2f}, glass, false);
    auto big = std::make_shared<Mesh>();
    for (int z = 0; z < 30; ++z)
        for (int x = 0; x < 30; ++x) {
            big->positions.push_back({static_cast<float>(x), 0, static_cast<float>(z)});
            big->normals.push_back({0, 1, 0});
            big->colors.push_back(Color::white());
            if (x > 0 && z > 0) {
                const auto i = static_cast<uint32_t>(z * 30 + x);
                big->indices.insert(big->indices.end(), {i - 31, i - 1, i, i - 31, i, i - 30});
            }
        }
    Entity* ground = Engine::get().create("ground");
    ground->addComponent<MeshRenderer>(big, lit);
    ground->transform().setPosition({-15, -1, 0});
    for (int i = 0; i < 3; ++i) {
        Entity* l = Engine::get().create("label");
        auto* t = l->addComponent<TextLabel>();
        t->setText(i == 2 ? "" : "LABEL " + std::to_string(i));
        t->outline = 0.05f;
        l->transform().setPosition({static_cast<float>(i) * 4 - 4, 3, i == 1 ? -80.0f : 5.0f});
    }
    Engine::get().create("hud")->addComponent<Hud>();
}

class Spin : public Component {
public:
    void update() override { transform().setEulerAngles(transform().eulerAngles() + Vec3{0, 9, 0}); }
};

// The same, held still but for one small mesh that turns: whole, taken and shown frames alike.
void stillFixture() {
    fixture();
    Engine::get().create("hold")->addComponent<StillView>()->overDepth = 1;
    for (MeshRenderer* r : MeshRenderer::all())
        if (r->entity().name == "small") {
            r->entity().addComponent<Spin>();
            break;
        }
}

void city() {
    levelselection::selectedLevel = "level1";
    carselection::selectedCar = "playercar00";
    carselection::selectedEnv = "city";
    Engine::get().loadScene("city");
}

// Eight seconds in (past the countdown and the camera's swoop, the car under way) Escape pauses
// the level; frames from half a second later, once the panel is in, are kept.
constexpr int kPauseFrame = 480, kPausedFrames = 40, kShownFrom = kPauseFrame + 30;

Hooks pauseAt(bool keepPicture, std::vector<std::vector<uint8_t>>* shots) {
    Hooks h;
    h.before = [keepPicture](int i) {
        if (i == kPauseFrame && !keepPicture)
            if (Entity* blocker = Engine::get().find("disabled"))
                if (auto* still = blocker->getComponent<StillView>()) still->setEnabled(false);
        Input::state().setKey(Key::Escape, i == kPauseFrame);
    };
    if (shots)
        h.after = [shots](int i, Platform& p) {
            auto* gl = dynamic_cast<SdlPlatform*>(&p);  // the headless run has no pixels
            if (i < kShownFrom || !gl) return;
            std::vector<uint8_t> px;
            int w = 0, hgt = 0;
            EXPECT_TRUE(gl->readPixels(px, w, hgt));
            shots->push_back(std::move(px));
        };
    return h;
}

}  // namespace

TEST(RenderCountsTest, HeadlessCountsWhatGlIssuesForEveryKindOfDraw) {
    expectSameCounts(fixture, 5, "fixture");
    const std::vector<RenderStats> held = expectSameCounts(stillFixture, 6, "held still");
    ASSERT_EQ(held.size(), 6u);
    EXPECT_LT(held.back().drawCalls, held.front().drawCalls) << "shown from the picture";
}

TEST(RenderCountsTest, HeadlessCountsWhatGlIssuesWhileDrivingTheCity) { expectSameCounts(city, 420, "city"); }

TEST(RenderCountsTest, ThePausedCityIsShownFromItsPictureAsIfDrawnWhole) {
    std::vector<std::vector<uint8_t>> held, whole;
    const int frames = kPauseFrame + 1 + kPausedFrames;
    const std::vector<RenderStats> heldStats = expectSameCounts(city, frames, "city paused", pauseAt(true, &held));
    const std::vector<RenderStats> wholeStats = run(false, city, frames, pauseAt(false, &whole));
    ASSERT_EQ(held.size(), whole.size());
    ASSERT_FALSE(whole.empty());
    for (size_t i = 0; i < whole.size(); ++i) EXPECT_TRUE(held[i] == whole[i]) << "paused frame " << i << ": pixels differ";
    ASSERT_EQ(heldStats.size(), wholeStats.size());
    EXPECT_LT(heldStats.back().drawCalls, wholeStats.back().drawCalls) << "the picture stands for the still world";
    EXPECT_LT(heldStats.back().triangles * 10, wholeStats.back().triangles);
}
