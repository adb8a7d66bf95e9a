/*
 * Runs the car component in a small scene built in memory and checks speed, steering, countdown,
 * blinking and run state frame by frame. Two tests call static rules directly; the others use the
 * fixture, whose build() stores the level, car and theme choices in static fields, registers
 * prefabs, creates the objects found by name and lets a spawner make the car. A test then sets
 * input or public fields, advances the engine and reads the result. Engine and static fields are
 * shared between tests, so the fixture resets them before and after, and build() must come before
 * any use of car or cam.
 */
#include "game/level/carscript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/setup.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/screen.h"
#include "engine/core/trace.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "game/level/Smoothfollow.h"
#include "game/level/addcar.h"
#include "game/level/gameplayUI.h"
#include "game/screens/carselection.h"
#include "game/screens/levelselection.h"

namespace {

using engine::Engine;
using engine::Entity;
using engine::Vec3;

// Fifty frames make one second, so frames(200) is 4 s of game time.
constexpr double kDt = 1.0 / 50;  // one physics step per frame

// The smallest driving scene the car needs: camera with its follow, labels, sounds, the car,
// finish-line and time-power prefabs, and the spawner.
class CarScene : public ::testing::Test {
protected:
    // The engine and the game's static fields outlive a single test, hence the reset on both
    // sides. The fixed seed makes random draws repeat from run to run.
    void SetUp() override {
        app::resetAll();
        engine::log::setEcho(false);
        engine::Random::seed(7);
    }
    void TearDown() override { app::resetAll(); }

    // The order matters: the choices and prefabs have to be in place before the spawner at the
    // end, which creates the car from them.
    void build(const std::string& level, const std::string& carKey, const std::string& env) {
        levelselection::selectedLevel = level;
        carselection::selectedCar = carKey;
        carselection::selectedEnv = env;
        Engine& eng = Engine::get();
        eng.addSystem(&engine::AudioMixer::get());
        eng.registerPrefab("prefabs/playercars/" + carKey, [] {
            Entity* e = Engine::get().create("model");
            // Body and wheel carry one renderer each. The tests rely on that pair: one expects two
            // entries in carRenderers, and the blink test reads entries 0 and 1.
            Entity* body = Engine::get().create("body", e);
            body->addComponent<engine::MeshRenderer>(nullptr, std::make_shared<engine::Material>());
            Entity* wheel = Engine::get().create("wheel", body);
            wheel->addComponent<engine::MeshRenderer>(nullptr, std::make_shared<engine::Material>());
            e->addComponent<carscript>();
            return e;
        });
        eng.registerPrefab("prefabs/finishline", [] {
            Entity* e = Engine::get().create("fl");
            e->tag = "finishline";
            e->transform().setLocalScale({14, 0.1f, 6});
            return e;
        });
        eng.registerPrefab("prefabs/collectibles/collectibles_timepower", [] {
            Entity* e = Engine::get().create("tp");
            e->tag = "timepower";
            return e;
        });
        cam = eng.create("Main Camera");
        cam->tag = "MainCamera";
        cam->addComponent<engine::Camera>();
        // The car spawns at z 172 and drives toward -z, so the camera starts 22 ahead of it,
        // pitched 25 degrees. The countdown test expects it to end 20 behind the car at pitch 10,
        // with y still 4.
        cam->transform().setPosition({0, 4, 150});
        cam->transform().setEulerAngles({25, 0, 0});
        // Following starts switched off, and the button below starts inactive, so that the
        // countdown test can tell that the run itself turned them on.
        cam->addComponent<Smoothfollow>()->setEnabled(false);
        Entity* cd = eng.create("countdown");
        cd->addComponent<engine::TextLabel>();
        Entity* ui = eng.create("gameplayUI");
        Entity* disp = eng.create("disp", ui);
        for (const char* n : {"time", "speed", "points"}) eng.create(n, disp)->addComponent<engine::TextLabel>();
        eng.create("PauseButton1", ui)->setActive(false);
        auto clip = std::make_shared<engine::AudioClip>();
        clip->samples.assign(4800, 0.0f);
        Entity* sounds = eng.create("scenesounds");
        for (const char* n : {"snd_carrun", "snd_collect", "snd_btnclick", "snd_bg1", "snd_bg2", "snd_bg3", "snd_bg4",
                              "snd_carcrash", "snd_levelcleared", "snd_vroom", "snd_gameover", "snd_timeout",
                              "snd_three", "snd_two", "snd_one", "snd_go"}) {
            auto* s = eng.create(n, sounds)->addComponent<engine::AudioSource>();
            s->clip = clip;
            // A looping source does not run out by itself, so a test that looks once per frame
            // still sees a sound that began between two looks.
            s->loop = true;
        }
        eng.create("Snow");
        eng.create("Rain");
        // Adding this component has to leave a finished car behind, because the next line looks it
        // up without running a frame. That is why the spawner comes after the camera, labels,
        // sounds and weather objects.
        eng.create("spawner")->addComponent<addcar>();
        carEntity = eng.find("playercar");
        ASSERT_NE(carEntity, nullptr);
        car = carEntity->getComponent<carscript>();
    }
    static void frames(int n, double dt = kDt) {
        for (int i = 0; i < n; ++i) Engine::get().frame(dt);
    }
    // Runs until the countdown is over (the car drives from here on).
    void untilDriving() {
        // The cap of 1000 frames is 20 s, so a countdown that never ends fails the check below
        // instead of hanging. A failed ASSERT leaves only this helper; the calling test carries
        // on.
        for (int i = 0; i < 1000 && car->isCountDown; ++i) frames(1);
        ASSERT_FALSE(car->isCountDown);
    }
    Vec3 carPos() const { return carEntity->transform().position(); }
    // The car held still, upright, at x and with speed s, driving.
    void place(float x) {
        // Only x changes. Height, distance down the road, heading and speed stay as the run left
        // them.
        Vec3 p = carPos();
        carEntity->transform().setPosition({x, p.y, p.z});
    }

    Entity* cam = nullptr;
    Entity* carEntity = nullptr;
    carscript* car = nullptr;
};

// The booster is added up to the top speed and no further: 99.9 + 0.26 would be 100.16 and gives
// 100. A speed already above the top, such as 150, is neither raised nor pulled down.
TEST(CarRules, SpeedRampNeverOvershoots) {
    struct Row {
        float speed, booster, top, expected;
    } rows[] = {
        {99.9f, 0.26f, 100, 100}, {100, 0.26f, 100, 100}, {20, 0.26f, 100, 20.26f}, {150, 0.4f, 100, 150},
    };
    for (const auto& r : rows) EXPECT_FLOAT_EQ(carscript::rampSpeed(r.speed, r.booster, r.top), r.expected) << r.speed;
}

// Steering uses the sideways share of the acceleration, not its raw x. For {0.05, -1, 0} the
// length is about 1.00125, the share about 0.0499, and the car goes straight. For {0.2, -0.98, 0}
// the share is about 0.2, which times 25 gives a yaw of about 5 degrees.
TEST(CarRules, TiltSteersOnlyBetweenFiveAndSixtyPercent) {
    const float turn = 25;  // handling 1.25
    struct Row {
        Vec3 accel;
        float yaw;
        const char* label;
    } rows[] = {
        {{0.05f, 0, 0}, 25, "length-normalised: all sideways is 100 %, cut off"},
        {{0.05f, -1, 0}, 0, "just under 5 % after normalising"},
        {{0, -1, 0}, 0, "no sideways component"},
        {{0, 0, 0}, 0, "zero vector"},
        {{0.2f, -0.98f, 0}, 0.2f / std::sqrt(0.04f + 0.9604f) * turn, "20 %"},
        {{-0.3f, 0, -0.954f}, -0.3f / std::sqrt(0.09f + 0.954f * 0.954f) * turn, "negative steers the other way"},
    };
    // Replaces the 25 in the table: a purely sideways vector normalises to 1, which lies beyond
    // the 60 % limit, so no yaw is expected.
    rows[0].yaw = 0;
    // The tilt is kept in whole thousandths: within half of one of the exact value.
    const float step = 0.5f / engine::InputState::kTiltSteps * turn + 1e-4f;
    for (const auto& r : rows) EXPECT_NEAR(carscript::yawForTilt(r.accel, turn), r.yaw, step) << r.label;

    // The thresholds on the normalised tilt itself.
    struct Edge {
        float tiltX;
        // The lower limit belongs to the steering range and the upper one does not: 0.05 steers,
        // 0.6 does not, and the same holds for negative tilt.
        bool steers;
    } edges[] = {{0.05f, true}, {0.049f, false}, {0.6f, false}, {0.599f, true},
                 {-0.05f, true}, {-0.049f, false}, {-0.6f, false}, {-0.599f, true}};
    for (const auto& e : edges) {
        // Choosing y this way gives the vector a length of 1, so tiltX is already the share that
        // the thresholds apply to. The next line still divides by the length to take out float
        // rounding.
        const Vec3 a{e.tiltX, std::sqrt(1 - e.tiltX * e.tiltX), 0};
        const float tx = a.x / a.length();
        EXPECT_NEAR(carscript::yawForTilt(a, turn), e.steers ? tx * turn : 0.0f, 1e-4f) << e.tiltX;
    }
}

// The values checked before frames(1) must be there as soon as the car is spawned. Those after it
// are read once the first frame has run.
TEST_F(CarScene, SetUpComesFromTheTableAndTheTheme) {
    build("level4", "playercar03", "snow");
    EXPECT_FLOAT_EQ(car->LevelTime, 59);
    EXPECT_FLOAT_EQ(car->LevelDistance, -6000);
    EXPECT_FLOAT_EQ(car->carTurnAngle, 28);
    EXPECT_FLOAT_EQ(carscript::carMaxSpeed, 125);
    EXPECT_EQ(carPos(), (Vec3{0, 0, 172}));
    Entity* fl = Engine::get().find("finishline");
    ASSERT_NE(fl, nullptr);
    EXPECT_EQ(fl->transform().position(), (Vec3{0, 0.5f, -6000}));
    // Snow overrides the 14 that the prefab sets for the finish line's width.
    EXPECT_EQ(fl->transform().localScale(), (Vec3{16.3f, 0.1f, 6}));
    frames(1);
    EXPECT_FLOAT_EQ(car->speedBooster, 0.28f);
    EXPECT_FLOAT_EQ(car->roadBoundary, 5.6f);
    EXPECT_FLOAT_EQ(carscript::carInitialSpeed, 20);
    EXPECT_EQ(car->goSnow.get(), Engine::get().find("Snow"));
    EXPECT_EQ(car->carRenderers.size(), 2u);
    EXPECT_EQ(engine::Screen::sleepTimeout, -1);
    int timePowers = 0;
    for (auto& e : Engine::get().entities())
        if (e->tag == "timepower") {
            ++timePowers;
            // -4500 is three quarters of the level distance of -6000, counted from zero.
            EXPECT_FLOAT_EQ(e->transform().position().z, -4500);
            EXPECT_LE(std::fabs(e->transform().position().x), 4.5f);
        }
    EXPECT_EQ(timePowers, 1);
}

TEST_F(CarScene, ThemesSetEdgesFinishLineScaleAndWeather) {
    struct Row {
        const char* env;
        const char* level;
        float edge;
        Vec3 finishScale;
        const char* weather;
    } rows[] = {
        {"bridge", "level3", 3.5f, {12.25f, 0.1f, 6}, nullptr}, {"city", "level1", 7.6f, {14, 0.1f, 6}, nullptr},
        {"dry", "level6", 4.5f, {11, 0.1f, 6}, nullptr},        {"jungle", "level2", 6.5f, {14, 0.1f, 6}, "Rain"},
        {"moon", "level1", 7.6f, {14, 0.1f, 6}, nullptr},
    };
    // Objects are looked up by name in one shared engine, so a scene left from the previous row
    // could answer the find. Each theme therefore gets a reset and a new build.
    for (const auto& r : rows) {
        app::resetAll();
        engine::log::setEcho(false);
        build(r.level, "playercar00", r.env);
        frames(1);
        EXPECT_FLOAT_EQ(car->roadBoundary, r.edge) << r.env;
        EXPECT_EQ(Engine::get().find("finishline")->transform().localScale(), r.finishScale) << r.env;
        // goSnow holds whichever weather object the theme uses: Rain for the jungle, and null for
        // themes without weather.
        EXPECT_EQ(car->goSnow.get(), r.weather ? Engine::get().find(r.weather) : nullptr) << r.env;
    }
}

TEST_F(CarScene, CountdownThenSwoopThenDrive) {
    build("level1", "playercar00", "city");
    engine::trace::detail::gEnabled = false;
    auto* label = Engine::get().find("countdown")->getComponent<engine::TextLabel>();
    std::map<std::string, double> textAt;
    std::map<std::string, double> soundAt;
    std::vector<std::string> names = {"snd_three", "snd_two", "snd_one", "snd_go", "snd_vroom"};
    // The countdown object is destroyed while this loop still runs. The Ref then tests false,
    // where the plain pointer would dangle, so it is checked before each read of the text.
    engine::Ref<engine::TextLabel> labelRef = label;
    double startedAt = -1;
    // Driving is expected from 5.3 s, so 7 s leaves about 1.7 s in which the speed rises and the
    // camera follows.
    while (engine::Time::time < 7) {
        frames(1);
        const double t = engine::Time::time;
        // Only the first sighting is stored; later frames with the same text leave the time alone.
        if (labelRef && !textAt.count(labelRef->text())) textAt[labelRef->text()] = t;
        for (auto& n : names) {
            auto* s = Engine::get().find("scenesounds/" + n)->getComponent<engine::AudioSource>();
            if (s->isPlaying() && !soundAt.count(n)) soundAt[n] = t;
        }
        if (startedAt < 0 && !car->isCountDown) startedAt = t;
        if (car->isCountDown) {
            EXPECT_EQ(carPos(), (Vec3{0, 0, 172})) << t;
        }
    }
    // Times are of the frame in which each change was first seen.
    const double f = kDt + 1e-6;
    EXPECT_NEAR(textAt["Get Ready"], kDt, f);
    // A text that never appeared reads as 0 from the map, which is far outside the tolerance for
    // this time and the later ones.
    EXPECT_NEAR(textAt["3"], 1, f);
    EXPECT_NEAR(textAt["2"], 2, f);
    EXPECT_NEAR(textAt["1"], 3, f);
    EXPECT_NEAR(textAt["GO"], 4, f);
    EXPECT_NEAR(soundAt["snd_three"], 1, f);
    EXPECT_NEAR(soundAt["snd_go"], 4, f);
    EXPECT_NEAR(soundAt["snd_vroom"], 4.3, f);
    EXPECT_FALSE(labelRef);  // the countdown object is gone
    EXPECT_NEAR(startedAt, 5.3, 2 * f);
    EXPECT_TRUE(Engine::get().find("gameplayUI/PauseButton1")->activeSelf());
    EXPECT_TRUE(cam->getComponent<Smoothfollow>()->enabled());
    EXPECT_NEAR(cam->transform().eulerAngles().x, 10, 1e-3);
    EXPECT_FLOAT_EQ(cam->transform().position().y, 4);
    // Following: exactly 20 behind, and the car has gone toward -z.
    EXPECT_LT(carPos().z, 172);
    EXPECT_FLOAT_EQ(cam->transform().position().z, carPos().z + 20);
    EXPECT_GT(carscript::carInitialSpeed, 20);
    // Which of the four background tracks plays is left open; the test wants exactly one.
    int bgPlaying = 0;
    for (int i = 1; i <= 4; ++i)
        bgPlaying += Engine::get().find("scenesounds/snd_bg" + std::to_string(i))->getComponent<engine::AudioSource>()->isPlaying();
    EXPECT_EQ(bgPlaying, 1);
}

TEST_F(CarScene, CountdownIgnoresTilt) {
    build("level1", "playercar00", "city");
    engine::Input::state().setAcceleration({0.3f, -0.95f, 0});
    // 200 frames are 4 s, still inside the countdown. The tilt share is about 0.3, which would
    // steer if the car were driving.
    frames(200);
    EXPECT_TRUE(car->isCountDown);
    EXPECT_EQ(carPos(), (Vec3{0, 0, 172}));
    EXPECT_NEAR(carEntity->transform().eulerAngles().y, 0, 1e-4);
}

TEST_F(CarScene, ConstantTiltDriftsToTheRightEdgeAndHoldsThere) {
    build("level4", "playercar03", "snow");
    untilDriving();
    engine::Input::state().setAcceleration({0.2f, -0.98f, 0});
    frames(50);
    // The car travels along its own -z, so a positive yaw carries it toward negative x.
    EXPECT_LT(carPos().x, 0);
    EXPECT_GT(carEntity->transform().eulerAngles().y, 0);
    // At 0.28 a step, the climb from 20 to 125 takes 375 steps, so 450 frames are enough to reach
    // top speed.
    frames(400);
    EXPECT_GE(carPos().x, -5.6f - 0.1f);  // at most one step past the edge before the clamp
    EXPECT_LE(carPos().x, -5.5f);
    EXPECT_FLOAT_EQ(carscript::carInitialSpeed, 125);
    // The weather travels with the car, straight down the road by the same steps.
    const float carGone = 172 - carPos().z;
    const float snowGone = -Engine::get().find("Snow")->transform().position().z;
    // The two distances are measured from different starts, 172 for the car and 0 for the snow.
    // The car covers slightly less z because it drives at an angle: 0.2 of 28 degrees is 5.6,
    // whose cosine is about 0.995, so the snow leads by less than 1 %.
    EXPECT_GE(snowGone, carGone);
    EXPECT_LE(snowGone, carGone * 1.01f);
}

TEST_F(CarScene, PastTheEdgeTheCarIsPutBackAndSteersLess) {
    build("level3", "playercar00", "bridge");
    untilDriving();
    engine::Input::state().setAcceleration({-0.3f, -0.95f, 0});
    // 3.9 is beyond the bridge edge of 3.5, and the negative tilt pushes further outward. One
    // frame must bring the car back and cut the steering angle to 10; one frame back in the middle
    // restores the car's own angle.
    place(3.9f);
    frames(1);  // update runs after the physics step, so the clamp of this frame wins
    EXPECT_FLOAT_EQ(car->turnAngle, 10);
    EXPECT_LE(carPos().x, 3.5f);
    place(0);
    frames(1);
    EXPECT_FLOAT_EQ(car->turnAngle, car->carTurnAngle);
}

TEST_F(CarScene, ArrowKeysJumpTheCarAndTheEdgeComesFirst) {
    build("level3", "playercar00", "bridge");
    untilDriving();
    engine::Input::state().setKey(engine::Key::Left, true);
    frames(1);
    EXPECT_FLOAT_EQ(carPos().x, 4);
    frames(1);
    // The key sets x to 4 rather than adding 4, and it acts after the clamp. With the order
    // swapped the frame would end at 3.5.
    EXPECT_FLOAT_EQ(carPos().x, 4);  // clamped to 3.5 first, then the key again
    EXPECT_FLOAT_EQ(car->turnAngle, 10);
    engine::Input::state().setKey(engine::Key::Left, false);
    engine::Input::state().setKey(engine::Key::Right, true);
    frames(1);
    EXPECT_FLOAT_EQ(carPos().x, -4);
}

TEST_F(CarScene, BlinkHidesTheCarForAnEighthOfEveryHalfSecond) {
    build("level1", "playercar00", "city");
    untilDriving();
    car->isBlinking = true;
    // 1/32 is exact in binary, so the summed blink time hits 0.125 and 0.5 without rounding. With
    // kDt a frame could fall on the wrong side of a limit.
    const double dt = 1.0 / 32;  // 0.125 s is four frames
    std::vector<int> shown;
    for (int i = 0; i < 64; ++i) {
        frames(1, dt);
        shown.push_back(car->carRenderers[0]->enabled() && car->carRenderers[1]->enabled());
    }
    // Frame i ends with blink time (i + 1) / 32; hidden while the phase is below 0.125.
    for (int i = 0; i < 63; ++i) {
        const double phase = std::fmod((i + 1) / 32.0, 0.5);
        EXPECT_EQ(shown[static_cast<size_t>(i)], phase >= 0.125 ? 1 : 0) << i;
    }
    EXPECT_FALSE(car->isBlinking);  // 2 s done
    EXPECT_EQ(shown.back(), 1);
    EXPECT_FLOAT_EQ(car->BlinkingStartTime, 0);
}

TEST_F(CarScene, RunStateStopsTheRightSteps) {
    build("level1", "playercar00", "city");
    untilDriving();
    engine::Input::state().setAcceleration({0.3f, -0.95f, 0});
    frames(10);
    const float speed = carscript::carInitialSpeed;

    gameplayUI::isGamePaused = true;
    Vec3 p = carPos();
    frames(20);
    EXPECT_EQ(carPos(), p);
    EXPECT_FLOAT_EQ(carscript::carInitialSpeed, speed);
    gameplayUI::isGamePaused = false;

    // Level cleared: rolls on with its heading and speed, no ramp, no steering, no edge.
    carscript::isLevelCleared = true;
    const float yaw = carEntity->transform().eulerAngles().y;
    const float s = carscript::carInitialSpeed;
    // The tilt is reversed so that any steering still at work would change the yaw taken above.
    engine::Input::state().setAcceleration({-0.3f, -0.95f, 0});
    p = carPos();
    frames(300);
    EXPECT_FLOAT_EQ(carscript::carInitialSpeed, s);
    EXPECT_FLOAT_EQ(carEntity->transform().eulerAngles().y, yaw);
    EXPECT_LT(carPos().z, p.z);
    EXPECT_LT(carPos().x, -7.6f);  // drifted past the edge

    // Level cleared is still set here, so this also shows that game over wins over it and stops
    // the car.
    carscript::isGameOver = true;
    p = carPos();
    frames(20);
    EXPECT_EQ(carPos(), p);
}

TEST_F(CarScene, ShakeMovesOnlyTheCameraXAndStopsAfterASecond) {
    build("level1", "playercar00", "city");
    untilDriving();
    car->StartCameraShaking();
    // Both start outside the allowed range of 0.2 either way, so the first sample replaces them.
    float minX = 1, maxX = -1;
    for (int i = 0; i < 40; ++i) {
        frames(1);
        const float x = cam->transform().position().x;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
    }
    EXPECT_GE(minX, -0.2f);
    EXPECT_LE(maxX, 0.2f);
    EXPECT_GT(maxX - minX, 0.05f);
    EXPECT_FLOAT_EQ(cam->transform().position().y, 4);
    // The 40 frames above are 0.8 s, inside the shake; 15 more make 1.1 s, just past its end.
    frames(15);
    EXPECT_FALSE(car->isCameraShaking);
    const float x = cam->transform().position().x;
    frames(10);
    EXPECT_FLOAT_EQ(cam->transform().position().x, x);  // stays at its last shake
}

TEST_F(CarScene, StateRecordCarriesTheRun) {
    build("level1", "playercar00", "city");
    untilDriving();
    frames(10);
    nlohmann::json j = engine::trace::stateRecord("city");
    // Presence is checked first because reading a missing key with [] on a non-const json object
    // would insert a null.
    for (const char* k : {"countdown", "gameOver", "levelCleared", "paused", "speed", "maxSpeed", "levelTime",
                          "points", "car", "yaw", "camera", "traffic", "blinking"})
        EXPECT_TRUE(j.contains(k)) << k;
    EXPECT_EQ(j["countdown"], false);
    EXPECT_EQ(j["maxSpeed"], 100);
    EXPECT_NEAR(j["car"][2].get<double>(), carPos().z, 1e-4);
    EXPECT_NEAR(j["camera"][2].get<double>(), carPos().z + 20, 1e-3);
}

}  // namespace
