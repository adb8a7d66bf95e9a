#include "engine/render/render_scale.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/setup.h"
#include "engine/core/trace.h"

using namespace engine;

namespace {

constexpr double kTarget = 1.0 / 60.0;

class RenderScaleTest : public ::testing::Test {
protected:
    void SetUp() override { app::resetAll(); }
    void TearDown() override { app::resetAll(); }
    // `seconds` of frames shown every `interval`, each busy for `busy`; the scale after each second.
    static std::vector<float> run(int seconds, double interval, double busy) {
        std::vector<float> after;
        const int perSecond = static_cast<int>(1.0 / interval + 0.999);
        for (int s = 0; s < seconds; ++s) {
            for (int f = 0; f < perSecond; ++f) RenderScale::frameShown(interval, busy, kTarget);
            after.push_back(RenderScale::current());
        }
        return after;
    }
};

TEST_F(RenderScaleTest, ReadsAutoOrAScaleFromAHalfToOne) {
    struct Case {
        const char* text;
        bool ok;
        float scale;
    } cases[] = {{"auto", true, 1.0f}, {"0.5", true, 0.5f}, {"1", true, 1.0f},   {"0.75", true, 0.8f},
                 {"0.4", false, 0},    {"1.1", false, 0},   {"nan", false, 0},  {"", false, 0},
                 {"0.5x", false, 0},   {"Auto", false, 0},  {"-1", false, 0}};
    for (const Case& c : cases) {
        RenderScale::reset();
        std::string error;
        EXPECT_EQ(RenderScale::apply(c.text, error), c.ok) << c.text;
        if (c.ok) EXPECT_FLOAT_EQ(RenderScale::current(), c.scale) << c.text;
        else EXPECT_NE(error.find(std::string("\"") + c.text + "\""), std::string::npos) << error;
    }
}

TEST_F(RenderScaleTest, AutoStepsDownASecondAtATimeAndStopsAtAHalf) {
    RenderScale::setAuto();
    const std::vector<float> after = run(8, 0.030, 0.030);
    const std::vector<float> want{0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.5f, 0.5f, 0.5f};
    for (size_t i = 0; i < want.size(); ++i) EXPECT_FLOAT_EQ(after[i], want[i]) << "after second " << i + 1;
}

TEST_F(RenderScaleTest, AFewLateFramesDoNotStepDown) {
    RenderScale::setAuto();
    for (int s = 0; s < 3; ++s) {
        for (int f = 0; f < 55; ++f) RenderScale::frameShown(kTarget, 0.012, kTarget);
        for (int f = 0; f < 3; ++f) RenderScale::frameShown(0.030, 0.012, kTarget);  // a hitch
    }
    EXPECT_FLOAT_EQ(RenderScale::current(), 1.0f);
}

// Up again only after two seconds with room for the larger picture, and back to a scale that was
// too slow only after a hold that doubles each time it fails again: it settles, not see-saws.
TEST_F(RenderScaleTest, AutoGrowsBackWithHysteresis) {
    RenderScale::setFixed(0.6f);
    RenderScale::setAuto();  // Auto starts at the largest
    EXPECT_FLOAT_EQ(RenderScale::current(), 1.0f);
    run(4, 0.030, 0.030);
    ASSERT_FLOAT_EQ(RenderScale::current(), 0.6f);

    // 0.7 was too slow: with room to spare, 0.6 waits out a hold of four seconds first.
    EXPECT_EQ(run(4, kTarget, 0.004), (std::vector<float>{0.6f, 0.6f, 0.6f, 0.7f}));
    run(1, 0.030, 0.030);  // and 0.7 fails again: the hold doubles
    ASSERT_FLOAT_EQ(RenderScale::current(), 0.6f);
    EXPECT_EQ(run(8, kTarget, 0.004), (std::vector<float>{0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.7f}));

    // Up only when the busiest frame, grown by the larger picture's pixels, still leaves room:
    // at 0.7 that is (0.8 / 0.7)^2 times 11 ms (too much) or 9 ms (enough), for two seconds.
    EXPECT_EQ(run(3, kTarget, 0.011), (std::vector<float>{0.7f, 0.7f, 0.7f}));
    EXPECT_EQ(run(2, kTarget, 0.009), (std::vector<float>{0.7f, 0.8f}));
}

TEST_F(RenderScaleTest, AFixedScaleIgnoresTheFrameRate) {
    RenderScale::setFixed(0.7f);
    run(5, 0.050, 0.050);
    EXPECT_FLOAT_EQ(RenderScale::current(), 0.7f);
    EXPECT_EQ(RenderScale::describe(), "0.7");
    RenderScale::setAuto();
    EXPECT_EQ(RenderScale::describe(), "auto");
}

TEST_F(RenderScaleTest, EachChangeIsTraced) {
    const std::string path = (std::filesystem::path(::testing::TempDir()) / "render_scale_trace.jsonl").string();
    ASSERT_TRUE(trace::open(path));
    RenderScale::setAuto();
    run(3, 0.030, 0.030);
    RenderScale::setFixed(0.7f);  // already there: nothing to record
    trace::close();
    std::ifstream in(path);
    std::vector<nlohmann::json> changes;
    for (std::string line; std::getline(in, line);)
        if (auto j = nlohmann::json::parse(line); j["ev"] == "render_scale") changes.push_back(j);
    std::filesystem::remove(path);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_FLOAT_EQ(changes[2]["scale"].get<float>(), 0.7f);
    EXPECT_EQ(changes[2]["why"], "slow");
    EXPECT_EQ(changes[2]["auto"], true);
}

}  // namespace
