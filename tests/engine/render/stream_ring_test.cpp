#include "engine/render/stream_ring.h"

#include <gtest/gtest.h>

#include <deque>
#include <utility>
#include <vector>

using engine::StreamRing;

namespace {

// A renderer's use of the ring against a GPU `lag` frames behind: every write is placed as the
// renderer does (retire the oldest frame and ask again, or grow with none in flight), and checked
// against the ranges the frames not yet retired, this one's included, may still be read from.
struct Sim {
    StreamRing ring;
    std::deque<std::vector<std::pair<size_t, size_t>>> inFlight;  // ranges of each fenced frame
    std::vector<std::pair<size_t, size_t>> current;
    int grows = 0;

    static bool overlaps(std::pair<size_t, size_t> a, std::pair<size_t, size_t> b) {
        return a.first < b.first + b.second && b.first < a.first + a.second;
    }
    void write(size_t bytes) {
        std::optional<size_t> at;
        while (!(at = ring.place(bytes))) {
            if (ring.inFlight() > 0) {
                ring.retireOldest();
                inFlight.pop_front();
            } else {
                ring.grow(bytes);
                ++grows;
                inFlight.clear();
                current.clear();  // what came before is in the old storage
            }
        }
        ASSERT_EQ(*at % StreamRing::kAlign, 0u);
        ASSERT_LE(*at + bytes, ring.capacity()) << "a write runs past the end";
        const std::pair<size_t, size_t> r{*at, bytes};
        for (const auto& frame : inFlight)
            for (const auto& used : frame) ASSERT_FALSE(overlaps(r, used)) << "over a frame in flight at " << *at;
        for (const auto& used : current) ASSERT_FALSE(overlaps(r, used)) << "over this frame's own writes at " << *at;
        current.push_back(r);
    }
    void endFrame(size_t lag) {
        if (ring.endFrame()) inFlight.push_back(std::move(current));
        current.clear();
        while (ring.inFlight() > lag) {  // the GPU got past these
            ring.retireOldest();
            inFlight.pop_front();
        }
    }
};

TEST(StreamRingTest, NeverWritesOverWhatAFrameInFlightReadsAndStopsGrowing) {
    struct Case {
        const char* what;
        std::vector<size_t> writes;  // a frame's
        size_t lag;
    } cases[] = {
        {"one write a frame, the GPU a frame behind", {4000}, 1},
        {"odd sizes that wrap mid-frame", {1000, 37, 2500, 999}, 2},
        {"a GPU as far behind as the ring holds", {300, 300, 300}, 3},
        {"a GPU further behind than that: the renderer waits", {5000, 123}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sim sim;
        for (int frame = 0; frame < 200; ++frame) {
            for (size_t w : c.writes) sim.write(w);
            if (::testing::Test::HasFatalFailure()) return;
            sim.endFrame(c.lag);
            if (frame == 10) sim.grows = 0;
        }
        EXPECT_EQ(sim.grows, 0) << "storage still growing after the first frames";
    }
}

TEST(StreamRingTest, GrowsForAFrameLargerThanItHoldsAndForgetsTheOldStorage) {
    Sim sim;
    for (int frame = 0; frame < 20; ++frame) {
        sim.write(1000);
        sim.endFrame(1);
    }
    const size_t before = sim.ring.capacity();
    sim.grows = 0;
    sim.write(before + 1);  // more than the whole storage
    EXPECT_EQ(sim.grows, 1);
    EXPECT_GE(sim.ring.capacity(), (before + 1) * StreamRing::kFramesHeld);
    EXPECT_EQ(sim.ring.inFlight(), 0u);
    sim.endFrame(1);
    for (int frame = 0; frame < 20; ++frame) {
        sim.write(before + 1);
        sim.endFrame(1);
    }
    EXPECT_EQ(sim.grows, 1);
    EXPECT_FALSE(sim.ring.endFrame()) << "a frame that wrote nothing needs no fence";
}

}  // namespace
