// The game played whole through the binary: level selection, car selection, a level driven by the
// autopilot, "Next Level", and back out; a second run on the same save folder that earns free
// points, buys a car and drives it; and the autopilot on its own going from level to level.
// The store is read at each step from the trace and at the end from the report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/store/sqlite_store.h"
#include "tests/support/run_binary.h"

namespace {

using nlohmann::json;

struct GameRun {
    json report;
    std::vector<json> trace;
    std::vector<json> of(const std::string& kind) const {
        std::vector<json> out;
        for (const auto& j : trace)
            if (j["ev"] == kind) out.push_back(j);
        return out;
    }
    std::vector<std::string> scenes() const {
        std::vector<std::string> out;
        for (const auto& j : of("scene")) out.push_back(j["name"]);
        return out;
    }
    // Store writes in [from, to) of run time, as "key=value".
    std::vector<std::string> writes(double from, double to) const {
        std::vector<std::string> out;
        for (const auto& j : of("store"))
            if (j["t"].get<double>() >= from && j["t"].get<double>() < to)
                out.push_back(j["key"].get<std::string>() + "=" + j["value"].dump());
        return out;
    }
    double sceneAt(const std::string& name, int nth = 1) const {
        for (const auto& j : of("scene"))
            if (j["name"] == name && --nth == 0) return j["t"];
        return -1;
    }
    bool showed(const std::string& path, const std::string& text) const {
        for (const auto& j : of("text"))
            if (j["path"] == path && j["text"] == text) return true;
        return false;
    }
    int logged(const std::string& msg) const {
        int n = 0;
        for (const auto& j : of("log")) n += j["msg"] == msg;
        return n;
    }
};

GameRun play(const std::string& dir, std::vector<std::string> args, const std::string& script) {
    args.insert(args.end(), {"--headless", "--save-dir", dir, "--report", dir + "/r.json", "--trace", dir + "/t.jsonl",
                             "--trace-every", "0.5"});
    if (!script.empty()) {
        testsupport::writeFile(dir + "/in.jsonl", script);
        args.insert(args.end(), {"--input", dir + "/in.jsonl"});
    }
    auto r = testsupport::runHeadlong(args);
    EXPECT_EQ(r.status, 0) << r.err;
    GameRun run;
    run.report = json::parse(testsupport::readFile(dir + "/r.json"), nullptr, false);
    for (const auto& line : testsupport::lines(testsupport::readFile(dir + "/t.jsonl"))) run.trace.push_back(json::parse(line));
    return run;
}

std::string tap(double t, const std::string& name) {
    return "{\"t\":" + std::to_string(t) + ",\"tap\":\"" + name + "\"}\n";
}

TEST(SelectionFlow, ALevelChosenDrivenAndClearedThenNextLevelAndBackOutAndASecondRunBuysACar) {
    const std::string dir = testsupport::tempDir("wholegame");
    // Run 1: level 1, car 00, the autopilot drives and clears it (at 63.65 s with this seed; the
    // rewarded video that follows closes itself at 69.15 s), then "Next Level", level 2 on to car
    // selection, and back twice.
    GameRun one = play(dir, {"--scene", "levelselection", "--autopilot", "--seed", "3", "--seconds", "79"},
                   tap(2, "level1") + tap(3.5, "playercar00") + tap(72, "LCNextLevel") + tap(74.5, "level2") +
                       tap(76, "buttonback") + tap(78, "buttonback"));
    EXPECT_EQ(one.scenes(), (std::vector<std::string>{"levelselection", "carselection", "loading", "city", "levelselection",
                                                       "carselection", "levelselection"}));
    // Entering: the first run's 26 lock flags and the level shown first; nothing else.
    const auto seeded = one.writes(0, 0.05);
    ASSERT_EQ(seeded.size(), 27u);
    EXPECT_EQ(seeded.front(), "playercar00locked=\"no\"");
    EXPECT_EQ(seeded.back(), "currentUnlockedLevel=\"level1\"");
    EXPECT_TRUE(one.showed("level1/target", "Target: 510m"));
    // Choosing the car stores it; the level is driven in the city.
    EXPECT_EQ(one.writes(0.05, 60), (std::vector<std::string>{"selectedCar=\"playercar00\""}));
    ASSERT_GT(one.sceneAt("city"), 3.5);
    // The clear unlocks level 2 and banks the run.
    const auto cleared = one.writes(60, 72);
    ASSERT_EQ(cleared.size(), 3u);
    EXPECT_EQ(cleared[0], "currentUnlockedLevel=\"level2\"");
    EXPECT_EQ(cleared[1], "level2_locked=\"no\"");
    const int banked = one.report["store"]["TotalScore"];
    EXPECT_GE(banked, 1000);
    // Back in level selection, level 2 is shown first with its texts and the banked points.
    EXPECT_GT(one.sceneAt("levelselection", 2), 72);
    EXPECT_TRUE(one.showed("level2/target", "Target: 530m"));
    EXPECT_TRUE(one.showed("level2/time", "Time: 58sec"));
    EXPECT_TRUE(one.showed("totalpoints", std::to_string(banked)));
    // Looking around and backing out writes nothing.
    EXPECT_TRUE(one.writes(72, 80).empty());
    EXPECT_EQ(one.report["store"]["selectedCar"], "playercar00");
    EXPECT_EQ(one.report["store"]["level3_locked"], "yes");

    // Run 2 on the same save folder: level 2, nine free-points videos (each shows, rewards after
    // 5 s and closes itself; the tap after it asks for the next one), then car 02 bought with the
    // points and driven.
    std::string script = tap(2, "level2");
    for (int k = 0; k < 9; ++k) script += tap(3 + 8 * k, "btnFreePoints2") + tap(9.5 + 8 * k, "btnFreePoints2");
    script += tap(76, "buttonnext") + tap(77.5, "buttonnext") + tap(80, "unlock") + tap(81, "btnok") + tap(82.5, "playercar02");
    GameRun two = play(dir, {"--scene", "levelselection", "--autopilot", "--seed", "4", "--seconds", "90"}, script);
    EXPECT_EQ(two.scenes(), (std::vector<std::string>{"levelselection", "carselection", "loading", "jungle"}));
    EXPECT_TRUE(two.writes(0, 0.05) == std::vector<std::string>{});  // seeded already, level 2 stored
    EXPECT_EQ(two.logged("AddCash"), 9);
    EXPECT_TRUE(two.showed("totalpoints", std::to_string(banked + 9000)));
    EXPECT_TRUE(two.showed("purchasewindow/pointsafterunlock", "Points after unlock: " + std::to_string(banked - 1000)));
    // The purchase is the points and the flag, once.
    const auto bought = two.writes(80.5, 82);
    ASSERT_EQ(bought.size(), 2u);
    EXPECT_EQ(bought[0], "TotalScore=" + std::to_string(banked - 1000));
    EXPECT_EQ(bought[1], "playercar02locked=\"no\"");
    const json& store = two.report["store"];
    EXPECT_EQ(store["TotalScore"], banked - 1000);
    EXPECT_EQ(store["playercar02locked"], "no");
    EXPECT_EQ(store["selectedCar"], "playercar02");
    // The run is in the jungle with car 02's top speed.
    EXPECT_EQ(two.report["state"]["maxSpeed"], 115.0);
}

TEST(SelectionFlow, TheAutopilotAloneGoesOnFromLevelToLevel) {
    const std::string dir = testsupport::tempDir("attract");
    GameRun r = play(dir, {"--scene", "levelselection", "--autopilot", "--seed", "3", "--seconds", "140"}, "");
    const std::vector<std::string> start{"levelselection", "carselection", "loading", "city",  "levelselection",
                                         "carselection",   "loading",      "jungle"};
    const auto scenes = r.scenes();
    ASSERT_GE(scenes.size(), start.size());
    EXPECT_EQ(std::vector<std::string>(scenes.begin(), scenes.begin() + static_cast<long>(start.size())), start);
    EXPECT_EQ(r.report["store"]["level3_locked"], "no");
    EXPECT_EQ(r.report["store"]["currentUnlockedLevel"], "level3");
}

TEST(SelectionFlow, TheAutopilotBuysTheNextCarWhenThePointsAllowAndDrivesIt) {
    const std::string dir = testsupport::tempDir("autobuy");
    {
        std::string error;
        auto store = engine::SqliteStore::open(dir, error);
        ASSERT_TRUE(store) << error;
        store->set("TotalScore", int64_t{12400});
    }
    GameRun r = play(dir, {"--scene", "levelselection", "--autopilot", "--seed", "3", "--seconds", "12"}, "");
    EXPECT_EQ(r.scenes(), (std::vector<std::string>{"levelselection", "carselection", "loading", "city"}));
    const json& store = r.report["store"];
    EXPECT_EQ(store["TotalScore"], 2400);
    EXPECT_EQ(store["playercar02locked"], "no");
    EXPECT_EQ(store["selectedCar"], "playercar02");
    EXPECT_TRUE(r.showed("purchasewindow/pointsafterunlock", "Points after unlock: 2400"));
}

}  // namespace
