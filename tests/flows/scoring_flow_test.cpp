// Whole levels through the game binary: won at the finish line by the autopilot, lost on the clock,
// read back from the report's store and the trace.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/run_binary.h"

namespace {

using nlohmann::json;

struct LevelRun {
    json report;
    std::vector<json> trace;
    int count(const std::string& kind, const std::string& field, const std::string& value) const {
        int n = 0;
        for (const auto& j : trace)
            if (j["ev"] == kind && j.contains(field) && j[field] == value) ++n;
        return n;
    }
    bool cleared() const { return report["state"]["levelCleared"] == true; }
};

LevelRun play(const std::string& scene, const std::string& level, const std::string& car, int seed, double seconds,
         std::vector<std::string> extra = {}, const std::string& script = "") {
    const std::string dir = testsupport::tempDir("scoring");
    std::vector<std::string> args = {"--headless", "--scene", scene, "--level", level, "--car", car,
                                     "--seed", std::to_string(seed), "--seconds", std::to_string(seconds),
                                     "--save-dir", dir, "--report", dir + "/r.json", "--trace", dir + "/t.jsonl",
                                     "--trace-every", "0.5"};
    if (!script.empty()) {
        testsupport::writeFile(dir + "/in.jsonl", script);
        args.insert(args.end(), {"--input", dir + "/in.jsonl"});
    }
    args.insert(args.end(), extra.begin(), extra.end());
    auto r = testsupport::runHeadlong(args);
    EXPECT_EQ(r.status, 0) << r.err;
    LevelRun run;
    run.report = json::parse(testsupport::readFile(dir + "/r.json"), nullptr, false);
    for (const auto& line : testsupport::lines(testsupport::readFile(dir + "/t.jsonl"))) run.trace.push_back(json::parse(line));
    return run;
}

TEST(ScoringFlow, TheAutopilotClearsLevelOneAndBanksIt) {
    int cleared = 0;
    for (int seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(seed);
        LevelRun r = play("city", "level1", "playercar00", seed, 66, {"--autopilot"});
        if (!r.cleared()) continue;
        ++cleared;
        const json& store = r.report["store"];
        EXPECT_EQ(store["TotalScore"], r.report["state"]["points"].get<int>() + 1000);
        EXPECT_EQ(store["currentUnlockedLevel"], "level2");
        EXPECT_EQ(store["level2_locked"], "no");
        EXPECT_EQ(r.report["state"]["gameOver"], false);
        EXPECT_EQ(r.count("sound", "path", "scenesounds/snd_levelcleared"), 1);
        EXPECT_EQ(r.count("services", "call", "reportScore"), 0);  // not on the desktop
    }
    EXPECT_GE(cleared, 8);
}

// Eight copies of the game clearing level 1 at once on one save folder: every clear is banked.
TEST(ScoringFlow, CopiesClearingAtOnceOnOneSaveFolderLoseNoPoints) {
    const std::string dir = testsupport::tempDir("together");
    constexpr int kCopies = 8;
    std::vector<testsupport::RunResult> results(kCopies);
    std::vector<std::thread> copies;
    for (int i = 0; i < kCopies; ++i)
        copies.emplace_back([&, i] {
            results[static_cast<size_t>(i)] = testsupport::runHeadlong(
                {"--headless", "--autopilot", "--scene", "city", "--level", "level1", "--car", "playercar00", "--seed",
                 std::to_string(i + 1), "--seconds", "66", "--save-dir", dir, "--report", "-"});
        });
    for (auto& t : copies) t.join();
    int banked = 0;
    for (const auto& r : results) {
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("store:"), std::string::npos) << r.err;
        const json j = json::parse(r.out);
        if (j["state"]["levelCleared"] == true) banked += j["state"]["points"].get<int>() + 1000;
    }
    EXPECT_GT(banked, 0);
    auto r = testsupport::runHeadlong({"--headless", "--scene", "sandbox", "--frames", "1", "--save-dir", dir, "--report", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(json::parse(r.out)["store"]["TotalScore"], banked);
}

// Started straight in a driving scene, the run never passed the main menu's sign-in: the total is
// reported and refused, and nothing is kept (the front-end flow test follows a signed-in run).
TEST(ScoringFlow, OnAndroidTheBankedTotalIsReportedAndWithoutSignInRefused) {
    LevelRun r = play("city", "level1", "playercar00", 1, 66, {"--autopilot", "--platform", "android"});
    ASSERT_TRUE(r.cleared());
    ASSERT_EQ(r.count("services", "call", "reportScore"), 1);
    for (const auto& j : r.trace)
        if (j["ev"] == "services" && j["call"] == "reportScore") {
            EXPECT_EQ(j["score"], r.report["store"]["TotalScore"]);
        }
    bool refused = false;
    for (const auto& j : r.trace)
        if (j["ev"] == "log") refused |= j["msg"].get<std::string>().find("ffailed") != std::string::npos;
    EXPECT_TRUE(refused);
}

// The centre line of the city is clear of traffic, so a flat device drives through; a player who
// holds a tilt rides the edge into the outer lane and loses the run on crashes.
TEST(ScoringFlow, ALevelLostOnTheClockBanksNothing) {
    LevelRun r = play("city", "level1", "playercar00", 3, 70, {}, "{\"t\":0,\"tilt\":[0.3,-0.95,0]}\n");
    EXPECT_GE(r.count("sound", "path", "scenesounds/snd_carcrash"), 2);
    EXPECT_EQ(r.report["state"]["gameOver"], true);
    EXPECT_EQ(r.report["state"]["levelCleared"], false);
    EXPECT_EQ(r.count("sound", "path", "scenesounds/snd_gameover"), 1);
    int switches = 0;
    bool was = false;
    for (const auto& j : r.trace)
        if (j["ev"] == "state") {
            if (j["gameOver"] != was) ++switches;
            was = j["gameOver"];
        }
    EXPECT_EQ(switches, 1);  // set once and never cleared
    EXPECT_EQ(r.count("store", "key", "TotalScore"), 0);
    EXPECT_FALSE(r.report["store"].contains("TotalScore"));
    EXPECT_FALSE(r.report["store"].contains("currentUnlockedLevel"));
    // The clock ran at real time from the start of the run: out 58 s after the swoop.
    for (const auto& j : r.trace)
        if (j["ev"] == "sound" && j["path"] == "scenesounds/snd_gameover") {
            EXPECT_NEAR(j["t"].get<double>(), 5.3 + 58, 0.1);
        }
}

// With a state record closing every frame, each record before it belongs to that frame: contacts,
// their sounds and the finish line's store writes happen inside physics steps, and carry the frame
// they happen in, so the state that follows them already shows what they changed.
TEST(ScoringFlow, EveryRecordCarriesTheFrameItHappenedIn) {
    const std::string dir = testsupport::tempDir("frames");
    auto r = testsupport::runHeadlong({"--headless", "--scene", "city", "--level", "level1", "--car", "playercar00",
                                       "--seed", "1", "--seconds", "63", "--autopilot", "--save-dir", dir, "--trace",
                                       dir + "/t.jsonl", "--trace-every", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<json> pending;
    long lastFrame = -1;
    int pickups = 0, banked = 0;
    for (const auto& line : testsupport::lines(testsupport::readFile(dir + "/t.jsonl"))) {
        json j = json::parse(line);
        if (j["ev"] != "state") {
            pending.push_back(std::move(j));
            continue;
        }
        EXPECT_EQ(j["frame"].get<long>(), lastFrame + 1);
        lastFrame = j["frame"].get<long>();
        for (const auto& e : pending) {
            ASSERT_EQ(e["frame"], j["frame"]) << e;
            ASSERT_EQ(e["t"], j["t"]) << e;
            if (e["ev"] == "sound" && e["path"].get<std::string>().starts_with("scenesounds/snd_collect")) ++pickups;
            if (e["ev"] == "store" && e["key"] == "TotalScore") {
                ++banked;
                EXPECT_EQ(j["levelCleared"], true);
                EXPECT_EQ(e["value"], j["points"].get<int>() + 1000);
            }
        }
        pending.clear();
    }
    EXPECT_GT(pickups, 0);
    EXPECT_EQ(banked, 1);
}

TEST(ScoringFlow, TheLongestLevelIsWinnable) {
    bool won = false;
    for (int seed = 1; seed <= 3 && !won; ++seed) {
        LevelRun r = play("dry", "level16", "playercar09", seed, 110, {"--autopilot"});
        if (!r.cleared()) continue;
        won = true;
        EXPECT_EQ(r.report["store"]["currentUnlockedLevel"], "level16");
        EXPECT_EQ(r.report["store"]["TotalScore"], r.report["state"]["points"].get<int>() + 11000);
    }
    EXPECT_TRUE(won);
}

}  // namespace
