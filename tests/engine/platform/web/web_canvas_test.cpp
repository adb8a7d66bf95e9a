#include <gtest/gtest.h>

#include <cmath>

#include "engine/platform/web/web_canvas.h"

// The canvas takes the CSS size times the pixel ratio, never more than twice, and a ratio the
// page cannot give (none, zero, negative) as one.
TEST(WebCanvasTest, CssSizeTimesTheRatioUpToTwo) {
    struct Case {
        double w, h, ratio;
        int wantW, wantH;
    } cases[] = {
        {800, 480, 1, 800, 480},       {800, 480, 1.5, 1200, 720},   {800, 480, 2, 1600, 960},
        {800, 480, 3, 1600, 960},      {411.43, 231.43, 2.625, 822, 462}, {800, 480, 0, 800, 480},
        {800, 480, -2, 800, 480},      {800, 480, NAN, 800, 480},    {800, 480, INFINITY, 800, 480},
        {0.2, 0.2, 1, 1, 1},
    };
    for (const Case& c : cases) {
        const engine::web::CanvasPixels px = engine::web::canvasPixels(c.w, c.h, c.ratio);
        EXPECT_EQ(px.width, c.wantW) << c.w << " x " << c.h << " at " << c.ratio;
        EXPECT_EQ(px.height, c.wantH) << c.w << " x " << c.h << " at " << c.ratio;
    }
}
