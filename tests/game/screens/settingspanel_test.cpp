// The settings board in the scenes that open it: every control a thumb can hit on the screens
// players have, and the slider's arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/setup.h"
#include "content/content.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/render/camera.h"
#include "game/data/CarChoice.h"
#include "game/data/LevelChoice.h"
#include "game/data/PlayerSettings.h"
#include "game/screens/settingspanel.h"
#include "toolkit/input/ObserverCollider.h"

namespace {

using engine::Engine;
using engine::Entity;
using engine::Vec3;

TEST(SettingsPanel, ASliderTakesTheStepNearestTheFingerAndStopsAtItsEnds) {
    const settingspanel::Row& sens = settingspanel::rows()[1];
    ASSERT_EQ(sens.name, "sensitivity");
    struct Case {
        float at;  // along a track of half length 2
        int32_t value;
    } cases[] = {{-2, 50}, {-9, 50}, {2, 200}, {5, 200}, {0, 130}, {-1.9f, 50}, {-1.85f, 60}, {1.2f, 170}};
    for (const Case& c : cases) EXPECT_EQ(settingspanel::sliderValue(sens, c.at, 2), c.value) << c.at;
}

class SettingsBoard : public ::testing::Test {
protected:
    void SetUp() override {
        app::resetAll();
        engine::log::setEcho(false);
        content::registerAll();
    }
    void TearDown() override { app::resetAll(); }
};

// Every control is at least 48 pixels tall, and 7 mm on a phone's 2400 x 1080 (110 pixels at its
// 400 or so dots an inch), and lies wholly on the screen, in the menu and over the pause panel.
// The smallest screen, 480 x 320, has room for rows of 35 pixels: it must still hold them all.
TEST_F(SettingsBoard, EveryControlIsAThumbsHeightAndOnTheScreen) {
    struct Screen {
        const char* scene;
        int w, h;
        float minPx;
    } screens[] = {{"mainmenu", 800, 480, 48},  {"mainmenu", 1280, 720, 48}, {"mainmenu", 2400, 1080, 110},
                   {"mainmenu", 480, 320, 35},  {"city", 800, 480, 48},      {"city", 2400, 1080, 110}};
    for (const Screen& s : screens) {
        SCOPED_TRACE(std::string(s.scene) + " " + std::to_string(s.w) + " x " + std::to_string(s.h));
        app::resetAll();
        engine::log::setEcho(false);
        content::registerAll();
        LevelChoice::selectedLevel = "level1";
        CarChoice::selectedCar = "playercar00";
        CarChoice::selectedEnv = "city";
        engine::Screen::width = s.w;
        engine::Screen::height = s.h;
        Engine& eng = Engine::get();
        eng.loadScene(s.scene);
        eng.frame(1.0 / 60);
        Entity* board = eng.find(PlayerSettings::kScreen);
        ASSERT_NE(board, nullptr);
        EXPECT_FALSE(board->activeInHierarchy()) << "closed until opened";
        eng.sendMessage(*board, PlayerSettings::kOpenMessage);
        eng.frame(1.0 / 60);
        ASSERT_TRUE(board->activeInHierarchy());
        const engine::Camera* cam = nullptr;
        for (engine::Camera* c : engine::Camera::allCameras())
            if (c->orthographic && c->sees(board->layer)) cam = c;
        ASSERT_NE(cam, nullptr);
        std::vector<ObserverCollider*> controls;
        eng.findObjectsOfType(controls);
        int counted = 0;
        for (ObserverCollider* c : controls) {
            const std::string path = c->entity().name;
            bool onBoard = false;
            for (engine::Transform* t = &c->entity().transform(); t; t = t->parent()) onBoard |= &t->entity() == board;
            if (!onBoard || path == settingspanel::kBlocker) continue;
            ++counted;
            const ObserverCollider::Bounds b = c->RecalculateBounds();
            const Vec3 lo = cam->worldToScreenPoint(b.min()), hi = cam->worldToScreenPoint(b.max());
            const std::string name = c->entity().transform().parent()->entity().name + "/" + path;
            EXPECT_GE(hi.y - lo.y, s.minPx) << name;
            EXPECT_GE(std::min(lo.x, hi.x), 0) << name;
            EXPECT_LE(std::max(lo.x, hi.x), s.w) << name;
            EXPECT_GE(std::min(lo.y, hi.y), 0) << name;
            EXPECT_LE(std::max(lo.y, hi.y), s.h) << name;
        }
        EXPECT_EQ(counted, 10) << "Done, two steering faces, three tracks, Calibrate and Reset, two frame-rate faces";
    }
}

}  // namespace
