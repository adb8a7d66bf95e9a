// The small front-end components: AutomaticPositioning's arithmetic on landscape and portrait
// screens, ZoomInZoomOut's spin, the splash and bootstrap that lead to the main menu, and the
// developer's scene chooser.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/setup.h"
#include "content/content.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/gui.h"
#include "engine/render/renderer.h"
#include "game/screens/AutomaticPositioning.h"
#include "game/screens/CompanySplash.h"
#include "game/screens/ZoomInZoomOut.h"
#include "game/screens/selection.h"
#include "game/screens/starter.h"

namespace {

using engine::Engine;
using engine::Entity;
using engine::Vec3;

// Builds small scenes by hand out of single entities, with no game content registered, so each
// component is tested apart from the real screens.
class ScreenHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        app::resetAll();
        engine::log::setEcho(false);
    }
    void TearDown() override { app::resetAll(); }

    // The screen size is set along with the camera because the two together give the visible
    // width: size 5 at 1280x720 shows half a width of 5 x 16/9 = 8.889. The tag marks it as the
    // main camera.
    engine::Camera* camera(int w, int h, float size = 5) {
        engine::Screen::width = w;
        engine::Screen::height = h;
        Entity* e = Engine::get().create("Main Camera");
        e->tag = "MainCamera";
        auto* c = e->addComponent<engine::Camera>();
        c->orthographic = true;
        c->orthographicSize = size;
        return c;
    }
    // Set up inactive, as a scene file would hold it, so `tune` runs before the first enable.
    template <class F = void (*)(AutomaticPositioning&)>
    static AutomaticPositioning* anchored(Vec3 at, Entity* parent = nullptr, F tune = [](AutomaticPositioning&) {}) {
        Entity* e = Engine::get().create("button", parent);
        // The order matters: inactive first, then position, component and tuning, and active last,
        // so that the component starts with its final position and settings.
        e->setActive(false);
        if (parent)
            e->transform().setLocalPosition(at);
        else
            e->transform().setPosition(at);
        auto* a = e->addComponent<AutomaticPositioning>();
        tune(*a);
        e->setActive(true);
        return a;
    }
    static void frame(int n = 1, double dt = 1.0 / 60) {
        for (int i = 0; i < n; ++i) Engine::get().frame(dt);
    }
};

// The gap to the edge is measured in the design layout and kept on the real screen. For x = -6 at
// size 5 the design half-width is 6.660, so the gap is 0.660, and on 16:9 the object goes to
// -8.889 + 0.660 = -8.229. At size 4 the design half-width shrinks to 5.328, which makes the gap
// 1.328.
TEST_F(ScreenHelpers, AutomaticPositioningKeepsTheDistanceFromTheNearerEdge) {
    struct Row {
        const char* label;
        int w, h;
        float size, x, expectX, expectOrig;
    } rows[] = {
        {"16:9, left", 1280, 720, 5, -6, -8.229f, 0.660f},
        {"16:9, right", 1280, 720, 5, 6, 8.229f, 0.660f},
        {"4:3 stays (about)", 1024, 768, 5, -6, -6.006f, 0.660f},
        {"2400x1080, right", 2400, 1080, 5, 5.9f, 11.111f - 0.760f, 0.760f},
        // A smaller camera scales the design layout with it: H = W x S / 10.
        {"16:9, size 4", 1280, 720, 4, -4, -7.111f + 1.328f, 1.328f},
        // Portrait: 9:16 design, W = 5.622817.
        {"portrait", 720, 1280, 5, -2, -2.8125f + 0.8114f, 0.8114f},
    };
    for (const Row& r : rows) {
        // Each row starts from an empty engine, so that the camera and button of the row before
        // cannot be picked up by mistake.
        app::resetAll();
        camera(r.w, r.h, r.size);
        AutomaticPositioning* a = anchored({r.x, 1.5f, 4});
        frame();
        const Vec3 p = a->transform().position();
        EXPECT_NEAR(p.x, r.expectX, 2e-3f) << r.label;
        EXPECT_EQ(p.y, 1.5f) << r.label;
        EXPECT_EQ(p.z, 4) << r.label;
        EXPECT_NEAR(a->OrigPos, r.expectOrig, 2e-3f) << r.label;
        EXPECT_TRUE(a->IsObjectPositionSet) << r.label;
        const bool portrait = r.h > r.w;
        // The design aspect follows the orientation: 9:16 when the height exceeds the width,
        // otherwise 4:3.
        EXPECT_EQ(a->BaseDeviceAspect.x, portrait ? 9 : 4) << r.label;
        EXPECT_EQ(a->BaseDeviceAspect.y, portrait ? 16 : 3) << r.label;
    }
}

TEST_F(ScreenHelpers, AutomaticPositioningEdgeCases) {
    engine::Camera* cam = camera(1280, 720);
    // At x = 0: not moved, OrigPos 0, and not run again when enabled anew.
    AutomaticPositioning* centre = anchored({0, 2, 0});
    // A child is moved in local coordinates by the same arithmetic.
    Entity* group = Engine::get().create("group");
    // Shifting the parent by 1 makes local and world coordinates differ. The child must end at
    // -8.229 locally, which is -7.229 in the world, so arithmetic done on the world position would
    // show up.
    group->transform().setPosition({1, 0, 0});
    AutomaticPositioning* child = anchored({-6, 0, 0}, group);
    // Switched off: the camera is found, nothing moves, and it is not marked done.
    AutomaticPositioning* off =
        anchored({-6, 0, 0}, nullptr, [](AutomaticPositioning& a) { a.IsProportionatePositioningEnabled = false; });
    frame();
    EXPECT_EQ(centre->transform().position(), (Vec3{0, 2, 0}));
    EXPECT_EQ(centre->OrigPos, 0);
    EXPECT_TRUE(centre->IsObjectPositionSet);
    EXPECT_NEAR(child->transform().localPosition().x, -8.229f, 2e-3f);
    EXPECT_EQ(off->UICamera.get(), cam);
    EXPECT_EQ(off->transform().position().x, -6);
    EXPECT_FALSE(off->IsObjectPositionSet);
    // The sentinel tells "never worked out" apart from the real result 0 that the centred object
    // holds.
    EXPECT_EQ(off->OrigPos, AutomaticPositioning::kNotComputed);

    // Run by hand (not automatic): it moves on every call and never marks itself done.
    AutomaticPositioning* manual = anchored({-6, 0, 0}, nullptr, [](AutomaticPositioning& a) { a.isRunAutomatic = false; });
    frame();
    EXPECT_EQ(manual->transform().position().x, -6);
    manual->SetPos();
    EXPECT_NEAR(manual->transform().position().x, -8.229f, 2e-3f);
    manual->SetPos();
    // The second call starts from -8.229, already past the design edge at 6.660, so the gap is
    // negative: 6.660 - 8.229 = -1.569. The object moves outward again, to about -10.458.
    EXPECT_NEAR(manual->transform().position().x, -8.889f + (6.660f - 8.229f), 2e-3f);
    EXPECT_FALSE(manual->IsObjectPositionSet);

    // Moved once: a later enable or call changes nothing.
    child->entity().setActive(false);
    // Switching the child off and on and then calling SetPos() tries both ways to run it again;
    // without the done mark it would drift outward as the manual one does.
    child->entity().setActive(true);
    child->SetPos();
    EXPECT_NEAR(child->transform().localPosition().x, -8.229f, 2e-3f);
}

TEST_F(ScreenHelpers, ZoomInZoomOutTurnsEightDegreesAFrameAtFiftyFramesASecond) {
    Entity* e = Engine::get().create("glow");
    e->transform().setEulerAngles({-90, 0, 0});  // tilted to face the camera: it spins about its own up axis
    e->addComponent<ZoomInZoomOut>();
    // The step is 0.02 s because the expected angle is stated for fifty frames a second. This
    // first frame also starts the component, so the directions are read after it and compared
    // across the next one.
    frame(1, 0.02);  // starts, and turns once
    const Vec3 axle = e->transform().up(), spoke = e->transform().forward();
    frame(1, 0.02);
    EXPECT_NEAR(engine::dot(e->transform().up(), axle), 1, 1e-5f);
    EXPECT_NEAR(engine::dot(e->transform().forward(), spoke), std::cos(8 * engine::kDeg2Rad), 1e-5f);
    // Despite the component's name the scale must stay at 1; only the rotation changes.
    EXPECT_EQ(e->transform().localScale(), (Vec3{1, 1, 1}));
}

// Adds the registered game scenes and a record of the scenes passed through, which run() fills
// after each frame.
class FirstScenes : public ScreenHelpers {
protected:
    void SetUp() override {
        ScreenHelpers::SetUp();
        content::registerAll();
    }
    int loadsOf(const std::string& name) const {
        int n = 0;
        for (const auto& s : loaded) n += s == name;
        return n;
    }
    void run(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) {
            frame();
            // A name is added only when it differs from the last one, so a scene that stays for
            // many frames gives one entry, and one that is left and entered again gives two.
            if (loaded.empty() || loaded.back() != Engine::get().sceneName()) loaded.push_back(Engine::get().sceneName());
        }
    }
    std::vector<std::string> loaded;
};

TEST_F(FirstScenes, TheSplashFadesInOverThreeSecondsThenLoadsTheMainMenuOnce) {
    // Portrait rotation is switched on beforehand, so finding it off later shows that the splash
    // did it.
    engine::Screen::autorotateToPortrait = true;
    Engine::get().loadScene("splash");
    run(2.9);
    EXPECT_EQ(Engine::get().sceneName(), "splash");
    EXPECT_FALSE(engine::Screen::autorotateToPortrait);
    EXPECT_FALSE(engine::Screen::autorotateToPortraitUpsideDown);
    auto* card = Engine::get().find("splashlogo/card")->getComponent<engine::MeshRenderer>();
    // The opacity grows evenly over three seconds: at 2.9 s it is about 0.967. The tolerance of
    // 0.02 allows for roughly three frames of difference.
    EXPECT_NEAR(card->color().a, 2.9f / 3, 0.02f);
    // This runs on to 5.9 s in all, well past the end of the fade, so that a further change of
    // scene would appear in the record.
    run(3);
    EXPECT_EQ(loaded, (std::vector<std::string>{"splash", "mainmenu"}));
    EXPECT_EQ(loadsOf("mainmenu"), 1);
}

TEST_F(FirstScenes, AStarterLoadsTheMainMenuBeforeItsFirstFrame) {
    Engine::get().registerScene("boot", [] { Engine::get().create("boot")->addComponent<starter>(); });
    Engine::get().loadScene("boot");
    // The first frame enters "boot" and starts the component, which asks for the menu at once. The
    // request is only pending at the end of that frame and is carried out in the next.
    frame();
    EXPECT_EQ(Engine::get().sceneName(), "boot");
    EXPECT_TRUE(Engine::get().loadPending());
    frame();
    EXPECT_EQ(Engine::get().sceneName(), "mainmenu");
}

TEST_F(FirstScenes, TheSceneChooserOpensAThemeOrRecordsACar) {
    struct Row {
        float x, y;  // GUI pixels, y down
        const char* env;
        const char* car;
        const char* scene;
    } rows[] = {{60, 200, "city", "", "city"}, {60, 35, "snow", "", "snow"}, {380, 295, "", "playercar06", "selection"},
                {160, 140, "", "playercar02", "selection"}};
    // The engine is given a pointer to this object, so it is static to outlive the test body and
    // still exist when TearDown() resets the engine.
    static engine::GuiSystem gui;  // the runner adds it with the platform
    for (const Row& r : rows) {
        Engine::get().addSystem(&gui);
        // Choices are held in statics and would carry over: without this, the "snow" of the second
        // row would still be set when the third expects an empty theme.
        selection::resetStatics();
        content::applySelections({"selection", "", ""});  // as --scene selection sets them
        engine::Screen::width = 1280;
        engine::Screen::height = 720;
        Engine::get().loadScene("selection");
        frame();
        engine::InputState& in = engine::Input::state();
        // The rows count y from the top and the input from the bottom, so a y of 200 becomes 720 -
        // 200 = 520.
        const engine::Vec2 at{r.x, 720 - r.y};  // input is bottom-left
        for (bool down : {true, false}) {
            in.beginFrame();
            in.setMousePosition(at);
            in.setMouseButton(0, down);
            frame();
        }
        in.beginFrame();
        // One more frame lets a load requested by the click take place. A theme changes the scene,
        // while a car is only recorded and the chooser stays open.
        frame();
        EXPECT_EQ(selection::selectedEnv, r.env) << r.x << "," << r.y;
        EXPECT_EQ(selection::selectedCar, r.car) << r.x << "," << r.y;
        EXPECT_EQ(Engine::get().sceneName(), r.scene) << r.x << "," << r.y;
    }
}

}  // namespace
