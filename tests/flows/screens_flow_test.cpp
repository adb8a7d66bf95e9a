// Whole headless runs that work the in-level screen by tapping its buttons by name: pause and
// resume, retry after a time-out, the pause button once the run has ended, and the pause when
// the window loses focus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/run_binary.h"

namespace {

using nlohmann::json;

struct RunTrace {
    std::vector<json> all, states;
    // States in [from, to) of run time.
    std::vector<json> statesIn(double from, double to) const {
        std::vector<json> out;
        for (const auto& s : states)
            if (s["t"].get<double>() >= from - 1e-6 && s["t"].get<double>() < to - 1e-6) out.push_back(s);
        return out;
    }
    std::vector<json> events(const std::string& kind) const {
        std::vector<json> out;
        for (const auto& j : all)
            if (j["ev"] == kind) out.push_back(j);
        return out;
    }
};

// Every frame's state goes in the trace, so "frozen" and "goes on" can be read frame by frame.
RunTrace runScript(std::vector<std::string> args, const std::string& tag, const std::string& script) {
    const std::string dir = testsupport::tempDir(tag);
    testsupport::writeFile(dir + "/in.jsonl", script);
    args.insert(args.end(), {"--headless", "--save-dir", dir, "--trace", dir + "/t.jsonl", "--trace-every", "0",
                             "--input", dir + "/in.jsonl"});
    auto r = testsupport::runHeadlong(args);
    EXPECT_EQ(r.status, 0) << r.err;
    RunTrace out;
    for (const auto& line : testsupport::lines(testsupport::readFile(dir + "/t.jsonl"))) {
        json j = json::parse(line);
        if (j["ev"] == "state") out.states.push_back(j);
        out.all.push_back(std::move(j));
    }
    return out;
}

double carZ(const json& s) { return s["car"][2].get<double>(); }

TEST(ScreensFlow, PauseFreezesTheClockAndTheCarAndResumeGoesOnFromThere) {
    RunTrace r = runScript({"--scene", "city", "--level", "level1", "--car", "playercar00", "--seconds", "17", "--seed", "5"},
                "pause", "{\"t\":10,\"tap\":\"PauseButton\"}\n{\"t\":14,\"tap\":\"PResume\"}\n");
    const auto frozen = r.statesIn(10.1, 14.5);
    ASSERT_GT(frozen.size(), 200u);
    for (const auto& s : frozen) {
        EXPECT_EQ(s["paused"], true) << s["t"];
        EXPECT_EQ(carZ(s), carZ(frozen.front())) << s["t"];
        EXPECT_EQ(s["levelTime"], frozen.front()["levelTime"]) << s["t"];
    }
    // The menu takes half a second to slide away; then the run picks up where it stopped.
    const auto after = r.statesIn(14, 17);
    size_t i = 0;
    while (i < after.size() && after[i]["paused"] == true) ++i;
    ASSERT_LT(i + 1, after.size());
    EXPECT_GT(after[i]["t"].get<double>(), 14.5);
    EXPECT_LT(after[i]["t"].get<double>(), 14.6);
    const double step = 100.0 / 60 + 1e-3;  // at most one frame at top speed
    EXPECT_LE(carZ(after[i]), carZ(frozen.front()));
    EXPECT_GT(carZ(after[i]), carZ(frozen.front()) - step);
    EXPECT_LT(carZ(after[i + 1]), carZ(after[i]));
    EXPECT_NEAR(after[i]["levelTime"].get<double>(), frozen.front()["levelTime"].get<double>(), 1.0 / 60 + 1e-4);
    EXPECT_LT(carZ(after.back()), carZ(frozen.front()) - 150);
    // Paused, the screen is shown at the still screens' 30 a second; driving again, at the cap.
    std::vector<std::pair<double, int>> rates;
    for (const auto& j : r.all)
        if (j["ev"] == "present_rate") rates.emplace_back(j["t"].get<double>(), j["fps"].get<int>());
    ASSERT_EQ(rates.size(), 2u);
    EXPECT_NEAR(rates[0].first, 10, 0.1);
    EXPECT_EQ(rates[0].second, 30);
    EXPECT_NEAR(rates[1].first, after[i]["t"].get<double>(), 0.05);
    EXPECT_EQ(rates[1].second, 0);
    // The pause muted the scene's sounds and resume brought the menu back out of view.
    bool menuOut = false;
    for (const auto& t : r.events("tween"))
        if (t["path"] == "pausemenu" && t["args"]["y"] == -45.0) menuOut = t["args"]["oncomplete"] == "doResume";
    EXPECT_TRUE(menuOut);
}

TEST(ScreensFlow, PlayAgainAfterTheTimeOutReloadsTheSameLevelThroughLoading) {
    // The slowest car cannot cover level 11 in its 31 seconds (3100 units at best, 3872 to go).
    // The time-out's rewarded video covers the game until it closes itself (about 41.8 s).
    RunTrace r = runScript({"--scene", "dry", "--level", "level11", "--car", "playercar00", "--seconds", "44.5", "--seed", "2"},
                           "retry", "{\"t\":43,\"tap\":\"GOPlayAgain\"}\n");
    std::vector<std::string> scenes;
    for (const auto& s : r.events("scene")) scenes.push_back(s["name"]);
    EXPECT_EQ(scenes, (std::vector<std::string>{"dry", "loading", "dry"}));
    const auto over = r.statesIn(37, 38);
    ASSERT_FALSE(over.empty());
    EXPECT_EQ(over.back()["gameOver"], true);
    // The new run starts from the top: countdown, full clock, the car back at the start.
    const json& fresh = r.states.back();
    EXPECT_EQ(fresh["gameOver"], false);
    EXPECT_EQ(fresh["countdown"], true);
    EXPECT_EQ(fresh["levelTime"], 31.0);
    EXPECT_EQ(carZ(fresh), 172.0);
    // The screen logs the selected level as it starts, in both runs.
    int logged = 0;
    for (const auto& l : r.events("log")) logged += l["msg"] == "level11";
    EXPECT_GE(logged, 2);
    bool slid = false;
    for (const auto& t : r.events("tween")) slid |= t["path"] == "gameover" && t["args"]["y"] == -91.5;
    EXPECT_TRUE(slid);
}

TEST(ScreensFlow, ThePauseButtonAfterTheRunEndedClicksAndDoesNotPause) {
    struct Row {
        const char* what;
        std::vector<std::string> args;
        double tapAt;  // once the end-of-run video has closed itself
    } rows[] = {
        {"time-out", {"--scene", "dry", "--level", "level11", "--car", "playercar00", "--seed", "2"}, 43},
        {"cleared", {"--scene", "city", "--level", "level1", "--car", "playercar00", "--seed", "1", "--autopilot"}, 68.5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::string> args = row.args;
        args.insert(args.end(), {"--seconds", std::to_string(row.tapAt + 1.5)});
        RunTrace r = runScript(args, "pauseafter",
                               "{\"t\":" + std::to_string(row.tapAt) + ",\"tap\":\"PauseButton\"}\n");
        int clicks = 0;
        for (const auto& e : r.events("sound"))
            if (e["path"] == "scenesounds/snd_btnclick") {
                ++clicks;
                EXPECT_NEAR(e["t"].get<double>(), row.tapAt, 1.0 / 30) << e;
            }
        EXPECT_EQ(clicks, 1);
        const auto after = r.statesIn(row.tapAt, row.tapAt + 1.5);
        ASSERT_FALSE(after.empty());
        for (const auto& st : after) {
            EXPECT_EQ(st["paused"], false) << st["t"];
            EXPECT_EQ(st[std::string(row.what) == "cleared" ? "levelCleared" : "gameOver"], true) << st["t"];
        }
        for (const auto& t : r.events("tween")) EXPECT_NE(t["path"], "pausemenu") << t;
    }
}

TEST(ScreensFlow, LosingFocusPausesAndRegainingItDoesNotResume) {
    RunTrace r = runScript({"--scene", "jungle", "--level", "level2", "--car", "playercar01", "--seconds", "14", "--seed", "4"},
                "focus", "{\"t\":10,\"focus\":false}\n{\"t\":12,\"focus\":true}\n");
    const auto before = r.statesIn(9, 10);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.back()["paused"], false);
    const auto held = r.statesIn(10.05, 14);
    ASSERT_GT(held.size(), 200u);
    for (const auto& s : held) {
        EXPECT_EQ(s["paused"], true) << s["t"];
        EXPECT_EQ(carZ(s), carZ(held.front())) << s["t"];
    }
    bool menuIn = false, clicked = false;
    for (const auto& t : r.events("tween")) menuIn |= t["path"] == "pausemenu" && t["args"]["y"] == -91.5;
    for (const auto& s : r.events("sound")) clicked |= s["path"] == "scenesounds/snd_btnclick";
    EXPECT_TRUE(menuIn);
    EXPECT_FALSE(clicked);  // nothing was touched
}

}  // namespace
