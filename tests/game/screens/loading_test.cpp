// The loading screen: which scene a selected level leads to, where the figure stands, and the
// scene itself (menu music gone, the tyre turning, the next scene loaded).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/setup.h"
#include "content/content.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "game/screens/carselection.h"
#include "game/screens/levelselection.h"
#include "game/screens/loading.h"

namespace {

using engine::Engine;

// The level name must match in full, including case and spaces. "level12" leads to the city, while
// "Level1", "level1 " with a trailing space, the empty string and the out-of-range "level0" and
// "level17" all fall back to the main menu.
TEST(Loading, SceneForEachSelectedLevel) {
    struct Row {
        const char* level;
        const char* scene;
    } rows[] = {{"level1", "city"},   {"level8", "city"},     {"level12", "city"},   {"level2", "jungle"},
                {"level15", "jungle"}, {"level3", "bridge"},  {"level14", "bridge"}, {"level4", "snow"},
                {"level13", "snow"},   {"level6", "dry"},     {"level16", "dry"},    {"", "mainmenu"},
                {"level0", "mainmenu"}, {"level17", "mainmenu"}, {"Level1", "mainmenu"}, {"level1 ", "mainmenu"}};
    for (const auto& r : rows) EXPECT_EQ(loading::sceneFor(r.level), r.scene) << "'" << r.level << "'";
}

// Widths are compared for equality, not by range: 959 is one pixel short of 960 and drops to the
// fallback -3.98, the same place 800 and 1280 get.
TEST(Loading, FigurePlaceByExactScreenWidth) {
    struct Row {
        int width;
        float x;
    } rows[] = {{480, -4.92f}, {960, -4.92f}, {1136, -6.46f}, {800, -3.98f}, {1280, -3.98f}, {959, -3.98f}};
    for (const auto& r : rows) EXPECT_FLOAT_EQ(loading::girlXPosFor(r.width), r.x) << r.width;
}

class LoadingScene : public ::testing::Test {
protected:
    void SetUp() override {
        app::resetAll();
        engine::log::setEcho(false);
        content::registerAll();
    }
    void TearDown() override { app::resetAll(); }
};

TEST_F(LoadingScene, DropsTheMenuMusicPlacesTheFigureAndLoadsTheLevel) {
    engine::Screen::width = 960;
    engine::Screen::height = 640;
    levelselection::selectedLevel = "level14";
    carselection::selectedCar = "playercar00";
    carselection::selectedEnv = "bridge";
    Engine& eng = Engine::get();
    // The music object is marked to survive scene changes, so if it is gone later, the loading
    // scene itself must have removed it.
    eng.dontDestroyOnLoad(eng.create("bgsound"));
    eng.loadScene("loading");
    eng.frame(1.0 / 60);
    EXPECT_EQ(eng.sceneName(), "loading");
    EXPECT_EQ(eng.find("girl")->transform().position(), (engine::Vec3{-4.92f, -0.55f, 9.6f}));
    EXPECT_TRUE(eng.find("bgsound") == nullptr || eng.find("bgsound")->destroyPending());
    // The tyre turns about its own up axis, 4 degrees a frame, while the next scene is on its way.
    engine::Entity* tyre = eng.find("tyremain");
    // Both directions are unit vectors, so a dot product gives the cosine of the angle between
    // them: 1 for an axle that did not tilt, and cos 4° = 0.9976 for a spoke turned by one step.
    const engine::Vec3 axle = tyre->transform().up();
    const engine::Vec3 spoke0 = tyre->transform().forward();
    auto* screen = eng.find("loading")->getComponent<loading>();
    // One step is made by calling update() directly, because another engine frame would take the
    // pending load and replace the scene, tyre included.
    screen->update();
    const engine::Vec3 spoke1 = tyre->transform().forward();
    EXPECT_NEAR(engine::dot(tyre->transform().up(), axle), 1, 1e-5f);
    EXPECT_NEAR(engine::dot(spoke0, spoke1), std::cos(4 * 3.14159265f / 180), 1e-5f);
    EXPECT_TRUE(eng.loadPending());
    eng.frame(1.0 / 60);
    EXPECT_EQ(eng.sceneName(), "bridge");
    EXPECT_EQ(eng.find("bgsound"), nullptr);
}

}  // namespace
