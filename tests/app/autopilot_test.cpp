/*
 * Plays real game scenes at 60 frames a second and checks where the autopilot steers and what it
 * writes to the input. The fixture opens a scene, keeps its player car, and runs the countdown out
 * where a test needs the car driving. Engine, input and selections are shared by the whole
 * process, so each test starts and ends with a full reset and a fixed random seed.
 */
#include "app/autopilot.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/setup.h"
#include "content/content.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/input/input.h"
#include "game/level/carscript.h"
#include "game/screens/carselection.h"
#include "game/screens/levelselection.h"

namespace {

using engine::Engine;
using engine::Entity;
using engine::Vec3;

class Autopilot : public ::testing::Test {
protected:
    void SetUp() override {
        app::resetAll();
        engine::log::setEcho(false);
        engine::Random::seed(5);
    }
    void TearDown() override { app::resetAll(); }

    void open(const char* scene, const char* level, const char* car) {
        content::registerAll();
        levelselection::selectedLevel = level;
        carselection::selectedCar = car;
        carselection::selectedEnv = scene;
        Engine::get().loadScene(scene);
        frame();
        this->car = Engine::get().find("playercar");
        ASSERT_NE(this->car, nullptr);
    }
    void frame(bool drive = false) {
        // The autopilot acts before the frame, so the tilt it writes is already there when that
        // frame updates the car.
        if (drive) app::autopilot::drive();
        Engine::get().frame(1.0 / 60);
    }
    void untilDriving() {
        while (car->getComponent<carscript>()->isCountDown) frame();
    }
    // Counts the frames in which the car's body overlaps an oncoming car.
    int overlapsOver(double seconds, bool drive) {
        int hits = 0;
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            frame(drive);
            const Vec3 p = car->transform().position();
            for (auto* c : Engine::get().find("trafficcars")->transform().children()) {
                // Inactive cars stay among the children, so they are skipped or they would count
                // as hits.
                if (!c->entity().activeSelf()) continue;
                const Vec3 q = c->position();
                // Height is not compared, and a frame that overlaps two cars adds two.
                if (std::fabs(q.x - p.x) < 2.1f && std::fabs(q.z - p.z) < 4.5f) ++hits;
            }
        }
        return hits;
    }
    Entity* car = nullptr;
};

TEST_F(Autopilot, LeavesALaneWithACarComingAndTakesAPickup) {
    open("snow", "level4", "playercar03");
    untilDriving();
    const Vec3 p = car->transform().position();
    Entity* t = &Engine::get().find("trafficcars")->transform().child(0)->entity();
    t->setActive(true);
    t->tag = "carontrack_right";
    // The car drives toward -z, so this puts the traffic 120 ahead in the player's own lane.
    t->transform().setPosition({p.x, 0, p.z - 120});
    const float target = app::autopilot::chooseTarget();
    EXPECT_GE(std::fabs(target - p.x), 2.9f);

    Entity* coin = Engine::get().instantiate("prefabs/collectibles/collectibles_coin", {-4, 0, p.z - 150}, {});
    ASSERT_NE(coin, nullptr);
    // Any target from -5.4 to -2.6 passes.
    EXPECT_NEAR(app::autopilot::chooseTarget(), -4, 1.4f);
}

TEST_F(Autopilot, DodgesTrafficOnTheCentreLane) {
    // Straight down the centre lane the car meets the traffic; the same run with the autopilot does not.
    open("snow", "level4", "playercar03");
    untilDriving();
    // Without hits here, the zero below would prove nothing.
    EXPECT_GT(overlapsOver(50, false), 0);
    app::resetAll();
    engine::log::setEcho(false);
    // The seed matches SetUp's, so both runs start alike.
    engine::Random::seed(5);
    open("snow", "level4", "playercar03");
    untilDriving();
    EXPECT_EQ(overlapsOver(50, true), 0);
    // The tilt it wrote stays inside the range a device reports.
    EXPECT_LE(engine::Input::acceleration().length(), 1.0001f);
}

TEST_F(Autopilot, DoesNothingDuringTheCountdown) {
    open("city", "level1", "playercar00");
    const Vec3 before = engine::Input::acceleration();
    app::autopilot::drive();
    EXPECT_EQ(engine::Input::acceleration(), before);
}

}  // namespace
