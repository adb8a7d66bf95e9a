/*
 * Drives the GUI as a frame of the game would: beginFrame, then the pointer or depth, then the
 * widget calls. The results are read from what button returns or from the ordered draw list. GUI
 * state outlives a single call, so the fixture resets the application around each test.
 */
#include <gtest/gtest.h>

#include "app/setup.h"
#include "engine/render/gui.h"

using namespace engine;

namespace {

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override { app::resetAll(); }
    void TearDown() override { app::resetAll(); }
};

TEST_F(GuiTest, AButtonFiresOnReleaseOnlyForAPressThatBeganInside) {
    struct Row {
        Vec2 press, release;
        bool fires;
        const char* label;
    };
    const Rect r{100, 100, 200, 50};
    for (Row row : {Row{{150, 120}, {160, 130}, true, "press and release inside"},
                    Row{{150, 120}, {50, 50}, false, "dragged off"},
                    Row{{50, 50}, {150, 120}, false, "slid on"}}) {
        gui::beginFrame();
        // The press and the release come in separate frames, so the button has to remember where
        // the press began.
        gui::setPointer(row.press, true, true, false);
        EXPECT_FALSE(gui::button(r, "Go")) << row.label;
        gui::beginFrame();
        gui::setPointer(row.release, false, false, true);
        EXPECT_EQ(gui::button(r, "Go"), row.fires) << row.label;
    }
}

TEST_F(GuiTest, GroupsOffsetAndDepthOrdersTheDrawList) {
    GuiStyle filled;
    filled.background = Color{1, 0, 0, 1};
    GuiStyle bare;
    gui::beginFrame();
    gui::setDepth(0);
    gui::beginGroup(Rect{10, 20, 100, 100});
    gui::label(Rect{5, 5, 10, 10}, "", &filled);  // a styled label draws its background too
    gui::label(Rect{5, 5, 10, 10}, "x", &bare);
    gui::endGroup();
    gui::setDepth(5);
    gui::box(Rect{0, 0, 1, 1}, &bare);
    const auto& list = gui::drawList();
    // Three widget calls give four commands, because the styled label adds a box even though its
    // text is empty.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0]->depth, 5);  // higher depth first: drawn underneath
    EXPECT_EQ(list[1]->kind, GuiCommand::Kind::Box);
    // The group's origin is added to the label's: 10 + 5 and 20 + 5, with the size unchanged.
    EXPECT_EQ(list[1]->rect, (Rect{15, 25, 10, 10}));
    EXPECT_EQ(list[2]->kind, GuiCommand::Kind::Label);
    EXPECT_EQ(list[3]->text, "x");
}

}  // namespace
