/*
 * Runs the level's moving and animated components in a small scene and compares the result with
 * figures worked out by hand. Most cases go row by row: create an entity, set the shared statics
 * it reads (pause and end-of-run flags, camera, player speed), advance by fixed steps of 0.02 s,
 * check, then destroy it and step once more. Those statics outlive a row, so flags raised for one
 * are lowered before the next. The lightning and FPS cases depend on elapsed time and follow one
 * object through a longer run.
 */
#include <cmath>
#include <string>

#include "engine/audio/audio.h"
#include "engine/render/render_scale.h"
#include "engine/render/renderer.h"
#include "game/level/FPSCounter.h"
#include "game/level/TrafficCar.h"
#include "game/level/airplane.h"
#include "game/level/lightflicker.h"
#include "game/level/removeobjects.h"
#include "game/level/rotateobject.h"
#include "game/level/rotatewheel.h"
#include "tests/game/level/level_scene.h"

namespace {
using engine::Engine;
using engine::Entity;
using engine::Quat;
using engine::Vec3;

// Two rotations are the same when they turn every axis alike.
void expectSameRotation(Quat a, Quat b) {
    // A quaternion and its negative are the same rotation, so comparing components could fail on
    // equal turns. Comparing where the three axes end up avoids that.
    for (Vec3 axis : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}) {
        const Vec3 u = a * axis, v = b * axis;
        EXPECT_NEAR(u.x, v.x, 1e-4);
        EXPECT_NEAR(u.y, v.y, 1e-4);
        EXPECT_NEAR(u.z, v.z, 1e-4);
    }
}

enum class Flag { None, Paused, GameOver, Cleared };
// Sets one flag and clears the other two, so raise(Flag::None) also serves to reset them all.
void raise(Flag f) {
    gameplayUI::isGamePaused = f == Flag::Paused;
    carscript::isGameOver = f == Flag::GameOver;
    carscript::isLevelCleared = f == Flag::Cleared;
}

using Actors = LevelScene;

TEST_F(Actors, TrafficCarDrivesAtThePlayerUntilTheRunStops) {
    struct Row {
        Flag flag;
        float moved;
    } rows[] = {{Flag::None, 0.6f}, {Flag::Paused, 0}, {Flag::GameOver, 0}, {Flag::Cleared, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.flag));
        Entity* car = Engine::get().create("traffic");
        car->transform().setPosition({2.5f, 0, -400});
        car->transform().setRotation(Quat::euler(0, 180, 0));
        auto* t = car->addComponent<TrafficCar>();
        step();  // start, and a first step of 30 units/s x 0.02 s
        EXPECT_FLOAT_EQ(t->fSpeedVehicle, 30);
        // Raised after the first step, so the car has already started and is seen to halt from a
        // running state.
        raise(r.flag);
        const Vec3 before = car->transform().position();
        step(5);
        const Vec3 after = car->transform().position();
        // Five steps of 0.6 make 3 units, or 0 while any of the three flags is up.
        EXPECT_NEAR(after.z - before.z, 5 * r.moved, 1e-3) << "toward +z, at the player";
        EXPECT_NEAR(after.x, 2.5f, 1e-4);
        raise(Flag::None);
        Engine::get().destroy(car);
        // One more step after the destroy, so this row's entity is gone before the next one is
        // created.
        step();
    }
}

TEST_F(Actors, AirplaneFliesItsCourseAndRetires) {
    carscript::carInitialSpeed = 100;  // 2 units a step, +1 per step head-on and overtaking
    setCameraZ(-1000);
    struct Row {
        // The direction decides both the motion and the limit. With the camera at -1000, "front"
        // retires at -999 and "back" at -1501, which is 501 ahead. The crossing planes retire only
        // on the far side: "left" at x = -16 but not at 24, where it is still coming in. An empty
        // direction stays put.
        const char* dir;
        Vec3 start;
        float yaw;
        Vec3 after;
        bool retired;
    } rows[] = {
        {"front", {3, 10, -1800}, 0, {3, 10, -1797}, false},
        {"front", {3, 10, -1002}, 0, {3, 10, -999}, true},  // passed behind the camera
        {"back", {0, 10, -1400}, 180, {0, 10, -1403}, false},
        {"back", {0, 10, -1498}, 180, {0, 10, -1501}, true},  // more than 500 ahead
        {"left", {26, 8.66f, -1050}, -90, {24, 8.66f, -1050}, false},
        {"left", {-14, 8.66f, -1050}, -90, {-16, 8.66f, -1050}, true},
        {"right", {-26, 8.66f, -1050}, 90, {-24, 8.66f, -1050}, false},
        {"right", {14, 8.66f, -1050}, 90, {16, 8.66f, -1050}, true},
        {"", {0, 10, -1100}, 0, {0, 10, -1100}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.dir) + (r.retired ? " retires" : " flies"));
        Entity* plane = Engine::get().create("airplane");
        Entity* prop = Engine::get().create("prop", plane);
        plane->addComponent<airplane>();
        plane->transform().setPosition(r.start);
        // All but the planes with yaw 0 are banked by 27 degrees, and the expected height never
        // changes, so the bank must not bend the path.
        plane->transform().setRotation(Quat::euler(0, r.yaw, r.yaw == 0 ? 0 : -27));
        createtrack::planePosition = r.dir;
        gameplayUI::isGamePaused = true;  // flies on while paused and after the run
        carscript::isGameOver = true;
        step();
        const Vec3 p = plane->transform().position();
        EXPECT_NEAR(p.x, r.after.x, 1e-3);
        EXPECT_NEAR(p.y, r.after.y, 1e-3);
        EXPECT_NEAR(p.z, r.after.z, 1e-3);
        // Retiring deactivates the plane instead of destroying it, which is why its position can
        // still be read above.
        EXPECT_EQ(plane->activeSelf(), !r.retired);
        EXPECT_EQ(prop->activeSelf(), !r.retired);
        raise(Flag::None);
        Engine::get().destroy(plane);
        step();
    }
}

TEST_F(Actors, RemoverRetiresByTagOnceBehindTheCamera) {
    setCameraZ(-100);
    // The limit is 60 units past the camera: with the camera at -100, z = -40 retires and -40.1
    // does not. The tag decides how: cars on the track are deactivated and lower the traffic
    // count, envobjects are only deactivated, collectibles and time power-ups are destroyed.
    struct Row {
        const char* tag;
        float z;
        bool active, destroyed;
        int traffic;
    } rows[] = {
        {"carontrack_left", -40.1f, true, false, 5},
        {"carontrack_left", -40, false, false, 4},
        {"carontrack_right", 0, false, false, 4},
        {"envobjects", -40, false, false, 5},
        {"collect_100", -40, false, true, 5},
        {"timepower", -40.1f, true, false, 5},
        {"timepower", 30, false, true, 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.tag) + " at " + std::to_string(r.z));
        createtrack::totalTrafficVehicles = 5;
        Entity* e = Engine::get().create("thing");
        Entity* child = Engine::get().create("part", e);
        e->tag = r.tag;
        e->transform().setPosition({1, 0, r.z});
        e->addComponent<removeobjects>();
        // The reference becomes empty when the entity is destroyed, so the outcome can be tested
        // without touching a dangling pointer.
        engine::Ref<Entity> ref = e;
        // Were retirement repeated on each step, the count would drop from 5 to 1 instead of 4.
        step(4);  // retired once, however many steps follow
        ASSERT_EQ(!ref, r.destroyed);
        if (ref) {
            EXPECT_EQ(e->activeSelf(), r.active);
            EXPECT_EQ(child->activeSelf(), r.active) << "descendants go with it";
            Engine::get().destroy(e);
        }
        EXPECT_EQ(createtrack::totalTrafficVehicles, r.traffic);
        step();
    }
}

TEST_F(Actors, WheelsAndSpinnersTurnBySpeed) {
    carscript::carInitialSpeed = 10;  // 20 degrees a step
    struct Row {
        bool wheel;
        const char* side;
        Flag flag;
        Vec3 turn;  // euler degrees after one step
    } rows[] = {
        {true, "forward", Flag::None, {0, 0, 20}},
        {true, "right", Flag::None, {-20, 0, 0}},
        {true, "plane", Flag::None, {0, 0, 50}},
        {true, "sideways", Flag::None, {0, 0, 0}},
        {true, "forward", Flag::Paused, {0, 0, 0}},
        {true, "plane", Flag::GameOver, {0, 0, 0}},
        {true, "forward", Flag::Cleared, {0, 0, 20}},  // rolls on past the finish
        {false, "forward", Flag::None, {0, 0, 20}},
        {false, "other", Flag::None, {20, 0, 0}},
        {false, "forward", Flag::Paused, {0, 0, 20}},  // spinners never stop
        {false, "other", Flag::GameOver, {20, 0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.wheel ? "wheel " : "spinner ") + r.side + " flag " +
                     std::to_string(static_cast<int>(r.flag)));
        Entity* e = Engine::get().create("wheel");
        e->transform().setRotation(Quat::euler(0, 30, 0));  // turns about its own axes, not the world's
        if (r.wheel)
            e->addComponent<rotatewheel>()->rotationSide = r.side;
        else
            e->addComponent<rotateobject>()->rotatingSide = r.side;
        raise(r.flag);
        step();
        // The turn stands on the right of the product, so it applies in the entity's own axes
        // after the 30 degree yaw; on the left it would turn about the world's.
        expectSameRotation(e->transform().rotation(), Quat::euler(0, 30, 0) * Quat::euler(r.turn));
        raise(Flag::None);
        Engine::get().destroy(e);
        step();
    }
}

// A scene with one storm light and its thunder. The sound hangs under "scenesounds", and the light
// and its flicker sit on the same entity.
class Lightning : public LevelScene {
protected:
    void SetUp() override {
        // The level scene has to exist before entities are added to it.
        LevelScene::SetUp();
        Entity* sounds = Engine::get().create("scenesounds");
        thunder = Engine::get().create("snd_thunder", sounds)->addComponent<engine::AudioSource>();
        thunder->clip = std::make_shared<engine::AudioClip>(engine::AudioClip{"t", 100, 1, std::vector<float>(20, 0.f)});
        Entity* e = Engine::get().create("storm light");
        light = e->addComponent<engine::Light>();
        flicker = e->addComponent<lightflicker>();
    }
    engine::AudioSource* thunder = nullptr;
    engine::Light* light = nullptr;
    lightflicker* flicker = nullptr;
};

// The strike falls between 19.9 and 20.1 s. The 40 steps that follow cover 0.8 s, each with the
// intensity held within 0.5 to 5, and by 21.1 s it is over.
TEST_F(Lightning, StrikesOnScheduleAndSettles) {
    runSeconds(19.9);
    EXPECT_FALSE(flicker->doFlicker);
    EXPECT_FLOAT_EQ(light->intensity, 1);
    runSeconds(0.2);
    EXPECT_TRUE(flicker->doFlicker);
    EXPECT_TRUE(thunder->isPlaying());
    EXPECT_NE(light->intensity, 1);
    for (int i = 0; i < 40; ++i) {
        step();
        EXPECT_GE(light->intensity, 0.5f);
        EXPECT_LE(light->intensity, 5);
    }
    runSeconds(0.2);
    EXPECT_FALSE(flicker->doFlicker);
    // The light settles at 1.11, not at the 1 it had before the first strike.
    EXPECT_FLOAT_EQ(light->intensity, 1.11f);
}

TEST_F(Lightning, IntensityChasesItsTargetSmoothly) {
    step();
    flicker->min = flicker->max = 3;  // a fixed target shows the smoothing alone
    // Each update covers dt x smoothTime of the distance to the target 3, capped at the whole of
    // it. With 0.02 x 10 = 0.2, intensity 1 gains 0.2 x 2 and becomes 1.4, then 0.2 x 1.6 more
    // makes 1.72. With 0.2 x 10 = 2 the cap applies and it lands on 3.
    struct Row {
        float dt, smoothTime, from, to;
    } rows[] = {
        {0.02f, 10, 1, 1.4f},   // 20% of the way
        {0.02f, 10, 1.4f, 1.72f},
        {0.05f, 10, 1, 2.0f},   // half way
        {0.2f, 10, 1, 3},       // clamped: all the way, never past
        {0.02f, 0, 1, 1},       // no smoothing rate: stays
    };
    flicker->doFlicker = true;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.dt);
        flicker->smoothTime = r.smoothTime;
        light->intensity = r.from;
        // update() is called directly and not through step(), so that each row can use a frame
        // time of its own.
        engine::Time::deltaTime = r.dt;
        flicker->update();
        EXPECT_NEAR(light->intensity, r.to, 1e-5);
    }
}

TEST_F(Lightning, StrikeDueWhilePausedIsSkippedNotDelayed) {
    runSeconds(19.9);
    gameplayUI::isGamePaused = true;
    // Carries the clock past 20 s while paused. The schedule keeps running, so this strike is lost
    // and nothing happens by 25.1 s; the next is due at 40 s.
    runSeconds(0.2);
    gameplayUI::isGamePaused = false;
    runSeconds(5);
    EXPECT_FALSE(flicker->doFlicker);
    EXPECT_FALSE(thunder->isPlaying());
    runSeconds(15);  // 40.1 s: the next one on the beat
    EXPECT_TRUE(flicker->doFlicker);
}

TEST_F(Actors, FpsCounterAveragesInstantRatesPerInterval) {
    Entity* e = Engine::get().create("fps");
    auto* label = e->addComponent<engine::TextLabel>();
    auto* fps = e->addComponent<FPSCounter>();
    double now = 10;
    // The counter measures by the real clock and not by the game's step, so the clock is moved by
    // hand before each step.
    auto frameAfter = [&](double realDt) {
        now += realDt;
        engine::Time::realtimeSinceStartup = now;
        step();
    };
    engine::Time::realtimeSinceStartup = now;
    step();  // start() samples the clock
    // 15 is the value reported until the first interval has ended.
    EXPECT_FLOAT_EQ(fps->GetFPS(), 15);
    frameAfter(0.5);
    frameAfter(0.0);  // a frame the clock did not see pass: no rate, no infinity
    frameAfter(0.25);
    EXPECT_FLOAT_EQ(fps->GetFPS(), 15) << "interval not over yet";
    frameAfter(0.25);
    // Rates of 1/0.5 = 2 and twice 1/0.25 = 4 average 3.33. The frame of zero length adds neither
    // a rate nor a count; three frames over one second would have given 3.
    EXPECT_NEAR(fps->GetFPS(), (2 + 4 + 4) / 3.0, 1e-4) << "mean of rates, not frames over time";
    EXPECT_EQ(label->text(), "FPS=3.33");
    EXPECT_FALSE(fps->HasFPS());
    // Ten frames of 0.1 s fill one interval of a second.
    for (int i = 0; i < 10; ++i) frameAfter(0.1);
    EXPECT_NEAR(fps->GetFPS(), 10, 1e-3);
    EXPECT_EQ(label->text(), "FPS=10.00");
    // HasFPS() turns true only once a third interval is complete.
    EXPECT_FALSE(fps->HasFPS()) << "two intervals";
    for (int i = 0; i < 10; ++i) frameAfter(0.1);
    EXPECT_TRUE(fps->HasFPS()) << "three intervals";
    // Below the screen's own pixels, or on Auto, the world's render scale is shown beside the rate.
    engine::RenderScale::setFixed(0.5f);
    for (int i = 0; i < 10; ++i) frameAfter(0.1);
    EXPECT_EQ(label->text(), "FPS=10.00 x0.5");
    engine::RenderScale::setAuto();
    for (int i = 0; i < 10; ++i) frameAfter(0.1);
    // On Auto the scale is shown even at 1.0, where a fixed scale of 1 adds nothing to the label.
    EXPECT_EQ(label->text(), "FPS=10.00 x1.0 auto");
}

}  // namespace
