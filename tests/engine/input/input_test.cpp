/*
 * Feeds raw touch, mouse, key, focus and tilt events into the shared input state and checks what
 * game code reads back through Input. A test plays the backend's part: it calls beginFrame, then
 * delivers events, then reads. beginFrame ends the life of one-frame facts such as button edges,
 * touch deltas and finished touches, while held buttons, focus and tilt carry over. Most checks
 * therefore compare the same query before and after a beginFrame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/input.h"

using namespace engine;

namespace {

class InputTest : public ::testing::Test {
protected:
    void SetUp() override { Input::reset(); }
    void TearDown() override { Input::reset(); }
    // Bound once when the fixture is built, before SetUp runs, so the tests rely on reset changing
    // this same object in place.
    InputState& in = Input::state();

    // "id:phase" for every touch of the frame, in order.
    std::vector<std::string> touches() const {
        // Indexed by the numeric value of the phase, so the order must follow the TouchPhase enum.
        static const char* names[] = {"began", "moved", "stationary", "ended", "canceled"};
        std::vector<std::string> out;
        for (int i = 0; i < Input::touchCount(); ++i) {
            const Touch& t = Input::getTouch(i);
            out.push_back(std::to_string(t.fingerId) + ":" + names[static_cast<int>(t.phase)]);
        }
        return out;
    }
};

using Lines = std::vector<std::string>;

TEST_F(InputTest, TouchPhasesAcrossFrames) {
    in.beginFrame();
    in.touchDown(0, {10, 20});
    in.touchDown(1, {50, 60});
    EXPECT_EQ(touches(), (Lines{"0:began", "1:began"}));
    in.touchMove(0, {12, 25});
    EXPECT_EQ(touches(), (Lines{"0:began", "1:began"})) << "a touch stays began for its first frame";

    // With no event since the last frame both touches turn stationary, and the move made in their
    // first frame is not reported later as a moved phase.
    in.beginFrame();
    EXPECT_EQ(touches(), (Lines{"0:stationary", "1:stationary"}));
    in.touchMove(1, {55, 61});
    // The two moves add (5, 1) and (2, 2), so the delta from the frame's start at (50, 60) to (57,
    // 63) is (7, 3).
    in.touchMove(1, {57, 63});
    EXPECT_EQ(touches(), (Lines{"0:stationary", "1:moved"}));
    EXPECT_EQ(Input::getTouch(1).position, (Vec2{57, 63}));
    EXPECT_EQ(Input::getTouch(1).deltaPosition, (Vec2{7, 3})) << "deltas add up within a frame";

    in.beginFrame();
    EXPECT_EQ(Input::getTouch(1).deltaPosition, (Vec2{0, 0}));
    in.touchUp(0, {13, 26});
    in.touchCancel(1);
    in.touchMove(0, {99, 99});  // a late move does not revive an ended touch
    EXPECT_EQ(touches(), (Lines{"0:ended", "1:canceled"}));
    EXPECT_EQ(Input::getTouch(0).position, (Vec2{13, 26}));

    in.beginFrame();
    EXPECT_EQ(touches(), Lines{}) << "ended and cancelled touches leave";
    in.touchMove(5, {1, 1});
    in.touchUp(5, {1, 1});
    EXPECT_EQ(touches(), Lines{}) << "events for unknown fingers are ignored";
}

// When a touch begins and ends between two beginFrame calls, the end is held back. The first frame
// shows began, the next ended or canceled, and the one after drops the touch, so code that polls
// once a frame still sees both. The resting finger 7 shows that other touches are not disturbed.
TEST_F(InputTest, ATouchShorterThanAFrameIsSeenBeganThenEnded) {
    struct Case {
        const char* label;
        bool cancel;
        const char* second;
    } cases[] = {{"tap", false, "3:ended"}, {"cancel", true, "3:canceled"}};
    for (auto& c : cases) {
        Input::reset();
        in.beginFrame();
        in.touchDown(7, {0, 0});
        in.beginFrame();  // finger 7 is stationary while 3 comes and goes
        in.touchDown(3, {5, 5});
        if (c.cancel)
            in.touchCancel(3);
        else
            in.touchUp(3, {6, 6});
        EXPECT_EQ(touches(), (Lines{"7:stationary", "3:began"})) << c.label;
        in.beginFrame();
        EXPECT_EQ(touches(), (Lines{"7:stationary", c.second})) << c.label;
        in.beginFrame();
        EXPECT_EQ(touches(), Lines{"7:stationary"}) << c.label;
    }
}

TEST_F(InputTest, TouchListIsBoundedAndOutOfRangeReadsAreSafe) {
    in.beginFrame();
    // Four more fingers than the list holds; the extra ones are dropped and the count stays at the
    // limit.
    for (int id = 0; id < InputState::kMaxTouches + 4; ++id) in.touchDown(id, {1, 1});
    EXPECT_EQ(Input::touchCount(), InputState::kMaxTouches);
    // An index outside the list yields a blank touch with finger id -1 and phase Ended, so a
    // caller that reads too far sees no live touch.
    EXPECT_EQ(Input::getTouch(-1).fingerId, -1);
    EXPECT_EQ(Input::getTouch(InputState::kMaxTouches).phase, TouchPhase::Ended);
    in.touchUp(2, {1, 1});
    // Two frames are needed because finger 2 went down and up in the same frame: the first
    // beginFrame brings its ended phase, the second removes it.
    in.beginFrame();
    in.beginFrame();
    EXPECT_EQ(Input::touchCount(), InputState::kMaxTouches - 1);
    EXPECT_EQ(Input::getTouch(InputState::kMaxTouches - 1).fingerId, -1) << "a slot left behind is not read";
}

// The Down and Up queries report a change and hold only until the next beginFrame; the plain ones
// report the current state and last as long as the button or key is held.
TEST_F(InputTest, MouseAndKeyEdgesLastOneFrame) {
    in.beginFrame();
    in.setMouseButton(0, true);
    in.setMouseButton(0, true);  // a repeated down is no new edge
    in.setKey(Key::Left, true);
    EXPECT_TRUE(Input::getMouseButtonDown(0));
    EXPECT_TRUE(Input::getMouseButton(0));
    EXPECT_TRUE(Input::getKeyDown(Key::Left));
    EXPECT_TRUE(Input::getKey(Key::Left));

    in.beginFrame();
    EXPECT_FALSE(Input::getMouseButtonDown(0));
    EXPECT_TRUE(Input::getMouseButton(0)) << "held across frames";
    EXPECT_FALSE(Input::getKeyDown(Key::Left));
    EXPECT_TRUE(Input::getKey(Key::Left));
    in.setMouseButton(0, false);
    in.setKey(Key::Left, false);
    in.setKey(Key::Right, false);  // up without down: no edge
    EXPECT_TRUE(Input::getMouseButtonUp(0));
    EXPECT_FALSE(Input::getMouseButton(0));
    EXPECT_TRUE(Input::getKeyUp(Key::Left));
    EXPECT_FALSE(Input::getKeyUp(Key::Right));

    in.beginFrame();
    EXPECT_FALSE(Input::getMouseButtonUp(0));
    EXPECT_FALSE(Input::getKeyUp(Key::Left));

    // A click inside one frame shows both edges.
    in.setMouseButton(1, true);
    // The two edges are stored apart from the held state, so releasing does not erase the press
    // seen earlier in the frame.
    in.setMouseButton(1, false);
    EXPECT_TRUE(Input::getMouseButtonDown(1));
    EXPECT_TRUE(Input::getMouseButtonUp(1));
    EXPECT_FALSE(Input::getMouseButton(1));

    // Out of range is ignored, not undefined.
    in.setMouseButton(3, true);
    in.setMouseButton(-1, true);
    in.setKey(Key::Count, true);
    EXPECT_FALSE(Input::getMouseButton(3));
    EXPECT_FALSE(Input::getMouseButtonDown(-1));
    EXPECT_FALSE(Input::getKey(Key::Count));

    // The position is set in two dimensions but read as a Vec3 whose z is 0.
    in.setMousePosition({320, 240});
    EXPECT_EQ(Input::mousePosition(), (Vec3{320, 240, 0}));
}

// focusGained and focusLost mark a change and are cleared by beginFrame, while focused keeps the
// current state. A fresh state counts as focused, so the first setFocus(true) changes nothing.
TEST_F(InputTest, FocusEdgesAndAcceleration) {
    EXPECT_TRUE(in.focused);
    EXPECT_EQ(Input::acceleration(), (Vec3{0, 0, -1})) << "lying flat until a backend says otherwise";
    in.beginFrame();
    in.setFocus(true);
    EXPECT_FALSE(in.focusGained) << "no edge without a change";
    in.setFocus(false);
    EXPECT_TRUE(in.focusLost);
    EXPECT_FALSE(in.focused);
    in.beginFrame();
    EXPECT_FALSE(in.focusLost);
    EXPECT_FALSE(in.focused) << "the state outlives the edge";
    in.setFocus(true);
    EXPECT_TRUE(in.focusGained);

    in.setAcceleration({0.2f, -0.98f, 0});
    in.beginFrame();
    EXPECT_EQ(Input::acceleration(), (Vec3{0.2f, -0.98f, 0})) << "tilt holds until changed";
}

}  // namespace
