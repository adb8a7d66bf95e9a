/*
 * Turns one exported frame into the rectangles and offsets a sprite quad is drawn with. The
 * anchor-to-centre offset comes first, because the drawing position is built from it; texture
 * coordinates and corner offsets follow independently.
 */
#include "toolkit/anim/Animation2DFrame.h"

#include <cmath>

#include "engine/core/detmath.h"

namespace {
using engine::kPi;
constexpr float kScale = 0.1f;   // scene units per design pixel
constexpr float kHeight = 32.0f; // design screen height in scene units
}  // namespace

Animation2DFrame::Animation2DFrame(int materialIdx, std::string_view /*name*/, int /*opacity*/, float scaleX,
                                   float scaleY, float angle, int anchorX, int anchorY, std::string_view /*wavName*/,
                                   int positionX, int positionY, int frameWidth, int frameHeight, float oryginalWidth,
                                   float oryginalHeight, float left, float top) {
    MaterialIndex = materialIdx;
    const float w = scaleX * oryginalWidth * kScale;
    const float h = scaleY * oryginalHeight * kScale;
    const float a = angle * kPi / 180.0f;
    const float c = engine::dm::cos(a), s = engine::dm::sin(a);
    const auto ax = static_cast<float>(anchorX), ay = static_cast<float>(anchorY);
    // The anchor counts from the top left with y down, so the two differences are taken in
    // opposite order. Width 40, anchorX 10 and scaleX 1 give (20 - 10) * 0.1 = 1 unit to the
    // right.
    const float dx = (oryginalWidth * 0.5f - ax) * scaleX * kScale;
    const float dy = (ay - oryginalHeight * 0.5f) * scaleY * kScale;
    // Turns by minus the angle, the same turn the corners get below.
    Correct = {c * dx + s * dy, c * dy - s * dx};
    FramePos.x = static_cast<float>(positionX) * kScale + Correct.x - ax * kScale;
    const float p = static_cast<float>(positionY) * kScale - Correct.y - ay * kScale;

    const auto fw = static_cast<float>(frameWidth), fh = static_cast<float>(frameHeight);
    uvRect.x = left / fw;
    // Rows count down from the top while v counts up: top 64 and height 64 in a texture 256 high
    // give y = 1 - 0.25 - 0.25 = 0.5 and yMax = 0.75.
    uvRect.y = 1.0f - oryginalHeight / fh - top / fh;
    uvRect.setXMax(oryginalWidth / fw + left / fw);
    uvRect.setYMax(oryginalHeight / fh + uvRect.y);
    if (w < 0) {
        const float x = uvRect.x;
        const float xMax = uvRect.xMax();
        uvRect.x = xMax;          // keeps the width...
        uvRect.setXMax(x);        // ...then turns it negative
        Flags = static_cast<FrameFlags>(Flags | FrameFlags::WindingCCW);
    } else {
        Flags = static_cast<FrameFlags>(Flags | FrameFlags::WindingCW);
    }
    FramePos.y = kHeight - p;

    const float b = angle * (-kPi) / 180.0f;
    const float cb = engine::dm::cos(b), sb = engine::dm::sin(b);
    auto rotate = [cb, sb](float x, float y) { return engine::Vec2{cb * x - sb * y, sb * x + cb * y}; };
    // The quad is centred on zero, so its two upper corners are these negated.
    const engine::Vec2 p1 = rotate(-w / 2, -h / 2), p2 = rotate(w / 2, -h / 2);
    ptRect.x = p1.x;
    ptRect.y = p1.y;
    ptRect.setXMax(p2.x);
    ptRect.setYMax(p2.y);
}
