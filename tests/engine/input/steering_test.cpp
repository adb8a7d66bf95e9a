/*
 * Checks how keys, stick, touch and device tilt become one sideways steering value. The first
 * tests drive the easing of DesktopTilt directly with a target and a time step. The rest put
 * events into the shared Input state, advance Steering through steps(), and read tiltX(). Input
 * and Steering are both process-wide, so the fixture resets them around each test. Touch and key
 * leans need steps to build up, whereas settings and device tilt show in tiltX() at once.
 */
#include "engine/input/steering.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/input/input.h"

using namespace engine;

namespace {

// The game steers for a sideways tilt (x over the vector's length) of 0.05 up to but not 0.6.
float steerTilt(Vec3 a) { return a.x / a.length(); }

TEST(DesktopTiltTest, EasesInWithoutOvershootAndSettlesInsideTheSteeringBand) {
    DesktopTilt t;
    float prev = 0;
    float firstFrame = t.update(1, 1.0f / 60).x;
    EXPECT_GT(firstFrame, 0);
    EXPECT_LT(firstFrame, 0.1f * DesktopTilt::kMaxLean) << "starts gently, as a hand does";
    prev = firstFrame;
    float maxStep = 0;
    // Starts at 1 because the first update is already done: 60 updates in all, one second.
    for (int i = 1; i < 60; ++i) {
        Vec3 a = t.update(1, 1.0f / 60);
        EXPECT_GE(a.x, prev) << "frame " << i;
        EXPECT_LE(a.x, DesktopTilt::kMaxLean + 1e-6f);
        // With length one, x is itself the sideways tilt that steerTilt() computes.
        EXPECT_NEAR(a.length(), 1.0f, 1e-5f) << "still one g";
        maxStep = std::max(maxStep, a.x - prev);
        prev = a.x;
    }
    EXPECT_FLOAT_EQ(prev, DesktopTilt::kMaxLean) << "a second of holding D reaches full lean";
    EXPECT_GE(steerTilt(t.update(1, 0)), 0.05f);
    EXPECT_LT(steerTilt(t.update(1, 0)), 0.6f);
    // The middle of the motion is faster than its start: easing, not a constant ramp.
    EXPECT_GT(maxStep, 2 * firstFrame);
}

TEST(DesktopTiltTest, ReleasingReturnsExactlyToFlatAndStopsReporting) {
    DesktopTilt t;
    for (int i = 0; i < 30; ++i) t.update(-1, 1.0f / 60);
    EXPECT_LT(t.lean(), -0.2f) << "A leans left: -x";
    EXPECT_TRUE(t.active());
    Vec3 a;
    for (int i = 0; i < 120; ++i) a = t.update(0, 1.0f / 60);
    // Exact equality means the easing must snap to zero at the end and not merely approach it.
    EXPECT_EQ(a, (Vec3{0, 0, -1}));
    EXPECT_FALSE(t.active());
}

TEST(DesktopTiltTest, ALongFrameStaysStable) {
    DesktopTilt t;
    // Half a second in one call is thirty ordinary frames' worth, the kind of step at which a
    // simple spring integration would overshoot.
    Vec3 a = t.update(1, 0.5f);
    EXPECT_NEAR(a.x, DesktopTilt::kMaxLean, 0.02f);
    EXPECT_LE(a.x, DesktopTilt::kMaxLean + 1e-6f);
}

class SteeringTest : public ::testing::Test {
protected:
    void SetUp() override {
        Input::reset();
        Steering::reset();
    }
    void TearDown() override {
        Input::reset();
        Steering::reset();
    }
    // Bound when the fixture is constructed, before SetUp() runs, so Steering::reset() has to
    // restore this same object in place and not replace it.
    Steering& st = Steering::get();
    // One simulation step with this frame's input, then the next frame begins.
    void steps(int n) {
        for (int i = 0; i < n; ++i) {
            st.step(1.0f / 60);
            Input::state().beginFrame();
        }
    }
    // Gives a vector of length one whose sideways tilt is x itself; x must lie within -1 to 1 or
    // the root is NaN.
    static Vec3 tiltOf(float x) { return {x, -std::sqrt(1 - x * x), 0}; }
};

TEST_F(SteeringTest, TheDevicesTiltIsRecentredAndScaledBySettingsAndUnchangedAtTheDefaults) {
    struct Row {
        float sensitivity, neutral, tilt, want;
        const char* label;
    } rows[] = {
        {1, 0, 0.3f, 0.3f, "defaults pass the tilt through"},
        {1, 0.3f, 0.3f, 0, "held at the neutral: straight"},
        {1, 0.3f, 0.1f, -0.2f, "below the neutral leans left"},
        {2, 0, 0.1f, 0.2f, "200 % doubles the tilt"},
        {0.5f, 0, 0.4f, 0.2f, "50 % halves it"},
        {2, 0.3f, 0.4f, 0.2f, "neutral first, then the sensitivity"},
    };
    // The last row fixes the order: (0.4 - 0.3) * 2 is 0.2, while scaling first would give 0.4 * 2
    // - 0.3 = 0.5.
    for (const Row& r : rows) {
        st.sensitivity = r.sensitivity;
        st.neutral = r.neutral;
        Input::state().setAcceleration(tiltOf(r.tilt));
        EXPECT_NEAR(st.tiltX(), r.want, 1e-5f) << r.label;
    }
    // At the defaults the value is the quantised tilt to the bit, the value a replay keeps.
    st.sensitivity = 1;
    st.neutral = 0;
    const Vec3 a{0.123456f, -0.9f, 0.2f};
    Input::state().setAcceleration(a);
    // Compared exactly, since subtracting 0 and multiplying by 1 must leave every bit of the
    // quantised tilt alone.
    EXPECT_EQ(st.tiltX(), Input::tilt());
    EXPECT_NEAR(st.tiltX(), a.x / a.length(), 0.5f / InputState::kTiltSteps);
    st.mode = SteeringMode::Touch;
    EXPECT_EQ(st.tiltX(), 0) << "in touch mode the device's tilt does not steer";
}

TEST_F(SteeringTest, HeldKeysAndTheStickLeanThePretendPhoneOverAnyTilt) {
    // Tilted against the key pressed next, so mixing the two sources would show as less than full
    // lean.
    Input::state().setAcceleration(tiltOf(-0.3f));
    Input::state().setKey(Key::D, true);
    steps(60);
    EXPECT_FLOAT_EQ(st.tiltX(), DesktopTilt::kMaxLean) << "a second of D leans fully right";
    Input::state().setKey(Key::D, false);
    Input::state().setKey(Key::A, true);
    steps(60);
    EXPECT_FLOAT_EQ(st.tiltX(), -DesktopTilt::kMaxLean);
    Input::state().setKey(Key::A, false);
    // Two seconds, enough for the lean to reach flat and hand steering back to the device.
    steps(120);
    EXPECT_NEAR(st.tiltX(), -0.3f, 1e-5f) << "released, the device's tilt steers again";
    Input::state().setStick(0.5f);
    st.mode = SteeringMode::Touch;
    steps(60);
    EXPECT_FLOAT_EQ(st.tiltX(), 0.5f * DesktopTilt::kMaxLean) << "the stick, half pushed, in touch mode too";
}

TEST_F(SteeringTest, TouchHalvesRampInAndOutAndIgnoreWhatTheGameClaims) {
    st.mode = SteeringMode::Touch;
    InputState& in = Input::state();
    in.touchDown(1, {1000, 200});  // right half
    steps(1);
    EXPECT_NEAR(st.tiltX(), Steering::kTouchLean / 9, 1e-5f) << "0.15 s is nine steps of ramp";
    steps(8);
    EXPECT_FLOAT_EQ(st.tiltX(), Steering::kTouchLean);
    in.touchDown(2, {100, 200});  // and the left: straight
    steps(9);
    EXPECT_NEAR(st.tiltX(), 0, 1e-6f);
    in.touchUp(1, {1000, 200});
    steps(20);
    EXPECT_FLOAT_EQ(st.tiltX(), -Steering::kTouchLean) << "the left alone leans left";
    in.touchUp(2, {100, 200});
    // Four of the nine ramp steps leave about -5/9 of the full lean; the five after them bring it
    // to zero.
    steps(4);
    EXPECT_GT(st.tiltX(), -Steering::kTouchLean) << "released, it ramps back";
    steps(5);
    EXPECT_NEAR(st.tiltX(), 0, 1e-6f);

    // A finger that went down on the game's own button never steers, even when it slides off.
    st.claimsTouch = [](Vec2 p) { return p.y < 100; };
    in.touchDown(3, {1200, 50});
    // This step lets the steering see the finger at y 50, inside the claimed area, before it
    // slides to y 300. The claim is settled where the finger went down.
    steps(1);
    in.touchMove(3, {1200, 300});
    steps(20);
    EXPECT_EQ(st.tiltX(), 0);
    // While an overlay holds the pointer, fingers steer no more.
    in.touchDown(4, {1200, 300});
    // Finger 4 landed where finger 3 now rests, yet it steers because it went down outside the
    // claimed area.
    steps(20);
    EXPECT_FLOAT_EQ(st.tiltX(), Steering::kTouchLean);
    Input::pointerCaptured = true;
    steps(20);
    EXPECT_NEAR(st.tiltX(), 0, 1e-6f);
}

}  // namespace
