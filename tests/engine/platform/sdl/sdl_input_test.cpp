// Window-system events through the backend's real event path, offscreen.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/setup.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/input/input.h"
#include "engine/platform/sdl/sdl_platform.h"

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

TEST_F(SdlInputTest, KeysMapAndATiltEasesFromDAndBack) {
    start(false);
    platform_.pushTestEvent(Ev::KeyDown, 0, 0, Key::Left);
    platform_.pushTestEvent(Ev::KeyDown, 0, 0, Key::D);
    InputState& in = poll();
    EXPECT_TRUE(in.keysDown[static_cast<size_t>(Key::Left)]);
    EXPECT_TRUE(in.keysHeld[static_cast<size_t>(Key::D)]);
    float x = in.acceleration.x;
    for (int i = 0; i < 40 && x < 0.3f; ++i) {
        x = poll().acceleration.x;
    }
    EXPECT_GT(x, 0.3f) << "D tilts right: +x";
    platform_.pushTestEvent(Ev::KeyUp, 0, 0, Key::D);
    for (int i = 0; i < 400 && Input::state().acceleration.x != 0; ++i) poll();
    EXPECT_EQ(Input::state().acceleration, (Vec3{0, 0, -1}));
}

}  // namespace
