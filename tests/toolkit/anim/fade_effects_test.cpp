/*
 * Drives a FadeEffects component through whole engine frames and reads the result from the GUI
 * draw list and from its EffectFinished event. The fixture puts three things in a fixed order: a
 * neighbour that dirties the GUI colour and depth, the fade, and in one test a second neighbour
 * that records what it was left with. The fade first spends one pass on its start step, so tests
 * run a frame and empty the finished list before they start a fade of their own.
 */
#include "toolkit/anim/FadeEffects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/setup.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/render/gui.h"

using namespace engine;

namespace {

GuiSystem gGui;

// A GUI step beside the fade's: the one before it sets a colour and depth of its own, the one
// after it notes what it was left with.
struct GuiNeighbour : Component {
    // Chosen by the code that creates the component: true makes it dirty the GUI state, false
    // makes it append to seen, one entry per GUI pass.
    bool before = false;
    std::vector<std::pair<Color, int>> seen;
    void onGUI() override {
        if (before) {
            gui::setColor(Color{1, 0.5f, 0.25f, 0.75f});
            gui::setDepth(7);
        } else {
            seen.emplace_back(gui::color(), gui::depth());
        }
    }
};

class FadeEffectsTest : public ::testing::Test {
protected:
    FadeEffects* fade = nullptr;
    std::vector<FadeEffects*> finished;  // the argument of each EffectFinished
    std::vector<std::string> errors;

    void SetUp() override {
        // Starting from a reset engine keeps entities and log sinks of an earlier test from
        // reaching this one; TearDown does the same for the next.
        app::resetAll();
        log::setEcho(false);
        log::setSink([this](log::Level l, std::string_view m) {
            if (l == log::Level::Error) errors.emplace_back(m);
        });
        Engine::get().addSystem(&gGui);
        Screen::width = 800;
        Screen::height = 480;
        // Its GUI step runs before the fade's in every pass (it started first).
        Engine::get().create("before")->addComponent<GuiNeighbour>()->before = true;
        fade = Engine::get().create("fader")->addComponent<FadeEffects>();
        // At speed 1 a frame of 0.125 s moves the alpha by 0.125, a value binary floats hold
        // exactly, so the tests can compare alphas with plain equality.
        fade->FadeSpeed = 1;
        fade->EffectFinished += EventListener(this, &FadeEffectsTest::onFinished);
    }
    void TearDown() override { app::resetAll(); }
    void onFinished(FadeEffects* f) { finished.push_back(f); }

    // One frame, then the overlay it drew (null when it drew none).
    const GuiCommand* frame(double dt) {
        Engine::get().frame(dt);
        // Returns the first textured command, which serves as the overlay because the neighbours
        // set or read GUI state and draw nothing.
        for (const GuiCommand* c : gui::drawList())
            if (c->kind == GuiCommand::Kind::Texture) return c;
        return nullptr;
    }
};

TEST_F(FadeEffectsTest, FadeOutDarkensFromHalfToBlackInHalfASecondThenStops) {
    auto* after = Engine::get().create("after")->addComponent<GuiNeighbour>();  // runs after the fade
    frame(0.125);  // the start step clears at once: one clear pass, one finish
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_FALSE(fade->enabled());
    ASSERT_NE(fade->FadeOutTexture, nullptr);
    EXPECT_EQ(fade->FadeOutTexture->pixels, (std::vector<uint8_t>{255, 255, 255, 255}));

    finished.clear();
    // Four passes of 0.125 take the alpha from 0.5 to 1.0. The last pass is still drawn, fully
    // black, and raises the event in that same frame.
    fade->FadeOut();
    std::vector<float> alphas;
    for (int i = 0; i < 4; ++i) {
        const GuiCommand* c = frame(0.125);
        ASSERT_NE(c, nullptr) << "pass " << i;
        alphas.push_back(c->color.a);
        EXPECT_EQ(c->color.r + c->color.g + c->color.b, 0.0f);
        EXPECT_EQ(c->depth, -1000);
        // With an 800 pixel wide screen the rectangle runs from -800 to 800, so it covers the
        // visible width from 0.
        EXPECT_EQ(c->rect.x, -800.0f);
        EXPECT_EQ(c->rect.width, 1600.0f);
        EXPECT_EQ(c->rect.height, 480.0f);
        EXPECT_EQ(finished.size(), i == 3 ? 1u : 0u) << "pass " << i;
    }
    EXPECT_EQ(alphas, (std::vector<float>{0.625f, 0.75f, 0.875f, 1.0f}));
    ASSERT_EQ(finished, (std::vector<FadeEffects*>{fade}));
    EXPECT_FALSE(fade->enabled());
    EXPECT_EQ(frame(0.125), nullptr) << "finished: nothing drawn any more";
    EXPECT_EQ(finished.size(), 1u);
    // Whoever draws after the fade in a pass gets the GUI colour and depth it had.
    ASSERT_EQ(after->seen.size(), 6u);
    for (const auto& [color, depth] : after->seen) {
        EXPECT_EQ(color, (Color{1, 0.5f, 0.25f, 0.75f}));
        EXPECT_EQ(depth, 7);
    }
}

TEST_F(FadeEffectsTest, FadeInFinishesAtTheFirstPassShowingNothing) {
    frame(0.125);
    finished.clear();
    fade->FadeIn();
    const GuiCommand* c = frame(0.125);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->color.a, 0.0f) << "the step below 0 is clamped to fully clear";
    EXPECT_EQ(finished.size(), 1u);
    EXPECT_FALSE(fade->enabled());
}

TEST_F(FadeEffectsTest, AClampedStepEndsTheFadeInThatPass) {
    frame(0.125);
    finished.clear();
    // The step becomes 3 * 0.125 = 0.375, giving 0.5, 0.875, then 1.25, which is past the end and
    // cut to 1.
    fade->FadeSpeed = 3;
    fade->FadeOut();
    EXPECT_EQ(frame(0.125)->color.a, 0.875f);
    EXPECT_TRUE(finished.empty());
    EXPECT_EQ(frame(0.125)->color.a, 1.0f) << "1.25 is clamped";
    EXPECT_EQ(finished.size(), 1u);
}

TEST_F(FadeEffectsTest, FadeOutDuringAFadeRestartsFromHalf) {
    frame(0.125);
    finished.clear();
    fade->FadeOut();
    frame(0.125);
    frame(0.125);
    EXPECT_EQ(fade->Alpha, 0.75f);
    // The alpha returns to 0.5 instead of going on from 0.75, so the next pass shows 0.625 and the
    // abandoned fade raises no event.
    fade->FadeOut();
    EXPECT_EQ(frame(0.125)->color.a, 0.625f);
    for (int i = 0; i < 3; ++i) frame(0.125);
    EXPECT_EQ(finished.size(), 1u) << "once, four passes after the restart";
}

TEST_F(FadeEffectsTest, InstanceIsCachedFoundAgainWhenGoneAndMissedAloud) {
    EXPECT_EQ(FadeEffects::Instance(), fade);
    Engine::get().destroy(&fade->entity());
    // A frame is run after destroy so that the removal has taken effect before Instance looks for
    // the object again.
    frame(0.1);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(FadeEffects::Instance(), nullptr);
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "Could not locate an FadeEffects object. You have to have exactly one FadeEffects in the scene."}));
    auto* other = Engine::get().create("other")->addComponent<FadeEffects>();
    EXPECT_EQ(FadeEffects::Instance(), other);
}

}  // namespace
