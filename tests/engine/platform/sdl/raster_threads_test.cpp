#include <gtest/gtest.h>

#include "engine/platform/sdl/sdl_platform.h"

// Enough rasteriser threads for the pixels, never fewer than two nor more than the cores.
TEST(SoftwareRasterThreadsTest, GrowsWithThePixelsWithinTheCores) {
    struct Case {
        int w, h;
        unsigned cores;
        int want;
    } cases[] = {
        {800, 480, 15, 2},   {1280, 720, 15, 2}, {1920, 1080, 15, 3}, {2400, 1080, 15, 4},
        {3840, 2160, 15, 12}, {7680, 4320, 15, 15}, {2400, 1080, 2, 2}, {1280, 720, 1, 1},
        {0, 0, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine::softwareRasterThreads(c.w, c.h, c.cores), c.want) << c.w << "x" << c.h << " on " << c.cores;
}
