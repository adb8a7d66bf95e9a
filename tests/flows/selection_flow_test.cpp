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

int sounds(const GameRun& r, const std::string& path, double from, double to) {
    int n = 0;
    for (const auto& j : r.of("sound"))
        n += j["path"] == path && j["t"].get<double>() >= from && j["t"].get<double>() < to;
    return n;
}

TEST(SelectionFlow, FromLaunchALevelIsChosenDrivenClearedAndLeftAndASecondRunBuysACarAndDrivesIt) {
    const std::string dir = testsupport::tempDir("wholegame");
    // Run 1: the splash, the main menu, Play, level 1, car 00; the autopilot drives and clears
    // the level (at 70.17 s with this seed; the rewarded video that follows closes itself at
    // 75.67 s); then "Next Level", level 2 on to car selection, and back twice to the main menu.
    GameRun one = play(dir, {"--autopilot", "--seed", "3", "--seconds", "86"},
                       tap(6.5, "btnPlay") + tap(8.5, "level1") + tap(10, "playercar00") + tap(78.5, "LCNextLevel") +
                           tap(81, "level2") + tap(82.5, "buttonback") + tap(84.5, "buttonback"));
    EXPECT_EQ(one.scenes(), (std::vector<std::string>{"splash", "mainmenu", "levelselection", "carselection", "loading", "city",
                                                       "levelselection", "carselection", "levelselection", "mainmenu"}));
    const double menu = one.sceneAt("mainmenu"), levels = one.sceneAt("levelselection"), city = one.sceneAt("city");
    ASSERT_GT(menu, 2.9);
    // The main menu stores the sound switch; entering level selection seeds the 26 lock flags
    // and the level shown first; nothing else.
    EXPECT_EQ(one.writes(0, levels), (std::vector<std::string>{"sound=1"}));
    const auto seeded = one.writes(levels, levels + 0.05);
    ASSERT_EQ(seeded.size(), 27u);
    EXPECT_EQ(seeded.front(), "playercar00locked=\"no\"");
    EXPECT_EQ(seeded.back(), "currentUnlockedLevel=\"level1\"");
    EXPECT_TRUE(one.showed("level1/target", "Target: 510m"));
    // The menu music plays on, started once, through level and car selection to the loading screen.
    EXPECT_EQ(sounds(one, "bgsound", 0, city), 1);
    // Choosing the car stores it; the level is driven in the city.
    EXPECT_EQ(one.writes(levels + 0.05, 60), (std::vector<std::string>{"selectedCar=\"playercar00\""}));
    ASSERT_GT(city, 10);
    // The clear unlocks level 2, banks the run and names it the level's best.
    const auto cleared = one.writes(60, 78);
    EXPECT_EQ(cleared.size(), 5u);
    EXPECT_TRUE(one.report["store"].value("level1_bestreplay", "").starts_with("level1-best-")) << one.report["store"].dump();
    EXPECT_EQ(one.report["store"]["currentUnlockedLevel"], "level2");
    EXPECT_EQ(one.report["store"]["level2_locked"], "no");
    const int banked = one.report["store"]["TotalScore"];
    EXPECT_GE(banked, 1000);
    // Back in level selection, level 2 is shown first with its texts and the banked points.
    EXPECT_GT(one.sceneAt("levelselection", 2), 78.5);
    EXPECT_TRUE(one.showed("level2/target", "Target: 530m"));
    EXPECT_TRUE(one.showed("level2/time", "Time: 58sec"));
    EXPECT_TRUE(one.showed("totalpoints", std::to_string(banked)));
    // Looking around and backing out to the main menu writes nothing.
    EXPECT_TRUE(one.writes(78, 90).empty());
    EXPECT_EQ(one.report["store"]["selectedCar"], "playercar00");
    EXPECT_EQ(one.report["store"]["level3_locked"], "yes");
    EXPECT_EQ(one.report["scene"], "mainmenu");

    // Run 2 on the same save folder: Play, level 2, nine free-points videos (each shows, rewards
    // after 5 s and closes itself; the next has loaded a second later), then car 02 bought with
    // the points and driven.
    std::string script = tap(6.5, "btnPlay") + tap(8.5, "level2");
    for (int k = 0; k < 9; ++k) script += tap(10 + 7 * k, "btnFreePoints2");
    script += tap(83, "buttonnext") + tap(84.5, "buttonnext") + tap(87, "unlock") + tap(88, "btnok") + tap(89.5, "playercar02");
    GameRun two = play(dir, {"--autopilot", "--seed", "4", "--seconds", "97"}, script);
    EXPECT_EQ(two.scenes(), (std::vector<std::string>{"splash", "mainmenu", "levelselection", "carselection", "loading", "jungle"}));
    EXPECT_TRUE(two.writes(0, 8).empty());  // seeded already, level 2 stored, the sound switch kept
    EXPECT_EQ(two.logged("AddCash"), 9);
    EXPECT_TRUE(two.showed("totalpoints", std::to_string(banked + 9000)));
    EXPECT_TRUE(two.showed("purchasewindow/pointsafterunlock", "Points after unlock: " + std::to_string(banked - 1000)));
    // The purchase is the points and the flag, once.
    const auto bought = two.writes(87.5, 89);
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

TEST(SelectionFlow, TheAutopilotAlonePlaysFromLaunchThroughTheMenusFromLevelToLevel) {
    const std::string dir = testsupport::tempDir("attract");
    GameRun r = play(dir, {"--autopilot", "--seed", "3", "--seconds", "150"}, "");
    const std::vector<std::string> start{"splash",  "mainmenu",       "levelselection", "carselection", "loading", "city",
                                         "levelselection", "carselection", "loading",  "jungle"};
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
