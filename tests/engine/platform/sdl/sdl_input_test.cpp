// Window-system events through the backend's real event path, offscreen.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/options.h"
#include "app/setup.h"
#include "game/level/carscript.h"
#include "tests/support/run_binary.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/core/state_hash.h"
#include "engine/core/step_clock.h"
#include "engine/input/input.h"
#include "engine/platform/sdl/sdl_platform.h"
#include "game/level/replays.h"

using namespace engine;
using Ev = SdlPlatform::TestEvent;

namespace {

class SdlInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        app::resetAll();
        log::setEcho(false);
    }
    void start(bool dev) {
        PlatformConfig cfg;
        cfg.offscreen = true;
        cfg.width = 320;
        cfg.height = 200;
        cfg.dev = dev;
        std::string error;
        ASSERT_TRUE(platform_.init(cfg, error)) << "offscreen GL is required: " << error;
    }
    void TearDown() override {
        platform_.shutdown();
        app::resetAll();
    }
    InputState& poll() {
        InputState& in = Input::state();
        in.beginFrame();
        platform_.pollEvents();
        return in;
    }
    SdlPlatform platform_;
};

TEST_F(SdlInputTest, TheMousePlaysAFingerInNormalRunsOnly) {
    for (bool dev : {false, true}) {
        SCOPED_TRACE(dev ? "dev run" : "normal run");
        start(dev);
        platform_.pushTestEvent(Ev::MouseDown, 100, 50);
        InputState& in = poll();
        EXPECT_TRUE(in.mouseDown[0]);
        EXPECT_NEAR(in.mousePosition.x, 100.5f, 1e-3f);
        EXPECT_NEAR(in.mousePosition.y, 200 - 50.5f, 1e-3f) << "origin bottom left";
        ASSERT_EQ(in.touchCount, dev ? 0 : 1);
        if (!dev) {
            EXPECT_EQ(in.touches[0].fingerId, 1000);
            EXPECT_EQ(in.touches[0].phase, TouchPhase::Began);
            platform_.pushTestEvent(Ev::MouseMove, 120, 50);
            poll();
            EXPECT_EQ(in.touches[0].phase, TouchPhase::Moved);
            EXPECT_NEAR(in.touches[0].deltaPosition.x, 20, 1e-3f);
            platform_.pushTestEvent(Ev::MouseUp, 120, 50);
            poll();
            EXPECT_EQ(in.touches[0].phase, TouchPhase::Ended);
            EXPECT_TRUE(in.mouseUp[0]);
        }
        platform_.shutdown();
        app::resetAll();
        log::setEcho(false);
    }
}

TEST_F(SdlInputTest, FingersArriveInPixelsFromTheBottomLeft) {
    start(false);
    platform_.pushTestEvent(Ev::FingerDown, 80, 50);
    InputState& in = poll();
    ASSERT_EQ(in.touchCount, 1);
    EXPECT_EQ(in.touches[0].fingerId, 7);
    EXPECT_NEAR(in.touches[0].position.x, 80, 1e-3f);
    EXPECT_NEAR(in.touches[0].position.y, 150, 1e-3f);
    platform_.pushTestEvent(Ev::FingerUp, 80, 50);
    EXPECT_EQ(poll().touches[0].phase, TouchPhase::Ended);
}

// A screen of a fixed size (a replay watched at the size it was made at) fitted into the window:
// 1280 x 720 in 320 x 200 is a quarter, between bars 10 pixels high above and below. The mouse
// and fingers reach it through that fit; a point on a bar is off it.
TEST_F(SdlInputTest, PointersReachAFixedSizeScreenThroughItsFitInTheWindow) {
    start(false);
    Screen::fixSize(1280, 720);
    platform_.pushTestEvent(Ev::MouseDown, 160, 100);
    InputState& in = poll();
    EXPECT_NEAR(in.mousePosition.x, 160.5f * 4, 1e-2f);
    EXPECT_NEAR(in.mousePosition.y, (200 - 100.5f - 10) * 4, 1e-2f);
    ASSERT_EQ(in.touchCount, 1);
    EXPECT_NEAR(in.touches[0].position.x, 642, 1e-2f);
    platform_.pushTestEvent(Ev::MouseUp, 160, 100);
    poll();
    platform_.pushTestEvent(Ev::FingerDown, 80, 195);  // on the lower bar
    poll();
    ASSERT_EQ(in.touchCount, 1);
    EXPECT_NEAR(in.touches[0].position.x, 320, 1e-2f);
    EXPECT_LT(in.touches[0].position.y, 0) << "below the game's screen";
    platform_.pushTestEvent(Ev::FingerUp, 80, 195);
    poll();
    // Released, the window is the screen again.
    Screen::releaseSize();
    EXPECT_EQ(Screen::width, 320);
    platform_.pushTestEvent(Ev::FingerDown, 80, 50);
    poll();
    EXPECT_NEAR(in.touches[0].position.y, 150, 1e-3f);
}

TEST_F(SdlInputTest, LeavingTheWindowIsThePlayerLeavingAndClosingQuits) {
    start(false);
    struct Step {
        Ev event;
        bool focused;
    };
    const Step steps[] = {{Ev::FocusLost, false}, {Ev::FocusGained, true}, {Ev::Minimised, false}, {Ev::FocusGained, true}};
    for (const Step& s : steps) {
        platform_.pushTestEvent(s.event);
        InputState& in = poll();
        EXPECT_EQ(in.focused, s.focused);
        EXPECT_EQ(in.focusLost, !s.focused);
    }
    EXPECT_FALSE(Input::state().quit);
    platform_.pushTestEvent(Ev::Close);
    EXPECT_TRUE(poll().quit);
}

TEST_F(SdlInputTest, KeysMap) {
    start(false);
    platform_.pushTestEvent(Ev::KeyDown, 0, 0, Key::Left);
    platform_.pushTestEvent(Ev::KeyDown, 0, 0, Key::D);
    InputState& in = poll();
    EXPECT_TRUE(in.keysDown[static_cast<size_t>(Key::Left)]);
    EXPECT_TRUE(in.keysHeld[static_cast<size_t>(Key::D)]);
    platform_.pushTestEvent(Ev::StickX, -0.5f);
    EXPECT_NEAR(poll().stickX, -0.5f, 1e-3f);
    platform_.pushTestEvent(Ev::StickX, 0.1f);
    EXPECT_EQ(poll().stickX, 0) << "inside the stick's dead zone";
}

// Typing reaches the game only while it edits a field: SDL's text, Backspace as '\b', and of the
// keys only those that end the typing (an M typed into a name does not mute the game).
TEST_F(SdlInputTest, TypedTextReachesTheGameOnlyWhileAFieldIsEdited) {
    start(false);
    poll();
    platform_.pushTestText("ab");
    EXPECT_EQ(poll().typed, "") << "no field: SDL's text input is off";
    Input::textEntry = {true, "", 16};
    poll();  // turns SDL's text input on
    platform_.pushTestText("Max\bz");
    platform_.pushTestEvent(Ev::KeyDown, 0, 0, Key::M);
    InputState& in = poll();
    EXPECT_EQ(in.typed, "Max\bz");
    EXPECT_FALSE(in.keysDown[static_cast<size_t>(Key::M)]) << "a letter typed is not the game's key";
    platform_.pushTestEvent(Ev::KeyDown, 0, 0, Key::Enter);
    EXPECT_TRUE(poll().keysDown[static_cast<size_t>(Key::Enter)]);
    Input::textEntry = {};
    poll();
    platform_.pushTestText("cd");
    EXPECT_EQ(poll().typed, "") << "the field closed: off again";
}

// A level played in a window as the game's loop plays it (the frame time read, then the events,
// then the step), with keys and the stick going in through SDL's own event queue.
TEST(SdlSteeringTest, HeldDAndAAndTheStickSteerTheCarInAWindow) {
    app::resetAll();
    log::setEcho(false);
    app::RunOptions o;
    o.offscreen = true;
    o.width = 320;
    o.height = 200;
    o.mute = true;
    o.ads = o.services = "none";
    o.saveDir = testsupport::tempDir("sdl_steer");
    o.scene = "city";
    o.level = "level1";
    o.car = "playercar00";
    std::string error;
    std::unique_ptr<Platform> platform = app::createPlatform(o, error);
    ASSERT_TRUE(platform) << "offscreen GL is required: " << error;
    auto* sdl = dynamic_cast<SdlPlatform*>(platform.get());
    ASSERT_NE(sdl, nullptr);
    ASSERT_EQ(app::setupGame(o, error), 0) << error;
    Engine& eng = Engine::get();
    eng.loadScene("city");
    auto frame = [&] {
        platform->frameDelta();
        Input::state().beginFrame();
        platform->pollEvents();
        eng.performPendingLoad();
        eng.frame(StepClock::kStep);
        platform->present();
    };
    carscript* car = nullptr;
    for (int i = 0; i < 600 && !(car && !car->isCountDown); ++i) {
        frame();
        car = eng.findObjectOfType<carscript>();
    }
    ASSERT_TRUE(car && !car->isCountDown) << "the countdown ends";
    auto x = [&] { return car->transform().position().x; };
    auto hold = [&](float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) frame();
    };
    struct Row {
        Ev down, up;
        float stick;
        float sign;  // the way x goes: positive x is the driver's left
        const char* label;
    } rows[] = {
        {Ev::KeyDown, Ev::KeyUp, 0, -1, "D steers right"},
        {Ev::KeyDown, Ev::KeyUp, 0, 1, "A steers left"},
        {Ev::StickX, Ev::StickX, 1, -1, "the stick pushed right steers right"},
        {Ev::StickX, Ev::StickX, -1, 1, "pushed left, left"},
    };
    const Key keys[] = {Key::D, Key::A};
    for (int r = 0; r < 4; ++r) {
        const Row& row = rows[r];
        const float before = x();
        if (row.down == Ev::KeyDown)
            sdl->pushTestEvent(Ev::KeyDown, 0, 0, keys[r]);
        else
            sdl->pushTestEvent(Ev::StickX, row.stick);
        hold(0.6f);
        EXPECT_GT((x() - before) * row.sign, 1.0f) << row.label << ": from " << before << " to " << x();
        if (row.up == Ev::KeyUp)
            sdl->pushTestEvent(Ev::KeyUp, 0, 0, keys[r]);
        else
            sdl->pushTestEvent(Ev::StickX, 0);
        hold(0.5f);  // back to straight before the next
    }
    // The keys and the stick are in the run's replay: re-driven headless, it ends where it did.
    const replays::RunResult& run = replays::endRun();
    const std::string file = o.saveDir + "/steered.hlr";
    std::string why;
    ASSERT_TRUE(replays::lastReplay().write(file, why)) << why;
    auto again = testsupport::runHeadlong({"--headless", "--replay", file, "--report", o.saveDir + "/r.json", "--save-dir", "none"});
    ASSERT_EQ(again.status, 0) << again.err;
    const auto report = nlohmann::json::parse(testsupport::readFile(o.saveDir + "/r.json"), nullptr, false);
    EXPECT_EQ(report.value("state_hash", ""), hashText(run.stateHash));
    EXPECT_EQ(report["second_hashes"].size(), run.secondHashes.size());
    platform->shutdown();
    platform.reset();
    app::resetAll();
}

}  // namespace
