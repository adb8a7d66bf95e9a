/*
 * Drives a DragObserver with simulated touches and mouse input and checks which events it raises,
 * in what order and for which ObserverCollider. A test creates the observer and its buttons, runs
 * one frame so that the colliders register, then feeds one input change per frame. Handlers
 * installed by the fixture append to events and to seen, where "NC." marks an event that went to
 * no collider. Further tests cover how one collider is chosen among several, the mouse path, touch
 * groups and the lookup of the observer instance. Tests that loop over cases reset the application
 * and clear the logs for each.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/physics/physics.h"
#include "tests/toolkit/input/touch_fixture.h"

using engine::InputState;
using engine::Vec2;
using Strings = std::vector<std::string>;

namespace {

// One input change: finger down, move, up or cancel at a pixel position.
struct Op {
    // Selects the input call made by apply. A cancel takes no position, which is why x and y have
    // defaults.
    char kind;  // 'd', 'm', 'u', 'c'
    int finger;
    float x = 0, y = 0;
};
using Frames = std::vector<std::vector<Op>>;

// Makes the changes in list order within a single frame, so a case can put two fingers down at
// once. A kind that matches no label does nothing.
void apply(InputState& in, const std::vector<Op>& ops) {
    for (const Op& op : ops) switch (op.kind) {
            case 'd': in.touchDown(op.finger, {op.x, op.y}); break;
            case 'm': in.touchMove(op.finger, {op.x, op.y}); break;
            case 'u': in.touchUp(op.finger, {op.x, op.y}); break;
            case 'c': in.touchCancel(op.finger); break;
        }
}

// Buttons A and B; (700, 500) is empty space.
struct EventCase {
    const char* label;
    // One inner list per frame. An empty list is a frame that passes with no input change.
    Frames frames;
    // Events of the whole case in order, without a record of which frame raised them.
    Strings expected;
};

// A touch belongs to the collider it came down on, wherever it goes later. The first move raises
// BeginMove and later ones Moving. A lift or cancel raises EndMove only if a move had begun, then
// TouchUp. In the two-finger case the lifts arrive as finger 2 then 1, yet A's event comes first,
// because the touch list sets the order and not the order of the input calls.
const std::vector<EventCase> kEventCases = {
    {"tap", {{{'d', 1, 100, 100}}, {{'u', 1, 100, 100}}}, {"A.TouchDown", "A.TouchUp"}},
    {"drag off the button and lift elsewhere",
     {{{'d', 1, 100, 100}}, {{'m', 1, 300, 300}}, {{'m', 1, 700, 500}}, {{'m', 1, 710, 500}}, {{'u', 1, 710, 500}}},
     {"A.TouchDown", "A.BeginMove", "A.Moving", "A.Moving", "A.EndMove", "A.TouchUp"}},
    {"the first tiny move begins a move",
     {{{'d', 1, 100, 100}}, {{'m', 1, 100.001f, 100}}, {{'u', 1, 100.001f, 100}}},
     {"A.TouchDown", "A.BeginMove", "A.EndMove", "A.TouchUp"}},
    {"cancel after a move is an end", {{{'d', 1, 100, 100}}, {{'m', 1, 120, 100}}, {{'c', 1}}},
     {"A.TouchDown", "A.BeginMove", "A.EndMove", "A.TouchUp"}},
    {"cancel without a move", {{{'d', 1, 100, 100}}, {{'c', 1}}}, {"A.TouchDown", "A.TouchUp"}},
    {"stationary frames raise nothing", {{{'d', 1, 100, 100}}, {}, {}, {}}, {"A.TouchDown"}},
    {"tap on empty space", {{{'d', 1, 700, 500}}, {{'u', 1, 700, 500}}}, {"NC.TouchDown", "NC.TouchUp"}},
    {"lifting over another button still ends on the first",
     {{{'d', 1, 100, 100}}, {{'m', 1, 400, 100}}, {{'u', 1, 400, 100}}},
     {"A.TouchDown", "A.BeginMove", "A.EndMove", "A.TouchUp"}},
    {"two fingers on two buttons, in touch-list order",
     {{{'d', 1, 100, 100}, {'d', 2, 400, 100}}, {{'u', 2, 400, 100}, {'u', 1, 100, 100}}},
     {"A.TouchDown", "B.TouchDown", "A.TouchUp", "B.TouchUp"}},
    {"a finger that comes down again with no lift ends its old touch first",
     {{{'d', 1, 100, 100}}, {{'d', 1, 400, 100}}, {{'u', 1, 400, 100}}},
     {"A.TouchDown", "A.TouchUp", "B.TouchDown", "B.TouchUp"}},
    {"a second finger on a held button gets no collider",
     {{{'d', 1, 100, 100}}, {{'d', 2, 110, 110}}, {{'m', 2, 120, 110}}, {{'m', 2, 130, 110}}, {{'u', 2, 130, 110}},
      {{'u', 1, 100, 100}}},
     {"A.TouchDown", "NC.TouchDown", "NC.BeginMove", "NC.Moving", "NC.EndMove", "NC.TouchUp", "A.TouchUp"}},
    {"a finger held through another's tap on the same button",
     {{{'d', 1, 100, 100}}, {{'u', 1, 100, 100}}, {{'d', 2, 100, 100}}, {{'u', 2, 100, 100}}},
     {"A.TouchDown", "A.TouchUp", "A.TouchDown", "A.TouchUp"}},
};

class DragObserverTest : public TouchFixture {};

TEST_F(DragObserverTest, EventsFollowTheFingerStates) {
    for (const EventCase& c : kEventCases) {
        SCOPED_TRACE(c.label);
        // Discards the previous case's objects and observer, so that a finger or button left over
        // from it can't add events to this one.
        app::resetAll();
        events.clear();
        makeObserver();
        button("A", 100, 100, 100, 100);
        button("B", 400, 100, 100, 100);
        frame();  // colliders register before their first frame
        for (const auto& ops : c.frames) frame([&](InputState& in) { apply(in, ops); });
        EXPECT_EQ(events, c.expected);
    }
}

TEST_F(DragObserverTest, HandlersSeeTheRecordAsItStandsAtEachEvent) {
    makeObserver();
    ObserverCollider* a = button("A", 100, 100, 100, 100);
    frame();
    frame([](InputState& in) { in.touchDown(5, {90, 95}); });
    frame([](InputState& in) { in.touchMove(5, {300, 320}); });
    frame([](InputState& in) { in.touchUp(5, {310, 330}); });
    // Fatal, because the loop below indexes four entries.
    ASSERT_EQ(seen.size(), 4u);
    // The record is updated before the handlers run: the position of the lift, (310, 330), is
    // already there in EndMove. The state lags behind, as it still reads FingerMove in TouchUp and
    // becomes Ended only once the handlers have returned.
    const struct {
        const char* event;
        FingerState state;
        engine::Vec3 last;
    } want[] = {{"A.TouchDown", FingerState::FingerDown, {90, 95, 0}},
                {"A.BeginMove", FingerState::FingerMove, {300, 320, 0}},
                {"A.EndMove", FingerState::FingerMove, {310, 330, 0}},
                {"A.TouchUp", FingerState::FingerMove, {310, 330, 0}}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(want[i].event);
        EXPECT_EQ(seen[i].event, want[i].event);
        EXPECT_EQ(seen[i].state, want[i].state);
        EXPECT_TRUE(seen[i].running);
        EXPECT_EQ(seen[i].fingerId, 5);
        // The finger number is 5 and the system id is 0, so the two can't stand in for each other.
        EXPECT_EQ(seen[i].systemTouchId, 0);
        EXPECT_EQ(seen[i].collider, a);
        // The start stays at the touch-down position through the whole touch, while the last
        // position follows the finger.
        EXPECT_NEAR(seen[i].start.x, 90, 1e-3);
        EXPECT_NEAR(seen[i].start.y, 95, 1e-3);
        EXPECT_NEAR(seen[i].last.x, want[i].last.x, 1e-3);
        EXPECT_NEAR(seen[i].last.y, want[i].last.y, 1e-3);
    }
    const ObserverTouch& rec = observer->Touches[0];
    EXPECT_FALSE(rec.Running);
    EXPECT_EQ(rec.CurrentState, FingerState::Ended);
    EXPECT_EQ(rec.TouchCollider.get(), a);  // kept until the slot's next touch-down
}

TEST_F(DragObserverTest, ANinthFingerRaisesNothingForItsWholeLife) {
    makeObserver();
    button("A", 100, 100, 100, 100);
    frame();
    // Eight fingers on empty space take up the whole set of touch records.
    frame([](InputState& in) {
        for (int f = 0; f < 8; ++f) in.touchDown(f, {700, 500});
    });
    EXPECT_EQ(events.size(), 8u);
    events.clear();
    // The ninth comes down on A, so an event wrongly raised for it at this point would show up as
    // an "A." entry.
    frame([](InputState& in) { in.touchDown(8, {100, 100}); });
    frame([](InputState& in) {
        in.touchUp(0, {700, 500});   // frees a record; the ninth finger still has none
        in.touchMove(8, {110, 100});
    });
    frame([](InputState& in) { in.touchUp(8, {110, 100}); });
    // This comes from finger 0. Finger 8 gets no record when one becomes free, so its move and its
    // lift stay silent as well.
    EXPECT_EQ(events, (Strings{"NC.TouchUp"}));
}

// The record queries skip free records, and the non-multi-touch ones skip grouped records too.
TEST_F(DragObserverTest, RecordQueriesSkipFreeAndGroupedRecords) {
    DragObserver* o = makeObserver();
    // The flags are set by hand and no frame runs afterwards, so the observer can't overwrite
    // them. Records 0 and 3 stay free.
    o->Touches[1].Running = true;
    o->Touches[2].Running = o->Touches[2].MultiTouch = true;
    o->Touches[4].Running = true;
    o->Touches[5].MultiTouch = true;  // grouped but finished
    EXPECT_EQ(o->GetFirstNonMultiTouch(), 1);
    // The search starts after the given index: from 1 it passes 2, which is grouped, and 3, which
    // is free, and stops at 4. With nothing left it returns -1.
    EXPECT_EQ(o->GetNextNonMultiTouch(1), 4);
    EXPECT_EQ(o->GetNextNonMultiTouch(4), -1);
    EXPECT_EQ(o->GetNextTouch(1), 2);
    // A start below the array is accepted and searches from record 0.
    EXPECT_EQ(o->GetNextTouch(-5), 1);
}

TEST_F(DragObserverTest, OverlappingCollidersTheSmallerZWins) {
    makeObserver();
    button("far", 100, 100, 100, 100, 5);
    // The winner is registered between the other two, so neither "first found" nor "last found"
    // would pass by chance.
    button("near", 100, 100, 100, 100, 2);
    button("farther", 100, 100, 100, 100, 9);
    frame();
    frame([](InputState& in) { in.touchDown(1, {100, 100}); });
    EXPECT_EQ(events, (Strings{"near.TouchDown"}));
}

// A touchable object found only by the physics ray: a unit-deep box whose front face is at z - 0.5,
// and a touch box of zero size so the rectangle test never finds it.
ObserverCollider* physicsButton(TouchFixture& f, const std::string& name, float z) {
    ObserverCollider* c = f.button(name, 100, 100, 0, 0, z);
    // The depth of 1 is centred on the object, so a ray meets the box at z - 0.5.
    c->entity().addComponent<engine::BoxCollider>()->size = {100, 100, 1};
    return c;
}

// P sits at z 3, so the ray hits it at 2.5. The three touch-box depths lie behind, level with and
// in front of that point, and a tie goes to the touch box.
TEST_F(DragObserverTest, PhysicsHitWinsOnlyWhenStrictlyNearerThanTheTouchBox) {
    const struct {
        const char* label;
        float boxZ;  // the touch box's z; the physics hit point is at z 2.5
        const char* expected;
        bool isPhysics;
    } cases[] = {{"physics nearer", 3.0f, "P.TouchDown", true},
                 {"equal z: the touch box", 2.5f, "R.TouchDown", false},
                 {"touch box nearer", 2.0f, "R.TouchDown", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        app::resetAll();
        events.clear();
        seen.clear();
        makeObserver()->UsePhysics = true;
        physicsButton(*this, "P", 3);
        button("R", 100, 100, 100, 100, c.boxZ);
        frame();
        frame([](InputState& in) { in.touchDown(1, {100, 100}); });
        EXPECT_EQ(events, (Strings{c.expected}));
        EXPECT_EQ(observer->Touches[0].IsPhysics, c.isPhysics);
        // The hit is kept even in the cases where the touch box wins.
        EXPECT_NEAR(observer->LastHit().point.z, 2.5f, 1e-4);
    }
}

// Physics hits are ranked the opposite way from touch boxes: the larger z wins. Three fingers come
// down on one point without lifting. The first gets far at z 6, the second gets near once far is
// disabled, and the third gets nothing with an empty mask.
TEST_F(DragObserverTest, AmongPhysicsHitsTheLargestZThatCanBeHitWins) {
    makeObserver()->UsePhysics = true;
    physicsButton(*this, "near", 3);
    ObserverCollider* far = physicsButton(*this, "far", 6);
    frame();
    frame([](InputState& in) { in.touchDown(1, {100, 100}); });
    far->setEnabled(false);
    frame([](InputState& in) { in.touchDown(2, {100, 100}); });
    observer->LayerMask = 0;  // the ray obeys the mask too
    frame([](InputState& in) { in.touchDown(3, {100, 100}); });
    EXPECT_EQ(events, (Strings{"far.TouchDown", "near.TouchDown", "NC.TouchDown"}));
    EXPECT_TRUE(observer->Touches[0].IsPhysics);
}

TEST_F(DragObserverTest, LayerMaskDecidesWhichCollidersCanBeHit) {
    const struct {
        const char* label;
        uint32_t mask;
        const char* expected;
    } cases[] = {{"layer in mask", 1u << 3, "A.TouchDown"},
                 {"layer outside mask", ~(1u << 3), "NC.TouchDown"},
                 {"empty mask", 0, "NC.TouchDown"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        app::resetAll();
        events.clear();
        makeObserver()->LayerMask = c.mask;
        button("A", 100, 100, 100, 100)->entity().layer = 3;
        frame();
        frame([](InputState& in) { in.touchDown(1, {100, 100}); });
        EXPECT_EQ(events, (Strings{c.expected}));
    }
}

TEST_F(DragObserverTest, DestroyedColliderSendsTheRestToNonColliderEventsAndIsNoLongerHit) {
    makeObserver();
    ObserverCollider* a = button("A", 100, 100, 100, 100);
    frame();
    frame([](InputState& in) { in.touchDown(1, {100, 100}); });
    engine::Engine::get().destroy(&a->entity());
    frame();  // destroys take effect at the end of a frame
    // The touch outlives its collider. The record keeps running, and from here on its events go to
    // the non-collider handlers.
    frame([](InputState& in) { in.touchMove(1, {120, 100}); });
    frame([](InputState& in) { in.touchUp(1, {120, 100}); });
    frame([](InputState& in) { in.touchDown(2, {100, 100}); });
    EXPECT_EQ(events, (Strings{"A.TouchDown", "NC.BeginMove", "NC.EndMove", "NC.TouchUp", "NC.TouchDown"}));
    // The destroyed collider has also been dropped from the client list, so finger 2 found nothing
    // to hit at the same spot.
    EXPECT_TRUE(observer->ObserverClients().empty());
}

TEST_F(DragObserverTest, MousePathRunsOnlyInDevelopmentRuns) {
    engine::Application::isEditor = true;
    makeObserver()->EmulateMouse = true;
    // A camera so fine that a pixel is 2.5e-6 world units: the mouse's move threshold, 1e-5, lies
    // between 3 and 5 pixels.
    cam->transform().setPosition({0, 0, -10});
    // An orthographic size is half the visible height. The full height is therefore Screen::height
    // * 2.5e-6 units, which makes one pixel 2.5e-6.
    cam->orthographicSize = static_cast<float>(engine::Screen::height) * 0.5f * 2.5e-6f;
    const engine::Vec3 a = cam->screenToWorldPoint({100, 100, 0});
    // The button is placed in world units around the point under pixel (100, 100). Its width of
    // 1e-3 is 400 of these tiny pixels, so the mouse stays on it at pixel 200.
    button("A", a.x, a.y, 1e-3f, 1e-3f);
    frame();
    frame([](InputState& in) { in.setMousePosition({100, 100}); });  // no button held: nothing
    EXPECT_TRUE(events.empty());
    frame([](InputState& in) { in.setMouseButton(0, true); });
    EXPECT_EQ(observer->MouseButton(), 0);
    frame([](InputState& in) { in.setMousePosition({103, 100}); });  // 7.5e-6: below the threshold
    EXPECT_EQ(events, (Strings{"A.TouchDown"}));
    // Five pixels pass the threshold, although this step is only two pixels from the last one. The
    // distance is measured from the last accepted position, which is still the touch-down.
    frame([](InputState& in) { in.setMousePosition({105, 100}); });  // 1.25e-5 from the touch-down
    frame([](InputState& in) { in.setMousePosition({200, 100}); });
    frame([](InputState& in) { in.setMouseButton(0, false); });
    EXPECT_EQ(events, (Strings{"A.TouchDown", "A.BeginMove", "A.Moving", "A.EndMove", "A.TouchUp"}));
    for (const Seen& s : seen) {
        EXPECT_EQ(s.fingerId, 0);
        // The -1 tells a record driven by the mouse from one driven by a finger, which had 0
        // above.
        EXPECT_EQ(s.systemTouchId, -1);
    }
    EXPECT_EQ(observer->MouseButton(), -1);
    EXPECT_FALSE(observer->Touches[DragObserver::MouseTouchIndex].Running);

    // The right button goes through the same record; a touch on screen turns the mouse path off.
    events.clear();
    frame([](InputState& in) {
        in.setMousePosition({100, 100});
        in.setMouseButton(1, true);
    });
    EXPECT_EQ(observer->MouseButton(), 1);
    frame([](InputState& in) {
        in.touchDown(3, {700, 500});
        in.setMouseButton(1, false);
    });
    // The frame with the touch skips the mouse path. The release in that same frame is not
    // handled, so there is no A.TouchUp and MouseButton still reads 1.
    EXPECT_EQ(events, (Strings{"A.TouchDown", "NC.TouchDown"}));
    EXPECT_EQ(observer->MouseButton(), 1);
}

TEST_F(DragObserverTest, MousePathNeverRunsOnADevice) {
    engine::Application::isEditor = false;
    makeObserver()->EmulateMouse = true;  // set by the scene after creation, as scenes do
    button("A", 100, 100, 100, 100);
    frame();
    frame([](InputState& in) {
        in.setMousePosition({100, 100});
        in.setMouseButton(0, true);
    });
    frame([](InputState& in) { in.setMouseButton(0, false); });
    // The first frames on a device switch the flag off again, so setting it after creation has no
    // effect.
    EXPECT_FALSE(observer->EmulateMouse);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(observer->MouseButton(), -1);
}

TEST_F(DragObserverTest, GroupFormedAtTouchDownDivertsAndReportsEveryChange) {
    makeObserver();
    button("A", 100, 100, 100, 100);
    std::vector<std::string> group;
    // Runs during the observer's update, once finger 1 has a record and before its TouchDown is
    // sent. The guard leaves when there is no such record or it is already grouped, so one group
    // is formed and not another on each later frame.
    observer->DispatchDelegate = [&] {
        int32_t k = observer->FindObserverTouch(1);
        if (k < 0 || observer->Touches[static_cast<size_t>(k)].MultiTouch) return;
        ObserverMultiTouch* mt = observer->CreateMultiTouch({k});
        ASSERT_NE(mt, nullptr);
        observer->Touches[static_cast<size_t>(k)].SendMessagesWhileMultiTouch = false;
        // This handler lives longer than the delegate call that installs it. It may use group,
        // which belongs to the test, but not k or mt, which are gone when that call returns.
        mt->TouchDelegate = [&](ObserverMultiTouch& m) {
            group.push_back(std::string(m.Start ? "start " : "change ") + std::to_string(m.ModifiedTouchIdx) + " " +
                            stateName(m.ModifiedTouch()->CurrentState));
        };
    };
    frame();
    frame([](InputState& in) { in.touchDown(1, {100, 100}); });
    frame([](InputState& in) { in.touchMove(1, {110, 100}); });
    frame([](InputState& in) { in.touchUp(1, {110, 100}); });
    // Joining a group diverts the events from A to the non-collider handlers even though the
    // finger is on A. With SendMessagesWhileMultiTouch false, TouchDown and BeginMove still arrive
    // there, but EndMove and TouchUp do not.
    EXPECT_EQ(events, (Strings{"NC.TouchDown", "NC.BeginMove"}));  // the end is silenced
    // The group hears of all three changes, including the silenced end. Start is true for the
    // first report and false after it.
    EXPECT_EQ(group, (Strings{"start 0 Down", "change 0 Move", "change 0 Ended"}));
    EXPECT_TRUE(observer->Touches[0].MultiTouch);  // a member until the group ends
    ObserverMultiTouch& mt = observer->MultiTouches[0];
    // Ending the group frees its member and clears the handler, so the slot keeps no callback from
    // its last use.
    observer->EndMultiTouch(mt);
    EXPECT_FALSE(mt.Running);
    EXPECT_FALSE(observer->Touches[0].MultiTouch);
    EXPECT_FALSE(mt.TouchDelegate);
}

TEST_F(DragObserverTest, InstanceIsFoundCachedAndReResolved) {
    // With no observer in the scene the lookup returns null and logs one error.
    EXPECT_EQ(DragObserver::Instance(), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "[DragObserver] Could not locate an DragObserver object. You have to have exactly one DragObserver in "
              "the scene.");
    DragObserver* first = makeObserver();
    EXPECT_EQ(DragObserver::Instance(), first);
    engine::Engine::get().destroy(&first->entity());
    frame();
    engine::Entity* e = engine::Engine::get().create("observer2");
    DragObserver* second = e->addComponent<DragObserver>();
    // The cached pointer must not survive the destroyed object: after the frame that removes it,
    // the lookup finds the new observer.
    EXPECT_EQ(DragObserver::Instance(), second);
}

TEST_F(DragObserverTest, DebugLogCountsRunningRecordsAndGroups) {
    std::vector<std::string> lines;
    engine::log::setSink([&](engine::log::Level, std::string_view m) { lines.emplace_back(m); });
    makeObserver();
    frame([](InputState& in) {
        in.touchDown(1, {700, 500});
        in.touchDown(2, {710, 500});
    });
    // The arguments are record indices, not finger numbers: fingers 1 and 2 occupy records 0 and
    // 1. Grouped touches still count as running, hence 2 and 1 below.
    observer->CreateMultiTouch({0, 1});
    observer->DebugLog();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Touches: 2; MultiTouches: 1");
}

}  // namespace
