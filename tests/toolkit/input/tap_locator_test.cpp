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
    auto at = app::locateTouchableTap(c->entity());
    ASSERT_TRUE(at.has_value());
    EXPECT_NEAR(at->x, 360, 1e-3);
    EXPECT_NEAR(at->y, 200, 1e-3);
    frame([&](engine::InputState& in) { in.touchDown(1, *at); });
    EXPECT_EQ(events, (std::vector<std::string>{"Play.TouchDown"}));

    engine::Entity* plain = engine::Engine::get().create("plain");
    EXPECT_FALSE(app::locateTouchableTap(*plain).has_value());  // the runner's default applies
}

}  // namespace
