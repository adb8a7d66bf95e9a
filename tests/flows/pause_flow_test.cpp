// A paused level through the game binary: nothing the player sees in the world moves on, in the
// countdown and its camera swoop as in the run, and the speed-up buttons change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/run_binary.h"

namespace {

using nlohmann::json;

std::vector<json> runCity(const std::string& tag, double seconds, const std::string& script) {
    const std::string dir = testsupport::tempDir(tag);
    testsupport::writeFile(dir + "/in.jsonl", script);
    auto r = testsupport::runHeadlong({"--headless", "--seed", "5", "--scene", "city", "--seconds", std::to_string(seconds),
                                       "--save-dir", dir, "--input", dir + "/in.jsonl", "--trace", dir + "/t.jsonl",
                                       "--trace-every", "0.25"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<json> out;
    for (const auto& line : testsupport::lines(testsupport::readFile(dir + "/t.jsonl"))) out.push_back(json::parse(line));
    return out;
}

std::string escapeAt(double t) {
    return "{\"t\":" + std::to_string(t) + ",\"key\":\"escape\",\"down\":true}\n{\"t\":" + std::to_string(t + 0.05) +
           ",\"key\":\"escape\",\"down\":false}\n";
}

// The state records in [from, to] of run time.
std::vector<json> states(const std::vector<json>& trace, double from, double to) {
    std::vector<json> out;
    for (const auto& j : trace)
        if (j["ev"] == "state" && j["t"].get<double>() >= from - 1e-9 && j["t"].get<double>() <= to + 1e-9) out.push_back(j);
    return out;
}

TEST(PauseFlow, PausedInTheCountdownOrItsSwoopNothingMovesOnAndResumingPicksUpWhereItStopped) {
    // The countdown runs 4.3 s and the swoop 1 s more; paused at 2 s ("3") and at 4.6 s (mid-swoop),
    // each for 4 s, then resumed; the pause menu takes a moment to leave.
    for (double at : {2.0, 4.6}) {
        SCOPED_TRACE(at);
        const auto trace = runCity("swoop", 14, escapeAt(at) + escapeAt(at + 4));
        const auto held = states(trace, at + 0.5, at + 4);
        ASSERT_GE(held.size(), 10u);
        for (const auto& s : held) {
            EXPECT_TRUE(s["paused"].get<bool>());
            EXPECT_TRUE(s["countdown"].get<bool>());
            EXPECT_EQ(s["camera"], held.front()["camera"]);
        }
        // No countdown text changes while paused.
        for (const auto& j : trace)
            if (j["ev"] == "text" && j["path"] == "countdown") {
                const double t = j["t"];
                EXPECT_FALSE(t > at + 0.1 && t < at + 4) << j.dump();
            }
        // After the pause the run starts as late as the pause was long, give or take the menu's slide.
        double started = -1;
        for (const auto& s : states(trace, 0, 14))
            if (!s["countdown"].get<bool>()) {
                started = s["t"];
                break;
            }
        EXPECT_GT(started, 5.3 + 4);
        EXPECT_LT(started, 5.3 + 4 + 1.5);
    }
}

TEST(PauseFlow, SpeedUpTapsWhilePausedChangeNoSpeed) {
    // The run is under way at 5.3 s; paused at 7 s, the speed-up buttons are tapped at 8 s and 8.5 s.
    const std::string taps = std::string("{\"t\":7,\"tap\":\"PauseButton\"}\n") + "{\"t\":8,\"tap\":\"speedupleft\"}\n" +
                             "{\"t\":8.5,\"tap\":\"speedupright\"}\n";
    const auto trace = runCity("speedup", 9.5, taps);
    const auto paused = states(trace, 7.5, 9.5);
    ASSERT_GE(paused.size(), 6u);
    for (const auto& s : paused) {
        EXPECT_TRUE(s["paused"].get<bool>());
        EXPECT_EQ(s["speed"], paused.front()["speed"]);
    }
}

}  // namespace
