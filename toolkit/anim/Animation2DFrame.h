// One frame of a clip: where it is drawn, its corner offsets, and which rectangle of which
// material it shows. The frame constructor is the whole conversion from an exported frame (pixels
// of a 480 x 320 design screen, y down) to drawing data (scene units, y up).
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/core/math.h"
#include "toolkit/anim/AnimationEnums.h"

class Animation2DFrame {
public:
    FrameFlags Flags = static_cast<FrameFlags>(0);
    engine::Vec2 FramePos;  // scene units, y up
    engine::Vec2 Correct;   // anchor to centre, rotated
    engine::Rect uvRect;    // texture coordinates, v = 0 at the bottom; negative width when mirrored
    engine::Rect ptRect;    // (x, y): rotated lower-left offset; (xMax, yMax): rotated lower-right
    int32_t MaterialIndex = 0;

    Animation2DFrame() = default;
    // The exported values in their exported order; name, opacity and wavName are not kept.
    Animation2DFrame(int materialIdx, std::string_view name, int opacity, float scaleX, float scaleY, float angle,
                     int anchorX, int anchorY, std::string_view wavName, int positionX, int positionY, int frameWidth,
                     int frameHeight, float oryginalWidth, float oryginalHeight, float left, float top);

    bool WindingCCW() const { return (Flags & FrameFlags::WindingCCW) != 0; }
    // FramePos - Correct: where the frame's anchor lies.
    engine::Vec2 Anchor() const { return FramePos - Correct; }
};
