/*
 * Checks the sprite toolkit's plain data without starting the engine: the geometry a frame's
 * constructor derives from pixel values, the flags and frame slots of a clip, and the string
 * helpers. The geometry is table-driven, with one picture placed under different anchors,
 * mirroring and turns.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "toolkit/anim/Animation2DEvent.h"
#include "toolkit/anim/Animation2DFrame.h"
#include "toolkit/anim/StringHelper.h"

namespace {

struct FrameCase {
    const char* label;
    float scaleX;
    // In pixels, 10 to a unit. The expected positions fit x = (position - anchor) / 10 + correct.x
    // and y = 32 - (position - anchor) / 10 + correct.y; the centred case gives 24 - 5 = 19 and 32
    // - 13.5 = 18.5.
    int anchorX, anchorY, positionX, positionY;
    float angle;
    // expected
    engine::Vec2 correct, framePos;
    float uvX, uvXMax;
    FrameFlags flags;
    // Two corners of the picture rather than a bounding box: both ends of one long edge, which is
    // why ptY equals ptYMax until the picture is turned.
    float ptX, ptY, ptXMax, ptYMax;
};

// A 100 x 50 picture at (10, 20) of a 512 x 256 texture.
const FrameCase kFrameCases[] = {
    {"centred anchor, no turn", 1, 50, 25, 240, 160, 0, {0, 0}, {19, 18.5f}, 10 / 512.0f, 110 / 512.0f, WindingCW,
     -5, -2.5f, 5, -2.5f},
    {"mirrored: texture rectangle and corners swap, winding flips", -1, 50, 25, 240, 160, 0, {0, 0}, {19, 18.5f},
     110 / 512.0f, 10 / 512.0f, WindingCCW, 5, -2.5f, -5, -2.5f},
    {"anchor at the top-left corner, at the origin", 1, 0, 0, 0, 0, 0, {5, -2.5f}, {5, 29.5f}, 10 / 512.0f,
     110 / 512.0f, WindingCW, -5, -2.5f, 5, -2.5f},
    {"anchor at the top-left, turned 90 degrees", 1, 0, 0, 240, 160, 90, {-2.5f, -5}, {21.5f, 11}, 10 / 512.0f,
     110 / 512.0f, WindingCW, -2.5f, 5, -2.5f, -5},
};

TEST(Animation2DFrameTest, FrameConstructorWorkedExamples) {
    constexpr float kTol = 1e-5f;
    for (const FrameCase& c : kFrameCases) {
        SCOPED_TRACE(c.label);
        Animation2DFrame f(3, "pic", 255, c.scaleX, 1, c.angle, c.anchorX, c.anchorY, "snd", c.positionX, c.positionY,
                           512, 256, 100, 50, 10, 20);
        EXPECT_EQ(f.MaterialIndex, 3);
        EXPECT_NEAR(f.Correct.x, c.correct.x, kTol);
        EXPECT_NEAR(f.Correct.y, c.correct.y, kTol);
        EXPECT_NEAR(f.FramePos.x, c.framePos.x, kTol);
        EXPECT_NEAR(f.FramePos.y, c.framePos.y, kTol);
        EXPECT_NEAR(f.uvRect.x, c.uvX, kTol);
        EXPECT_NEAR(f.uvRect.xMax(), c.uvXMax, kTol);
        // The picture's y counts from the top and uv from the bottom: 256 - 20 - 50 = 186 and 256
        // - 20 = 236. Neither mirroring nor turning changes them.
        EXPECT_NEAR(f.uvRect.y, 186 / 256.0f, kTol);
        EXPECT_NEAR(f.uvRect.yMax(), 236 / 256.0f, kTol);
        EXPECT_EQ(f.Flags, c.flags);
        EXPECT_EQ(f.WindingCCW(), c.flags == WindingCCW);
        EXPECT_NEAR(f.ptRect.x, c.ptX, kTol);
        EXPECT_NEAR(f.ptRect.y, c.ptY, kTol);
        EXPECT_NEAR(f.ptRect.xMax(), c.ptXMax, kTol);
        EXPECT_NEAR(f.ptRect.yMax(), c.ptYMax, kTol);
    }
}

// Only a negative scaleX flips the winding; 0 falls on the unmirrored side.
TEST(Animation2DFrameTest, ZeroWidthCountsAsNotMirrored) {
    Animation2DFrame f(0, "", 0, 0, 1, 0, 0, 0, "", 0, 0, 64, 64, 10, 10, 0, 0);
    EXPECT_EQ(f.Flags, WindingCW);
}

TEST(Animation2DEventTest, ConstructorsFlagsAndSlots) {
    Animation2DEvent none;
    EXPECT_EQ(none.Fps, 0);
    EXPECT_EQ(none.Flags, EVENT_ONCE);
    EXPECT_TRUE(none.Frames.empty());

    Animation2DEvent slots(12, EVENT_LOOP | EVENT_DONT_STOP_WAV, 3);
    ASSERT_EQ(slots.FrameCount(), 3);
    EXPECT_EQ(slots.Frames[1].Flags, 0) << "an empty slot until SetFrame fills it";
    slots.SetFrame(1, Animation2DFrame(0, "", 0, -1, 1, 0, 0, 0, "", 0, 0, 64, 64, 10, 10, 0, 0));
    EXPECT_EQ(slots.Frames[1].Flags, WindingCCW);
    EXPECT_TRUE(slots.Loop());
    EXPECT_TRUE(slots.DontStopWav());
    EXPECT_FALSE(slots.HideAfterStop());
}

TEST(StringHelperTest, RemoveAndIsNullOrEmpty) {
    // The number is how many leading characters to keep. Past the end the whole text comes back,
    // and a negative count gives an empty one.
    EXPECT_EQ(StringHelper::Remove("abcdef", 2), "ab");
    EXPECT_EQ(StringHelper::Remove("abc", 10), "abc");
    EXPECT_EQ(StringHelper::Remove("abc", -1), "");
    EXPECT_TRUE(StringHelper::IsNullOrEmpty(std::nullopt));
    EXPECT_TRUE(StringHelper::IsNullOrEmpty(""));
    EXPECT_FALSE(StringHelper::IsNullOrEmpty(" "));
}

}  // namespace
