// Renders small known scenes offscreen through the real GL path and probes the pixels.
// There is no skip: a machine without GL fails these, because then nothing would be checked.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/setup.h"
#include "content/shapes.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/present_rate.h"
#include "engine/core/screen.h"
#include "engine/platform/headless/headless_platform.h"
#include "engine/platform/sdl/sdl_platform.h"
#include "engine/render/camera.h"
#include "engine/render/gui.h"
#include "engine/render/render_scale.h"
#include "engine/render/renderer.h"
#include "tests/support/run_binary.h"
#include "toolkit/anim/Animation2D.h"
#include "toolkit/anim/AnimationAssetImporter.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

using namespace engine;

namespace {

constexpr int kW = 320, kH = 180;

struct Image {
    std::vector<uint8_t> px;  // rows from the bottom, as GL reads them
    int w = 0, h = 0;
    const uint8_t* at(int x, int yUp) const { return &px[(static_cast<size_t>(yUp) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4]; }
    bool isRed(int x, int y) const { return at(x, y)[0] > 150 && at(x, y)[1] < 60 && at(x, y)[2] < 60; }
};

class GuiBoxes : public Component {
public:
    std::vector<Rect> rects;
    GuiStyle style;
    void onGUI() override {
        for (const Rect& r : rects) gui::box(r, &style);
    }
};

// A full-screen image at the GUI colour's alpha, as a fade draws it.
class GuiVeil : public Component {
public:
    float alpha = 0;
    TexturePtr white = [] {
        auto t = std::make_shared<Texture>();
        t->width = t->height = 1;
        t->pixels = {255, 255, 255, 255};
        t->touch();
        return t;
    }();
    void onGUI() override {
        gui::setColor(Color{0, 0, 0, alpha});
        gui::drawTexture(Rect{0, 0, static_cast<float>(Screen::width), static_cast<float>(Screen::height)}, white);
        gui::setColor(Color::white());
    }
};

class GlRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        app::resetAll();
        log::setEcho(false);
        app::RunOptions o;
        o.offscreen = true;
        o.width = kW;
        o.height = kH;
        std::string error;
        platform_ = app::createPlatform(o, error);
        ASSERT_NE(platform_, nullptr) << "offscreen GL is required for these tests: " << error;
        sdl_ = dynamic_cast<SdlPlatform*>(platform_.get());
        ASSERT_NE(sdl_, nullptr) << "this build creates " << platform_->name() << " for --offscreen";
    }
    void TearDown() override {
        if (platform_) platform_->shutdown();
        app::resetAll();
    }
    Camera* camera(Vec3 pos, Vec3 euler, Color clear = Color::black()) {
        Entity* e = Engine::get().create("cam");
        auto* c = e->addComponent<Camera>();
        c->clearFlags = ClearFlags::SolidColor;
        c->backgroundColor = clear;
        e->transform().setPosition(pos);
        e->transform().setEulerAngles(euler);
        return c;
    }
    MeshRenderer* box(Vec3 pos, Color c, Vec3 size = {1, 1, 1}) {
        Entity* e = Engine::get().create("box");
        auto* r = e->addComponent<MeshRenderer>(content::shapes::box(size, c), content::shapes::unlitMaterial());
        e->transform().setPosition(pos);
        return r;
    }
    Image frame() {
        Engine::get().frame(1.0 / 60.0);
        Image img;
        EXPECT_TRUE(sdl_->readPixels(img.px, img.w, img.h));
        return img;
    }
    std::unique_ptr<Platform> platform_;
    SdlPlatform* sdl_ = nullptr;
};

TEST_F(GlRenderTest, DrawsAtTheSizeAsked) {
    EXPECT_EQ(Screen::width, kW);
    EXPECT_EQ(Screen::height, kH);
    Image img = frame();
    EXPECT_EQ(img.w, kW);
    EXPECT_EQ(img.h, kH);
}

// Where a red box in front of the camera lands: projection, handedness and the Euler order end to end.
TEST_F(GlRenderTest, BoxLandsOnTheSideTheConventionsSay) {
    struct Case {
        const char* label;
        Vec3 camEuler;
        Vec3 boxPos;
        int side;  // -1 left of centre, +1 right
        int up;    // -1 below centre, +1 above
    };
    const Case cases[] = {
        {"looking +z, box at -x is left", {0, 0, 0}, {-2, 0, 10}, -1, 0},
        {"looking +z, box at +x and +y is right and up", {0, 0, 0}, {2, 1.5f, 10}, +1, +1},
        {"yaw 90 looks along +x: +z is left", {0, 90, 0}, {10, 0, 2}, -1, 0},
        {"pitch 20 looks down: a box ahead on the axis is above", {20, 0, 0}, {0, 0, 10}, 0, +1},
        {"roll 90 then yaw: roll turns the picture", {0, 0, 90}, {0, 2, 10}, +1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        app::resetAll();
        log::setEcho(false);
        // resetAll drops the systems; bring the backend back for this case.
        platform_->shutdown();
        app::RunOptions o;
        o.offscreen = true;
        o.width = kW;
        o.height = kH;
        std::string error;
        platform_ = app::createPlatform(o, error);
        ASSERT_NE(platform_, nullptr) << error;
        sdl_ = dynamic_cast<SdlPlatform*>(platform_.get());
        camera({0, 0, 0}, c.camEuler);
        box(c.boxPos, Color::red());
        Image img = frame();
        long sumX = 0, sumY = 0, n = 0;
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x)
                if (img.isRed(x, y)) sumX += x, sumY += y, ++n;
        ASSERT_GT(n, 20) << "the box is not in view";
        double cx = static_cast<double>(sumX) / static_cast<double>(n) - kW / 2.0;
        double cy = static_cast<double>(sumY) / static_cast<double>(n) - kH / 2.0;
        if (c.side != 0) EXPECT_GT(cx * c.side, 10.0) << "centre x offset " << cx;
        else EXPECT_LT(std::abs(cx), 5.0);
        if (c.up != 0) EXPECT_GT(cy * c.up, 10.0) << "centre y offset " << cy;
        else EXPECT_LT(std::abs(cy), 5.0);
    }
}

TEST_F(GlRenderTest, GuiBoxCoversExactlyItsPixelRectangle) {
    camera({0, 0, 0}, {0, 0, 0});
    auto* g = Engine::get().create("hud")->addComponent<GuiBoxes>();
    g->style.background = Color::green();
    const Rect r{40, 30, 50, 20};  // GUI pixels, y down
    g->rects.push_back(r);
    Image img = frame();
    int wrong = 0;
    for (int y = 20; y < 60; ++y)
        for (int x = 30; x < 100; ++x) {
            bool inside = x >= 40 && x < 90 && y >= 30 && y < 50;
            const uint8_t* p = img.at(x, kH - 1 - y);
            bool green = p[1] == 255 && p[0] == 0;
            bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
            if (inside ? !green : !black) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(GlRenderTest, GuiDrawsLowerDepthOnTopRoundsCornersAndClipsGroups) {
    camera({0, 0, 0}, {0, 0, 0});
    struct Layered : Component {
        GuiStyle red, blue;
        void onGUI() override {
            red.background = Color::red();
            red.radius = 10;
            blue.background = {0, 0, 1, 1};
            gui::setDepth(0);
            gui::box(Rect{10, 10, 60, 60}, &red);  // submitted first, but on top
            gui::setDepth(5);
            gui::box(Rect{40, 40, 60, 60}, &blue);
            gui::beginGroup(Rect{200, 100, 40, 40});
            gui::box(Rect{0, 0, 100, 100}, &blue);  // spills out of its group: clipped
            gui::endGroup();
        }
    };
    Engine::get().create("hud")->addComponent<Layered>();
    Image img = frame();
    auto gy = [](int y) { return kH - 1 - y; };
    EXPECT_TRUE(img.isRed(60, gy(60))) << "the overlap shows the lower depth";
    EXPECT_GT(img.at(90, gy(90))[2], 200) << "blue outside the overlap";
    const uint8_t* corner = img.at(10, gy(10));
    EXPECT_LT(corner[0], 50) << "a 10 px radius leaves the very corner empty";
    EXPECT_TRUE(img.isRed(40, gy(12))) << "the top edge away from the corner is filled";
    EXPECT_GT(img.at(235, gy(135))[2], 200) << "inside the group";
    EXPECT_EQ(img.at(245, gy(135))[2], 0) << "clipped at the group's right edge";
    EXPECT_EQ(img.at(235, gy(145))[2], 0) << "clipped at the group's bottom edge";
}

// Boxes and text alternate in a GUI; they are drawn in as few calls as the overlaps allow, and
// whatever overlaps keeps its order: a box submitted after a label covers it.
TEST_F(GlRenderTest, GuiMergesDrawCallsButKeepsTheOrderOfWhatOverlaps) {
    camera({0, 0, 0}, {0, 0, 0});
    struct Panels : Component {
        GuiStyle box, cover, text;
        bool covered = false;
        void onGUI() override {
            box.background = Color::red();
            cover.background = {0, 0, 1, 1};
            text.fontSize = 30;
            text.textColor = Color::white();
            for (int i = 0; i < 3; ++i) {
                const Rect r{10.0f + 100.0f * static_cast<float>(i), 10, 90, 50};
                gui::box(r, &box);
                gui::label(r, "WW", &text);
            }
            if (covered) gui::box(Rect{10, 10, 90, 50}, &cover);
        }
    };
    auto* p = Engine::get().create("hud")->addComponent<Panels>();
    Image img = frame();
    auto gy = [](int y) { return kH - 1 - y; };
    EXPECT_EQ(sdl_->stats().drawCalls, 2u) << "three boxes, then three labels";
    int white = 0;
    for (int y = 10; y < 60; ++y)
        for (int x = 210; x < 300; ++x) white += img.at(x, gy(y))[2] > 200 && img.at(x, gy(y))[1] > 200;
    EXPECT_GT(white, 30) << "the last label is drawn over its box";

    p->covered = true;
    img = frame();
    int shown = 0;
    for (int y = 12; y < 58; ++y)
        for (int x = 12; x < 98; ++x) shown += !(img.at(x, gy(y))[2] > 200 && img.at(x, gy(y))[0] < 50);
    EXPECT_EQ(shown, 0) << "the box submitted last covers the first label";
    EXPECT_EQ(sdl_->stats().drawCalls, 3u);
}

// Faces are drawn from the side their normal points to; a one-sided face seen from behind is not.
TEST_F(GlRenderTest, CullsBackFacesWithTheEnginesWinding) {
    struct Case {
        const char* label;
        bool orthographic;
        bool doubleSided;  // the turned-away quad is drawn all the same
    };
    const Case cases[] = {{"perspective", false, false}, {"orthographic", true, false}, {"double-sided", false, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        for (auto& e : Engine::get().entities()) Engine::get().destroy(e.get());
        Engine::get().frame(1.0 / 60.0);
        camera({0, 0, 0}, {0, 0, 0})->orthographic = k.orthographic;
        auto quad = [](float pitch) {
            content::shapes::MeshBuilder b("q");
            b.quad({0, 0, 0}, 4, 4, Color::red(), Quat::euler(pitch, 0, 0));
            return b.build();
        };
        auto backMat = std::make_shared<Material>(*content::shapes::unlitMaterial());
        backMat->doubleSided = k.doubleSided;
        Entity* front = Engine::get().create("front");
        front->addComponent<MeshRenderer>(quad(-90), content::shapes::unlitMaterial());  // faces -z: the camera
        front->transform().setPosition({-3, 0, 10});
        Entity* back = Engine::get().create("back");
        back->addComponent<MeshRenderer>(quad(90), backMat);  // faces away
        back->transform().setPosition({3, 0, 10});
        Image img = frame();
        int left = 0, right = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (img.isRed(x, y)) (x < kW / 2 ? left : right)++;
        EXPECT_GT(left, 100);
        if (k.doubleSided) EXPECT_GT(right, 100);
        else EXPECT_EQ(right, 0);
    }
}

TEST_F(GlRenderTest, CamerasDrawByDepthWithMasksAndDepthOnlyClears) {
    Camera* world = camera({0, 0, 0}, {0, 0, 0}, Color{0, 0, 1, 1});
    world->cullingMask = ~(1u << 5);
    Camera* overlay = camera({0, 0, 0}, {0, 0, 0});
    overlay->clearFlags = ClearFlags::DepthOnly;
    overlay->cullingMask = 1u << 5;
    overlay->depth = 1;
    world->depth = 0;
    MeshRenderer* hidden = box({-2, 0, 10}, Color::red());  // layer 0: only the world camera
    (void)hidden;
    MeshRenderer* top = box({2, 0, 10}, Color::green());
    top->entity().layer = 5;
    // A big red wall on layer 0 behind the green box: the overlay's depth clear puts green on top.
    MeshRenderer* wall = box({2, 0, 5}, Color::red(), {3, 3, 0.2f});
    (void)wall;
    Image img = frame();
    const uint8_t* sky = img.at(5, 5);
    EXPECT_EQ(sky[2], 255) << "the first camera's clear survives the depth-only one";
    int greenPx = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = kW / 2; x < kW; ++x)
            if (img.at(x, y)[1] > 200 && img.at(x, y)[0] < 50) ++greenPx;
    EXPECT_GT(greenPx, 50) << "the layer-5 box is drawn over the nearer wall by the later camera";
    int redLeft = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW / 2; ++x)
            if (img.isRed(x, y)) ++redLeft;
    EXPECT_GT(redLeft, 50);
    world->cullingMask = 0;
    Image img2 = frame();
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW / 2; ++x) ASSERT_FALSE(img2.isRed(x, y)) << "masked out, yet drawn at " << x << "," << y;
}

// Merging meshes (static ones once, small moving ones every frame) must not change the picture,
// only the number of draw calls. Big meshes are drawn one by one with the transform on the GPU.
TEST_F(GlRenderTest, MergedMeshesDrawTheSamePictureInFewerCalls) {
    struct Case {
        const char* label;
        int parts;          // boxes per mesh: 1 is small (merged per frame), 30 is big (its own draw)
        size_t looseDraws;  // at least, before the meshes are marked static
    };
    const Case cases[] = {{"small meshes", 1, 1}, {"big meshes", 30, 100}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        for (auto& e : Engine::get().entities()) Engine::get().destroy(e.get());
        Engine::get().frame(1.0 / 60.0);
        camera({5, 6, -4}, {35, 0, 0});  // boxes in x 0.5 .. 9.5: one 64 m cell
        Entity* sun = Engine::get().create("sun");
        sun->addComponent<Light>();
        sun->transform().setEulerAngles({50, -30, 0});
        auto mat = content::shapes::litMaterial();
        content::shapes::MeshBuilder mb("parts");
        for (int p = 0; p < k.parts; ++p)
            mb.box({0, 0.01f * static_cast<float>(p), 0}, {0.8f, 0.8f, 0.8f}, Color::rgb(0xe04040));
        auto mesh = mb.build();
        std::vector<MeshRenderer*> rs;
        for (int i = 0; i < 100; ++i) {
            Entity* e = Engine::get().create("b");
            rs.push_back(e->addComponent<MeshRenderer>(mesh, mat));
            e->transform().setPosition({static_cast<float>(i % 10) + 0.5f, 0, static_cast<float>(i / 10) * 1.5f + 2});
            // A mirrored one keeps its faces: the winding is put back when merged.
            e->transform().setLocalScale(i == 37 ? Vec3{-1, 1, 1} : Vec3{1, 1, 1});
            e->transform().setEulerAngles({0, static_cast<float>(i * 7), 0});
        }
        Image loose = frame();
        EXPECT_GE(sdl_->stats().drawCalls, k.looseDraws);
        EXPECT_LE(sdl_->stats().drawCalls, k.parts == 1 ? 2u : 200u);
        for (auto* r : rs) r->isStatic = true;
        Image merged = frame();
        EXPECT_LE(sdl_->stats().drawCalls, 2u);
        EXPECT_EQ(sdl_->staticBatches(), 1u);
        int differ = 0;
        for (size_t i = 0; i < loose.px.size(); ++i)
            if (std::abs(static_cast<int>(loose.px[i]) - static_cast<int>(merged.px[i])) > 3) ++differ;
        EXPECT_LT(differ, 40);
        // One of them leaving the static set rebuilds the batch without it (destroys land at frame end).
        const size_t before = sdl_->stats().triangles;
        Engine::get().destroy(&rs[0]->entity());
        frame();
        frame();
        EXPECT_EQ(sdl_->staticBatches(), 1u);
        EXPECT_EQ(sdl_->stats().meshDraws, 99u);
        EXPECT_EQ(sdl_->stats().triangles, before - mesh->triangleCount());
    }
}

TEST_F(GlRenderTest, SkyFogAndLightFollowTheScenesSettings) {
    RenderSettings::skyColor = Color{0, 0, 1, 1};
    RenderSettings::horizonColor = Color{1, 1, 1, 1};
    RenderSettings::fog = true;
    RenderSettings::fogColor = Color{0, 1, 0, 1};
    RenderSettings::fogStart = 5;
    RenderSettings::fogEnd = 20;
    RenderSettings::ambientLight = Color{0, 0, 0, 1};
    Camera* cam = camera({0, 0, 0}, {-60, 0, 0});  // looking well up
    cam->clearFlags = ClearFlags::Skybox;
    Image up = frame();
    const uint8_t* zenith = up.at(kW / 2, kH / 2);
    EXPECT_EQ(zenith[2], 255);
    EXPECT_LT(zenith[0], 10) << "the sky colour overhead";
    cam->transform().setEulerAngles({0, 0, 0});
    Image level = frame();
    EXPECT_GT(level.at(kW / 2, kH / 2 - 5)[0], 240) << "the horizon colour below eye level";

    cam->clearFlags = ClearFlags::SolidColor;
    MeshRenderer* nearBox = box({-1, 0, 3}, Color::red());
    box({3, 0, 40}, Color::red(), {6, 6, 1});  // past the fog's end
    Image fogged = frame();
    EXPECT_TRUE(fogged.isRed(kW / 2 - 60, kH / 2));
    const uint8_t* far = fogged.at(kW / 2 + 13, kH / 2);
    EXPECT_EQ(far[1], 255) << "all fog colour";
    EXPECT_EQ(far[0], 0);

    // A lit face toward the light, at full and at half intensity.
    RenderSettings::fog = false;
    nearBox->setSharedMaterial(content::shapes::litMaterial());
    nearBox->setColor(Color::white());
    Entity* sun = Engine::get().create("sun");
    auto* light = sun->addComponent<Light>();
    light->color = Color::white();
    // Shining along +z, straight onto the box's face toward the camera.
    Image full = frame();
    light->intensity = 0.5f;
    Image half = frame();
    int a = full.at(kW / 2 - 60, kH / 2)[0], b = half.at(kW / 2 - 60, kH / 2)[0];
    EXPECT_GT(a, 150);
    EXPECT_NEAR(b, a / 2, 6);
}

// What nothing lights, fogs or veils is drawn by a cheaper program than the rest: its pixels are
// the very ones the full program gives the same meshes with fog on but too far off to reach them.
TEST_F(GlRenderTest, UnlitMeshesDrawTheSameBitsByEitherProgram) {
    camera({0, 0, 0}, {0, 0, 0}, Color{0.1f, 0.2f, 0.3f, 1});
    box({-1.2f, 0.2f, 5}, Color{0.31f, 0.62f, 0.93f, 1});
    MeshRenderer* tinted = box({0.9f, -0.3f, 4}, Color{0.9f, 0.45f, 0.15f, 1}, {1.5f, 1, 1});
    tinted->setColor(Color{0.7f, 0.55f, 0.35f, 1});
    MeshRenderer* glass = box({0.2f, 0, 3}, Color{0.2f, 0.9f, 0.4f, 1});
    auto see = content::shapes::unlitMaterial()->clone();
    see->blend = BlendMode::Alpha;
    see->depthWrite = false;
    see->color = Color{0.8f, 0.6f, 1, 0.45f};
    glass->setSharedMaterial(see);
    RenderSettings::fog = false;
    const Image flat = frame();
    RenderSettings::fog = true;
    RenderSettings::fogStart = 1000;
    RenderSettings::fogEnd = 2000;
    const Image full = frame();
    RenderSettings::fog = false;
    int drawn = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) drawn += std::memcmp(flat.at(x, y), flat.at(0, 0), 3) != 0;
    EXPECT_GT(drawn, kW * kH / 10) << "the boxes are drawn";
    EXPECT_EQ(flat.px, full.px);
}

// The sky goes where the opaque world left the screen uncovered, and see-through things blend
// over it, whatever order they were made in; with nothing opaque in view it is the whole frame.
TEST_F(GlRenderTest, SkyShowsOnlyAroundTheOpaqueWorldAndUnderSeeThroughThings) {
    RenderSettings::skyColor = Color{0, 0, 1, 1};
    RenderSettings::horizonColor = Color{0, 0, 1, 1};
    RenderSettings::fog = false;
    Camera* cam = camera({0, 0, 0}, {0, 0, 0});
    cam->clearFlags = ClearFlags::Skybox;
    Image empty = frame();
    EXPECT_EQ(empty.at(5, 5)[2], 255);
    EXPECT_EQ(empty.at(kW / 2, kH / 2)[2], 255);

    MeshRenderer* glass = box({1.5f, 0, 4}, Color::white(), {1, 1, 0.1f});
    auto seeThrough = content::shapes::unlitMaterial()->clone();
    seeThrough->blend = BlendMode::Alpha;
    seeThrough->depthWrite = false;
    seeThrough->color = Color{1, 0, 0, 0.5f};
    glass->setSharedMaterial(seeThrough);
    box({-1.5f, 0, 4}, Color::red());
    Image img = frame();
    EXPECT_TRUE(img.isRed(kW / 2 - 60, kH / 2)) << "the opaque box, not painted over by the sky";
    const uint8_t* mixed = img.at(kW / 2 + 60, kH / 2);
    EXPECT_NEAR(mixed[0], 128, 8) << "half red over the sky";
    EXPECT_NEAR(mixed[2], 128, 8);
    EXPECT_EQ(img.at(5, 5)[2], 255) << "sky around them";
    EXPECT_EQ(img.at(5, 5)[0], 0);
}

// A veil dims what the cameras below it draw (their clear included) as a half-see-through quad
// over them would, leaves the cameras above it alone, and goes with its component.
TEST_F(GlRenderTest, VeilDimsOnlyTheCamerasBelowItAndLiftsWhenDisabled) {
    camera({0, 0, 0}, {0, 0, 0}, Color{0, 1, 0, 1});
    box({-1.5f, 0, 4}, Color::red());
    Camera* top = camera({0, 0, 0}, {0, 0, 0});
    top->depth = 1;
    top->clearFlags = ClearFlags::DepthOnly;
    top->cullingMask = 1u << 5;
    MeshRenderer* badge = box({1.5f, 0, 4}, Color::white());
    badge->entity().layer = 5;
    top->entity().layer = 5;
    Entity* e = Engine::get().create("veil");
    auto* veil = e->addComponent<Veil>();
    veil->color = Color{0, 0, 1, 0.5f};
    veil->overDepth = 1;
    Image img = frame();
    const uint8_t* boxPx = img.at(kW / 2 - 60, kH / 2);
    EXPECT_NEAR(boxPx[0], 128, 3);
    EXPECT_NEAR(boxPx[2], 128, 3);
    const uint8_t* clearPx = img.at(5, 5);
    EXPECT_NEAR(clearPx[1], 128, 3);
    EXPECT_NEAR(clearPx[2], 128, 3);
    const uint8_t* badgePx = img.at(kW / 2 + 60, kH / 2);
    EXPECT_GT(badgePx[0], 240) << "the camera above the veil is not dimmed";
    EXPECT_GT(badgePx[1], 240);

    e->setActive(false);
    Image lifted = frame();
    EXPECT_TRUE(lifted.isRed(kW / 2 - 60, kH / 2));
    EXPECT_EQ(lifted.at(5, 5)[1], 255);
}

// Texture rows start at the bottom, u runs to the right, in the world and in the GUI alike.
TEST_F(GlRenderTest, TexturesKeepTheirOrientationInTheWorldAndTheGui) {
    camera({0, 0, 0}, {0, 0, 0});
    auto tex = [](int w, int h, std::vector<uint8_t> px) {
        auto t = std::make_shared<Texture>();
        t->width = w;
        t->height = h;
        t->pixels = std::move(px);
        t->filter = false;
        return t;
    };
    auto mesh = std::make_shared<Mesh>();
    mesh->positions = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
    mesh->normals.assign(4, Vec3{0, 0, -1});
    mesh->uvs = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    mesh->indices = {0, 1, 2, 0, 2, 3};
    auto mat = std::make_shared<Material>();
    mat->lit = false;
    mat->vertexColors = false;
    mat->texture = tex(2, 1, {255, 0, 0, 255, 0, 0, 255, 255});  // red | blue
    Entity* q = Engine::get().create("quad");
    q->addComponent<MeshRenderer>(mesh, mat);
    q->transform().setPosition({0, 0, 3});
    struct Pic : Component {
        TexturePtr t;
        void onGUI() override { gui::drawTexture(Rect{10, 10, 20, 20}, t); }
    };
    Engine::get().create("hud")->addComponent<Pic>()->t = tex(1, 2, {0, 255, 0, 255, 255, 0, 0, 255});  // green under red
    Image img = frame();
    EXPECT_TRUE(img.isRed(kW / 2 - 20, kH / 2));
    EXPECT_GT(img.at(kW / 2 + 20, kH / 2)[2], 200);
    auto gy = [](int y) { return kH - 1 - y; };
    EXPECT_TRUE(img.isRed(20, gy(12))) << "the texture's top row at the top of the GUI rectangle";
    EXPECT_GT(img.at(20, gy(27))[1], 200);
}

TEST_F(GlRenderTest, TextLabelsAndGuiTextDrawGlyphsWithOutlines) {
    camera({0, 0, 0}, {0, 0, 0});
    Entity* e = Engine::get().create("label");
    auto* t = e->addComponent<TextLabel>();
    t->setText("WWW");
    t->setColor(Color::red());
    t->outlineColor = Color{0, 1, 0, 1};
    t->outline = 0.1f;
    e->transform().setPosition({0, 0, 6});
    Image img = frame();
    int red = 0, green = 0;
    int minX = kW, maxX = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (img.isRed(x, y)) {
                ++red;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
            if (img.at(x, y)[1] > 200 && img.at(x, y)[0] < 60) ++green;
        }
    EXPECT_GT(red, 100);
    EXPECT_GT(green, 50) << "the outline";
    EXPECT_NEAR((minX + maxX) / 2.0, kW / 2.0, 6) << "anchored at the middle";
    EXPECT_EQ(sdl_->stats().textLabels, 1u);
}

// What is wholly clear changes no pixel, so it is not drawn: a see-through box at no opacity and
// clear letters, whose outline fades with them. A clear box that writes depth still is.
TEST_F(GlRenderTest, WhollyClearThingsAreNotDrawnAndTheRestAre) {
    camera({0, 0, 0}, {0, 0, 0});
    box({-1.5f, 0, 6}, Color::red());
    const Image before = frame();
    const size_t calls = sdl_->stats().drawCalls;

    MeshRenderer* glass = box({-1.5f, 0, 4}, Color::white());
    auto clear = content::shapes::unlitMaterial()->clone();
    clear->blend = BlendMode::Alpha;
    clear->depthWrite = false;
    clear->color = Color{0, 1, 0, 0};
    glass->setSharedMaterial(clear);
    auto* word = Engine::get().create("word")->addComponent<TextLabel>();
    word->setText("WWW");
    word->setColor(Color{1, 0, 0, 0});
    word->outline = 0.1f;
    word->outlineColor = Color{0, 1, 0, 1};
    word->transform().setPosition({1.5f, 0, 6});
    auto* veil = Engine::get().create("veil")->addComponent<GuiVeil>();
    const Image after = frame();
    EXPECT_EQ(after.px, before.px);
    EXPECT_EQ(sdl_->stats().drawCalls, calls);
    EXPECT_EQ(sdl_->stats().textLabels, 0u);
    veil->alpha = 0.5f;
    EXPECT_LT(frame().at(kW / 2 - 60, kH / 2)[0], 150) << "the veil at half shows";
    EXPECT_EQ(sdl_->stats().drawCalls, calls + 1);
    veil->alpha = 0;

    glass->setAlpha(0.5f);
    word->setColor(Color{1, 0, 0, 0.5f});
    const Image shown = frame();
    EXPECT_EQ(sdl_->stats().drawCalls, calls + 2);
    EXPECT_EQ(sdl_->stats().textLabels, 1u);
    EXPECT_GT(shown.at(kW / 2 - 60, kH / 2)[1], 100) << "half green over the red box";
    EXPECT_NE(shown.px, before.px);
    auto outline = [](const Image& img) {  // the greenest pixel right of the middle
        int most = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = kW / 2; x < kW; ++x) most = std::max(most, static_cast<int>(img.at(x, y)[1]));
        return most;
    };
    EXPECT_LT(outline(shown), 200) << "the outline at the letters' half opacity (where glyphs overlap, twice)";
    word->setColor(Color::red());
    EXPECT_GT(outline(frame()), 240) << "and whole under whole letters";

    glass->setAlpha(0);
    glass->material().depthWrite = true;
    frame();
    EXPECT_EQ(sdl_->stats().drawCalls, calls + 2) << "a clear box that writes depth hides what comes after it";
}

// A still camera keeps its picture of what does not move and draws only what moves over it:
// frame by frame the very pixels of drawing it whole (what moves hidden where the picture's depth
// says, the sky and a see-through pane over it), in fewer draws; a change to something in the
// picture shows in the next frame, and a moving camera is drawn whole.
TEST_F(GlRenderTest, StillCameraDrawsTheSamePicturesInFewerDraws) {
    RenderSettings::skyColor = Color{0.1f, 0.2f, 0.9f, 1};
    RenderSettings::horizonColor = Color{0.6f, 0.7f, 0.9f, 1};
    Camera* cam = camera({0, 0, 0}, {0, 0, 0});
    cam->clearFlags = ClearFlags::Skybox;
    box({0, 0, 6}, Color::red(), {2, 2, 2})->isStatic = true;
    MeshRenderer* marker = box({-2.5f, 1, 7}, Color::white());
    for (int i = 0; i < 6; ++i) box({static_cast<float>(i) - 2.5f, -1.6f, 7}, Color::rgb(0x30a040));
    MeshRenderer* spinner = box({1.2f, 0.3f, 8}, Color::rgb(0xe0c020), {1.6f, 1.6f, 1.6f});
    MeshRenderer* pane = box({-1, 0, 4}, Color::white(), {1.5f, 1.5f, 0.1f});
    auto seeThrough = content::shapes::unlitMaterial()->clone();
    seeThrough->blend = BlendMode::Alpha;
    seeThrough->depthWrite = false;
    seeThrough->color = Color{0, 1, 1, 0.5f};
    pane->setSharedMaterial(seeThrough);
    Entity* hold = Engine::get().create("hold");
    hold->addComponent<StillView>()->overDepth = 1;

    struct Shot {
        Image img;
        size_t calls;
    };
    auto play = [&](bool still) {
        hold->setActive(still);
        std::vector<Shot> shots;
        for (int i = 0; i < 12; ++i) {
            spinner->transform().setEulerAngles({0, 25.0f * static_cast<float>(i), 10});
            marker->setColor(i >= 6 ? Color::green() : Color::white());
            cam->transform().setPosition({0, i == 8 ? 0.2f : 0.0f, 0});
            Image img = frame();
            shots.push_back({std::move(img), sdl_->stats().drawCalls});
        }
        return shots;
    };
    const std::vector<Shot> held = play(true), whole = play(false);
    for (size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(held[i].img.px, whole[i].img.px) << "frame " << i;
    EXPECT_NE(whole[3].img.px, whole[4].img.px) << "the spinner turns";
    EXPECT_LT(held[4].calls, whole[4].calls) << "the picture stands for what does not move";
    EXPECT_EQ(held[6].calls, whole[6].calls) << "recoloured: drawn whole";
    EXPECT_EQ(held[8].calls, whole[8].calls) << "the camera moved: drawn whole";
    EXPECT_LT(held[11].calls, whole[11].calls) << "and held again once still";
}

// Below scale 1 the world is drawn small and stretched over the screen; the HUD's camera after it
// draws at the screen's own pixels, so its panel and words are the very pixels of scale 1. At 1
// nothing of that path runs. A still camera's kept picture works at the smaller size too.
TEST_F(GlRenderTest, RenderScaleDrawsTheWorldSmallAndTheHudAtTheScreensPixels) {
    Camera* world = camera({0, 0, 0}, {0, 0, 0}, Color{0.1f, 0.2f, 0.8f, 1});
    world->cullingMask = ~(1u << 5);
    box({-1.5f, 0, 6}, Color::red(), {1.3f, 1.3f, 1.3f})->entity().transform().setEulerAngles({20, 30, 0});
    for (int i = 0; i < 4; ++i) box({static_cast<float>(i) - 2, -1.8f, 7}, Color::rgb(0x30a040), {0.6f, 0.6f, 0.6f})->isStatic = true;
    Camera* hud = camera({0, 0, 0}, {0, 0, 0});
    hud->orthographic = true;
    hud->clearFlags = ClearFlags::DepthOnly;
    hud->cullingMask = 1u << 5;
    hud->depth = 1;
    const Color panelColour = Color::rgb(0x202830);
    box({4, 0, 5}, panelColour, {4, 3, 0.2f})->entity().layer = 5;
    Entity* e = Engine::get().create("score");
    e->layer = 5;
    auto* t = e->addComponent<TextLabel>();
    t->setText("88");
    t->characterSize = 1.5f;
    e->transform().setPosition({4, 0, 4.8f});

    const Image today = frame();
    RenderScale::setFixed(1.0f);
    EXPECT_EQ(frame().px, today.px) << "scale 1 is the picture as it always was";
    RenderScale::setFixed(0.5f);
    const Image half = frame();
    const size_t wholeCalls = sdl_->stats().drawCalls;

    // The panel's rectangle in today's frame, a pixel in from its edges.
    const uint8_t want[3] = {0x20, 0x28, 0x30};
    int x0 = kW, x1 = -1, y0 = kH, y1 = -1;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (std::equal(want, want + 3, today.at(x, y))) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    ASSERT_GT(x1 - x0, 20) << "the panel is on the screen";
    int words = 0, differ = 0;
    for (int y = y0 + 1; y < y1; ++y)
        for (int x = x0 + 1; x < x1; ++x) {
            ASSERT_TRUE(std::equal(today.at(x, y), today.at(x, y) + 4, half.at(x, y))) << "HUD pixel " << x << "," << y;
            if (today.at(x, y)[0] > 200) ++words;
        }
    EXPECT_GT(words, 30) << "the words are on the panel";
    int redToday = 0, redHalf = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW / 2; ++x) {
            redToday += today.isRed(x, y);
            redHalf += half.isRed(x, y);
            differ += !std::equal(today.at(x, y), today.at(x, y) + 4, half.at(x, y));
        }
    EXPECT_GT(differ, 20) << "the world was drawn at half size";
    EXPECT_NEAR(redHalf, redToday, redToday / 10) << "and stretched over the whole screen";

    // Kept and put back at the smaller size, the held world is the same picture.
    Entity* hold = Engine::get().create("hold");
    hold->addComponent<StillView>()->overDepth = 1;
    for (int i = 0; i < 3; ++i) frame();
    const Image held = frame();
    EXPECT_EQ(held.px, half.px);
    EXPECT_LT(sdl_->stats().drawCalls, wholeCalls) << "put back from the picture";
}

// The first frame shows the game as it starts, so no time has gone by in it; the next ones
// carry the time between them.
TEST_F(GlRenderTest, TheFirstFrameIsAtTimeZero) {
    EXPECT_EQ(platform_->frameDelta(), 0.0);
    platform_->present();
    EXPECT_GT(platform_->frameDelta(), 0.0);
}

TEST_F(GlRenderTest, ScreenshotIsAPngTheRightWayUp) {
    camera({0, 0, 0}, {0, 0, 0});
    auto* g = Engine::get().create("hud")->addComponent<GuiBoxes>();
    g->style.background = Color::green();
    g->rects.push_back(Rect{0, 0, 20, 10});  // top left
    Engine::get().frame(1.0 / 60.0);
    std::string path = testsupport::tempDir("shot") + "/a.png";
    std::string error;
    ASSERT_TRUE(platform_->screenshot(path, error)) << error;
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    EXPECT_EQ(data[(5 * w + 5) * 4 + 1], 255) << "PNG row 0 is the top of the screen";
    EXPECT_EQ(data[((h - 5) * w + 5) * 4 + 1], 0);
    stbi_image_free(data);
    EXPECT_FALSE(platform_->screenshot("/nonexistent-dir/x.png", error));
    EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos);
}

TEST_F(GlRenderTest, PresentHoldsTheFrameCapWithoutVsync) {
    // The offscreen surface has no vsync at all, so only the cap can pace these frames; a still
    // screen's PresentRate slows them to its own rate.
    auto twelveFrames = [&] {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 12; ++i) {
            Engine::get().frame(platform_->frameDelta());
            platform_->present();
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    const double capped = twelveFrames();
    EXPECT_GE(capped, 11.0 / 60.0);
    Entity* still = Engine::get().create("still");
    still->addComponent<PresentRate>();
    EXPECT_GE(twelveFrames(), 11.0 / 30.0);
    still->setActive(false);
    EXPECT_LT(twelveFrames(), 11.0 / 30.0) << "at the cap again once it goes";
}

}  // namespace

// Small meshes are merged per frame and kept from frame to frame: moving, recolouring, adding and
// removing one must each show in the very next frame.
TEST_F(GlRenderTest, MergedSmallMeshesFollowEveryChangeFrameToFrame) {
    camera({0, 0, -10}, {0, 0, 0});
    MeshRenderer* left = box({-3, 0, 0}, Color::red());
    MeshRenderer* right = box({3, 0, 0}, Color::red());
    auto redAt = [](const Image& img, float wx) {
        // x at the screen centre row for a world x at depth 10 with the default 60 degree view.
        int px = static_cast<int>(kW / 2.0 + wx / (10 * std::tan(0.5236f)) * (kH / 2.0));
        return img.isRed(px, kH / 2);
    };
    Image img = frame();
    EXPECT_TRUE(redAt(img, -3) && redAt(img, 3) && !redAt(img, 0));

    left->transform().setPosition({0, 0, 0});
    img = frame();
    EXPECT_TRUE(!redAt(img, -3) && redAt(img, 0) && redAt(img, 3)) << "a moved mesh";

    for (Color& c : right->mesh->colors) c = Color::green();
    right->mesh->touch();
    img = frame();
    const uint8_t* p = img.at(static_cast<int>(kW / 2.0 + 3 / (10 * std::tan(0.5236f)) * (kH / 2.0)), kH / 2);
    EXPECT_TRUE(p[1] > 150 && p[0] < 60) << "a changed mesh";

    box({-3, 0, 0}, Color::red());
    Engine::get().destroy(&left->entity());
    frame();
    img = frame();
    EXPECT_TRUE(redAt(img, -3) && !redAt(img, 0)) << "one added, one removed";
}

#if defined(__SANITIZE_ADDRESS__)
#define HEADLONG_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HEADLONG_ASAN 1
#endif
#endif

#ifndef HEADLONG_ASAN
namespace {
// The resident set in kB, from the kernel's own count.
long residentKb() {
    std::ifstream in("/proc/self/status");
    std::string key;
    long kb = -1;
    while (in >> key) {
        if (key == "VmRSS:") {
            in >> kb;
            break;
        }
        std::getline(in, key);
    }
    return kb;
}
}  // namespace
#endif

// An offscreen surface's swap hands nothing over: unless present() flushes, the driver gathers
// frame after frame into one pile (some 190 KB a frame) and a long offscreen run grows without end.
TEST(GlOffscreenTest, FramesAreHandedOverInsteadOfPilingUp) {
#ifdef HEADLONG_ASAN
    GTEST_SKIP() << "the address sanitiser holds on to freed memory, so the resident set says nothing here";
#else
    app::resetAll();
    log::setEcho(false);
    GuiSystem gui;
    Engine::get().addSystem(&gui);
    SdlPlatform platform;
    PlatformConfig cfg;
    cfg.offscreen = true;
    cfg.vsync = false;
    cfg.fpsCap = 0;
    cfg.width = 640;
    cfg.height = 360;
    std::string error;
    ASSERT_TRUE(platform.init(cfg, error)) << error;
    Entity* cam = Engine::get().create("cam");
    cam->addComponent<Camera>()->clearFlags = ClearFlags::SolidColor;
    cam->transform().setPosition({0, 0, -5});
    for (int i = 0; i < 20; ++i) {
        Entity* b = Engine::get().create("box");
        b->addComponent<MeshRenderer>(content::shapes::box({0.3f, 0.3f, 0.3f}, Color::red()), content::shapes::litMaterial());
        b->transform().setPosition({static_cast<float>(i % 5) - 2, static_cast<float>(i / 5) - 2, 0});
    }
    auto* boxes = Engine::get().create("hud")->addComponent<GuiBoxes>();
    boxes->rects = {Rect{10, 10, 100, 40}, Rect{500, 10, 100, 40}};
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            Engine::get().frame(1.0 / 60.0);
            platform.present();
        }
        platform.finish();
    };
    frames(60);
    const long before = residentKb();
    frames(800);
    const long grown = residentKb() - before;
    platform.shutdown();
    app::resetAll();
    ASSERT_GT(before, 0) << "no resident set in /proc/self/status";
    EXPECT_LT(grown, 16 * 1024) << "800 frames grew the process by " << grown << " kB";
#endif
}

// Sprites: the "2D/UnlitAlpha Opacity" shader, mirrored frames, the see-through pass back to
// front, and the headless renderer counting what GL draws.
TEST_F(GlRenderTest, SpriteQuadsTintBlendMirrorAndSortLikeTheHeadlessCount) {
    Camera* cam = camera({0, 0, -10}, {0, 0, 0}, Color{0, 0, 1, 1});
    cam->orthographic = true;
    cam->orthographicSize = 5;
    auto white = std::make_shared<Texture>();
    white->width = white->height = 2;
    white->pixels.assign(16, 255);
    auto asset = std::make_shared<AnimationAsset>();
    asset->Materials.push_back(AnimationAssetImporter::SpriteMaterial(white));
    // One frame of 2 x 2 design pixels (0.2 units, 2 at scale 10), plain and mirrored.
    Animation2DEvent clip(8, EVENT_ONCE, 2);
    for (int k = 0; k < 2; ++k)
        clip.SetFrame(k, Animation2DFrame(0, "", 255, k ? -1.0f : 1.0f, 1, 0, 1, 1, "", 0, 0, 2, 2, 2, 2, 0, 0));
    asset->Events.push_back(clip);
    auto quad = [&](const char* name, Vec3 at, float scale, int frame) {
        Entity* e = Engine::get().create(name);
        e->transform().setPosition(at);
        e->transform().setLocalScale({scale, scale, scale});
        auto* a = e->addComponent<Animation2D>();
        a->EventsAsset = asset;
        a->InitAnimationMesh();
        a->SetFrame(frame);
        return a;
    };
    // Left: a tinted copy as a blur clone has it, half see-through red over the blue clear.
    Animation2D* tinted = quad("tinted", {-3, 0, 0}, 10, 0);
    auto m = tinted->annMeshFilter->sharedMaterial()->clone();
    ASSERT_TRUE(m->setShader(shaders::kUnlitAlphaOpacity));
    m->color = Color{1, 0, 0, 0.5f};
    tinted->ownMaterial = m;
    tinted->annMeshFilter->setSharedMaterial(m);
    tinted->SetFrame(0);
    // Right: a mirrored frame, and over it (nearer, added first) a green one at half opacity.
    Animation2D* front = quad("front", {3, 0, -1}, 5, 0);
    front->SetColor(Color{0, 1, 0, 0.5f});
    quad("mirrored", {3, 0, 1}, 10, 1);

    Image img = frame();
    const uint8_t* l = img.at(kW / 2 - 3 * kH / 10, kH / 2);
    EXPECT_NEAR(l[0], 128, 6);
    EXPECT_NEAR(l[2], 128, 6);
    EXPECT_LT(l[1], 10);
    const uint8_t* edge = img.at(kW / 2 + 3 * kH / 10 + 14, kH / 2);  // the mirrored quad alone
    EXPECT_GT(edge[0], 240) << "a mirrored frame faces the camera";
    const uint8_t* mid = img.at(kW / 2 + 3 * kH / 10, kH / 2);  // green drawn last, over white
    EXPECT_NEAR(mid[1], 255, 3);
    EXPECT_NEAR(mid[0], 128, 6);

    HeadlessRenderer counted;
    counted.render();
    EXPECT_EQ(counted.stats.meshDraws, sdl_->stats().meshDraws);
    EXPECT_EQ(counted.stats.triangles, sdl_->stats().triangles);
    EXPECT_EQ(sdl_->stats().triangles, 6u);
}
