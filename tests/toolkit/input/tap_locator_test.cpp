#include <gtest/gtest.h>

#include "app/tap_locator.h"
#include "tests/toolkit/input/touch_fixture.h"

namespace {

class TapLocatorTest : public TouchFixture {};

TEST_F(TapLocatorTest, AimsAtTheTouchBoxCentreAndTheTapLandsOnIt) {
    makeObserver();
    ObserverCollider* c = button("Play", 300, 200, 40, 20);
    c->entity().transform().setLocalScale({2, 2, 1});
    c->ColliderPos = {30, 0, 0};  // box centre at x 360, away from the object's position
    frame();
    app::TapAim aim = app::aimTap(c->entity());
    ASSERT_TRUE(aim.ok()) << aim.refusal;
    EXPECT_NEAR(aim.at.x, 360, 1e-3);
    EXPECT_NEAR(aim.at.y, 200, 1e-3);
    frame([&](engine::InputState& in) { in.touchDown(1, aim.at); });
    EXPECT_EQ(events, (std::vector<std::string>{"Play.TouchDown"}));
}

// Only where a finger could: on screen, active, and first under the finger. An object that is not
// touchable itself may be tapped where nothing touchable lies, or where one of its parts does.
TEST_F(TapLocatorTest, RefusesWhatNoFingerCouldTap) {
    makeObserver();
    button("Front", 500, 300, 100, 100, -1);
    button("Back", 500, 300, 60, 60, 0);
    button("Low", 640, 3686, 100, 40);
    button("Hidden", 100, 100, 40, 40)->entity().setActive(false);
    button("Off", 200, 100, 40, 40)->setEnabled(false);
    engine::Entity* group = engine::Engine::get().create("group");
    group->transform().setPosition({900, 500, 0});
    button("part", 900, 500, 50, 50)->entity().transform().setParent(&group->transform());
    engine::Engine::get().create("plain")->transform().setPosition({700, 100, 0});
    engine::Engine::get().create("underFront")->transform().setPosition({500, 300, 0});
    frame();

    struct Row {
        const char* name;
        const char* refusal;  // "" when the tap may go ahead
    } rows[] = {
        {"Front", ""},
        {"Back", "'Back' is covered by 'Front'"},
        {"Low", "'Low' is off screen at (640, 3686)"},
        {"Hidden", "'Hidden' is inactive"},
        {"Off", "'Off' has its touch box switched off"},
        {"group", ""},
        {"plain", ""},
        {"underFront", "'underFront' is covered by 'Front'"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(app::aimTap(*engine::Engine::get().find(r.name)).refusal, r.refusal) << r.name;

    engine::Input::pointerCaptured = true;  // a full-screen ad is up
    EXPECT_EQ(app::aimTap(*engine::Engine::get().find("Front")).refusal, "'Front' is covered by a full-screen overlay");
}

}  // namespace
