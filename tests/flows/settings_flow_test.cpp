// Steering and the player's settings through whole headless runs of the game binary: every way
// of steering ends in the same car movement, the settings move the steering rule's thresholds,
// a phone without a motion sensor falls back to touch, the frame rate changes no outcome, and the
// settings screen is reached, worked and closed by a player's taps and keys.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/store/sqlite_store.h"
#include "tests/support/run_binary.h"

namespace {

using nlohmann::json;

struct Drive {
    std::vector<json> all, states;
    json report;
    // The car's x in the last state record at or before t.
    double carX(double t) const { return stateAt(t)["car"][0].get<double>(); }
    const json& stateAt(double t) const {
        const json* last = &states.front();
        for (const auto& s : states)
            if (s["t"].get<double>() <= t + 1e-6) last = &s;
        return *last;
    }
    std::vector<json> events(const std::string& kind) const {
        std::vector<json> out;
        for (const auto& j : all)
            if (j["ev"] == kind) out.push_back(j);
        return out;
    }
};

// The city's first level from its first frame (or `scene`), in `dir` (fresh when empty).
Drive drive(std::vector<std::string> args, const std::string& script, double seconds = 8, std::string dir = "",
            const std::string& scene = "city") {
    if (dir.empty()) dir = testsupport::tempDir("steer");
    args.insert(args.end(), {"--headless", "--scene", scene, "--level", "level1", "--car", "playercar00", "--seed", "3",
                             "--seconds", std::to_string(seconds), "--save-dir", dir, "--trace", dir + "/t.jsonl",
                             "--trace-every", "0.1", "--report", dir + "/r.json"});
    testsupport::writeFile(dir + "/in.jsonl", script);
    args.insert(args.end(), {"--input", dir + "/in.jsonl"});
    auto r = testsupport::runHeadlong(args);
    EXPECT_EQ(r.status, 0) << r.err;
    Drive run;
    for (const auto& line : testsupport::lines(testsupport::readFile(dir + "/t.jsonl"))) {
        json j = json::parse(line);
        if (j["ev"] == "state") run.states.push_back(j);
        run.all.push_back(std::move(j));
    }
    run.report = json::parse(testsupport::readFile(dir + "/r.json"));
    return run;
}

std::string tiltAt(double t, double x) {
    return "{\"t\":" + std::to_string(t) + ",\"tilt\":[" + std::to_string(x) + "," + std::to_string(-std::sqrt(1 - x * x)) +
           ",0]}\n";
}

// The car drives from about 5.3 s; a second of steering from 6 s moves it well off the centre.
constexpr double kSteerFrom = 6, kSteerTo = 7, kLook = 7.5;

TEST(SteeringFlow, KeysAndTouchHalvesSteerHeadlessLikeTheTiltTheyStandFor) {
    const double lean = 0.35;  // a full key press or a held half leans the pretend phone this far
    // The tilt each stands for, either way (the traffic is not the same on both sides).
    const double tiltX[2] = {drive({}, tiltAt(kSteerFrom, -lean) + tiltAt(kSteerTo, 0)).carX(kLook),
                             drive({}, tiltAt(kSteerFrom, lean) + tiltAt(kSteerTo, 0)).carX(kLook)};
    ASSERT_LT(tiltX[1], -2) << "a right tilt takes the car to the right (-x)";
    ASSERT_GT(tiltX[0], 2);

    struct Row {
        std::vector<std::string> args;
        std::string script;
        double sign;
        const char* label;
    } rows[] = {
        {{}, "{\"t\":6,\"key\":\"d\",\"down\":true}\n{\"t\":7,\"key\":\"d\",\"down\":false}\n", 1, "D held"},
        {{}, "{\"t\":6,\"key\":\"a\",\"down\":true}\n{\"t\":7,\"key\":\"a\",\"down\":false}\n", -1, "A held"},
        {{"--steering", "touch"},
         "{\"t\":6,\"touch\":{\"id\":1,\"phase\":\"began\",\"x\":1100,\"y\":300}}\n"
         "{\"t\":7,\"touch\":{\"id\":1,\"phase\":\"ended\",\"x\":1100,\"y\":300}}\n",
         1, "the right half held"},
        {{"--steering", "touch"},
         "{\"t\":6,\"touch\":{\"id\":1,\"phase\":\"began\",\"x\":200,\"y\":300}}\n"
         "{\"t\":7,\"touch\":{\"id\":1,\"phase\":\"ended\",\"x\":200,\"y\":300}}\n",
         -1, "the left half held"},
    };
    for (const Row& r : rows) {
        const Drive run = drive(r.args, r.script);
        // Same lane as the tilt (it eases in and out where the scripted tilt jumps).
        EXPECT_NEAR(run.carX(kLook), tiltX[r.sign > 0 ? 1 : 0], 0.8) << r.label;
        const double ramping = run.stateAt(kSteerFrom + 0.1)["tilt"].get<double>();
        EXPECT_GT(ramping * r.sign, 0.05) << r.label;
        EXPECT_LT(ramping * r.sign, lean - 0.05) << r.label << ": still leaning in 0.1 s after";
        EXPECT_EQ(run.stateAt(kLook)["steering"], r.args.empty() ? "tilt" : "touch");
    }
    // In touch mode the device's tilt does not steer; in tilt mode a held half does not.
    EXPECT_NEAR(drive({"--steering", "touch"}, tiltAt(kSteerFrom, lean)).carX(kLook), 0, 1e-6);
    EXPECT_NEAR(drive({}, rows[2].script).carX(kLook), 0, 1e-6);
    // A finger on a speed-up pedal (low right, at 1280 x 720) is the pedal's, not steering; so is
    // one on the HUD at the top.
    for (const char* at : {"\"x\":1103,\"y\":173", "\"x\":1100,\"y\":680"}) {
        const std::string hold = std::string("{\"t\":6,\"touch\":{\"id\":1,\"phase\":\"began\",") + at + "}}\n";
        const Drive pedal = drive({"--steering", "touch"}, hold);
        EXPECT_NEAR(pedal.carX(kLook), 0, 1e-6) << at;
        EXPECT_EQ(pedal.stateAt(kLook)["tilt"], 0) << at;
    }
}

TEST(SteeringFlow, NeutralAndSensitivityMoveTheDeadZoneAndTheCutOff) {
    // A second of `tilt`, then the device held at `rest`.
    auto x = [](std::vector<std::string> args, double tilt, double rest = 0) {
        return drive(std::move(args), tiltAt(0, rest) + tiltAt(kSteerFrom, tilt) + tiltAt(kSteerTo, rest)).carX(kLook);
    };
    struct Row {
        std::vector<std::string> args;
        double tilt;
        double likeTilt;  // the tilt at the defaults that steers the same; 0: straight
        const char* label;
    } rows[] = {
        {{"--tilt-neutral", "0.3"}, 0.3, 0, "held at the neutral: straight"},
        {{"--tilt-neutral", "0.3"}, 0.33, 0, "the dead zone is around the neutral"},
        {{"--tilt-neutral", "0.3"}, 0.5, 0.2, "0.2 past the neutral steers as 0.2 did"},
        {{"--tilt-neutral", "0.3"}, 0.1, -0.2, "0.2 short of it steers the other way"},
        {{"--tilt-neutral", "0.3"}, 0.92, 0, "the cut-off is 0.6 past the neutral"},
        {{"--tilt-sensitivity", "200"}, 0.1, 0.2, "200 %: half the tilt"},
        {{"--tilt-sensitivity", "200"}, 0.04, 0.08, "200 %: a tilt in the old dead zone steers"},
        {{"--tilt-sensitivity", "200"}, 0.31, 0, "200 %: cut off at 0.3"},
        {{"--tilt-sensitivity", "50"}, 0.4, 0.2, "50 %: twice the tilt"},
    };
    for (const Row& r : rows) {
        const double want = r.likeTilt == 0 ? 0 : x({}, r.likeTilt);
        if (r.likeTilt != 0) {
            ASSERT_GT(std::fabs(want), 0.5) << r.label << ": the reference steers";
        }
        const double rest = r.args[0] == "--tilt-neutral" ? 0.3 : 0;
        EXPECT_NEAR(x(r.args, r.tilt, rest), want, 0.01) << r.label;
    }
}

TEST(SteeringFlow, APhoneWithoutMotionSwitchesToTouchOnceAndKeepsIt) {
    const std::string touch = "{\"t\":6,\"touch\":{\"id\":1,\"phase\":\"began\",\"x\":1100,\"y\":300}}\n";
    struct Row {
        std::vector<std::string> args;
        std::string script;
        bool switches;
        const char* label;
    } rows[] = {
        {{"--platform", "android"}, touch, true, "no motion within 1.5 s of the first touch"},
        {{"--platform", "android"}, touch + tiltAt(7, 0), false, "a motion reading 1 s after the touch"},
        {{"--platform", "desktop"}, touch, false, "a desktop keeps its keys"},
    };
    for (const Row& r : rows) {
        const std::string dir = testsupport::tempDir("fallback");
        const Drive run = drive(r.args, r.script, 9, dir);
        const auto settings = run.events("setting");
        ASSERT_EQ(settings.size(), r.switches ? 1u : 0u) << r.label;
        int notices = 0;
        for (const json& t : run.events("text"))
            if (t["text"] == "No motion sensor: touch the left or right side to steer") ++notices;
        EXPECT_EQ(notices, r.switches ? 1 : 0) << r.label;
        if (!r.switches) continue;
        EXPECT_NEAR(settings[0]["t"].get<double>(), 7.5, 1.0 / 60 + 1e-6) << r.label;
        EXPECT_EQ(settings[0]["value"], "touch");
        EXPECT_EQ(run.stateAt(7.4)["steering"], "tilt");
        EXPECT_EQ(run.stateAt(7.6)["steering"], "touch");
        EXPECT_LT(run.carX(9), -1) << "the finger still held steers right once switched";
        EXPECT_EQ(run.report["store"]["settingSteering"], "touch");
        // The next run on this device starts in touch mode and says nothing more.
        const Drive next = drive(r.args, touch, 9, dir);
        EXPECT_EQ(next.states.front()["steering"], "touch");
        EXPECT_TRUE(next.events("setting").empty());
    }
}

TEST(SteeringFlow, StoredSettingsSurviveARestartAndADamagedOneFallsBackAlone) {
    const std::string dir = testsupport::tempDir("stored");
    {
        std::string error;
        auto store = engine::SqliteStore::open(dir, error);
        ASSERT_TRUE(store) << error;
        store->set("settingTiltSensitivity", int64_t{200});
        store->set("settingSteering", std::string("sideways"));
        store->set("settingFps", int64_t{45});
        store->set("settingMusicVolume", std::string("loud"));
    }
    const Drive run = drive({}, tiltAt(kSteerFrom, 0.1) + tiltAt(kSteerTo, 0), 8, dir);
    const double reference = drive({}, tiltAt(kSteerFrom, 0.2) + tiltAt(kSteerTo, 0)).carX(kLook);
    EXPECT_NEAR(run.carX(kLook), reference, 0.01) << "the stored 200 % holds";
    EXPECT_EQ(run.states.front()["steering"], "tilt");
    std::vector<std::string> warned;
    for (const json& l : run.events("log"))
        for (const char* key : {"settingSteering", "settingFps", "settingMusicVolume", "settingTiltSensitivity"})
            if (l["msg"].get<std::string>().find(key) != std::string::npos) warned.push_back(key);
    EXPECT_EQ(warned, (std::vector<std::string>{"settingSteering", "settingMusicVolume", "settingFps"}));
    EXPECT_EQ(run.report["frames"], 8 * 60) << "45 is no frame rate: 60";
}

TEST(SteeringFlow, ThirtyFramesASecondPlaysTheSameRunAsSixty) {
    // A whole level with steering changes on frame boundaries of both rates.
    std::string script;
    for (int i = 0; i < 12; ++i) script += tiltAt(6 + i * 1.5, (i % 3 - 1) * 0.3);
    const Drive sixty = drive({"--fps", "60"}, script, 40);
    const Drive thirty = drive({"--fps", "30"}, script, 40);
    EXPECT_EQ(sixty.report["frames"], 2400);
    EXPECT_EQ(thirty.report["frames"], 1200) << "two steps a shown frame";
    EXPECT_EQ(thirty.report["state"], sixty.report["state"]);
    EXPECT_EQ(thirty.report["store"], sixty.report["store"]);
    EXPECT_EQ(thirty.states.size(), sixty.states.size());
    for (size_t i = 0; i < std::min(thirty.states.size(), sixty.states.size()); ++i)
        ASSERT_EQ(thirty.states[i], sixty.states[i]) << "state " << i;
}

std::string tap(double t, const std::string& name) { return "{\"t\":" + std::to_string(t) + ",\"tap\":\"" + name + "\"}\n"; }
std::string key(double t, const std::string& k) {
    return "{\"t\":" + std::to_string(t) + ",\"key\":\"" + k + "\",\"down\":true}\n{\"t\":" + std::to_string(t + 0.1) +
           ",\"key\":\"" + k + "\",\"down\":false}\n";
}

TEST(SettingsScreen, FromTheMainMenuItsTapsChangeSettingsAndDoneWritesThemTogether) {
    const std::string dir = testsupport::tempDir("screen");
    // The gear, then a choice, a slider tapped at its middle, Calibrate held at a tilt, and Done.
    const std::string script = tiltAt(0, 0.25) + tap(2.5, "btnsettings") + tap(3, "settings/steering/face1") +
                               tap(3.3, "settings/sensitivity/track") + tap(3.6, "settings/calibrate/face0") +
                               tap(3.9, "settings/framerate/face1") + tap(4.2, "settings/settingsdone");
    const Drive run = drive({}, script, 5, dir, "mainmenu");
    EXPECT_EQ(run.report["exit"], "seconds");
    const json& store = run.report["store"];
    EXPECT_EQ(store["settingSteering"], "touch");
    EXPECT_EQ(store["settingTiltSensitivity"], 130) << "the middle of 50 .. 200, to its step";
    EXPECT_NEAR(store["settingTiltNeutral"].get<int>(), 250, 1);
    EXPECT_EQ(store["settingFps"], 30);
    EXPECT_EQ(store["settingMusicVolume"], 100);
    // Each change is traced when made; the store takes them all in the one frame Done closes in.
    std::vector<std::string> changed;
    for (const json& e : run.events("setting")) changed.push_back(e["key"]);
    EXPECT_EQ(changed, (std::vector<std::string>{"settingSteering", "settingTiltSensitivity", "settingTiltNeutral",
                                                 "settingFps"}));
    std::vector<long> frames;
    for (const json& e : run.events("store"))
        if (e["key"].get<std::string>().starts_with("setting")) frames.push_back(e["frame"].get<long>());
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames.front(), frames.back());
    EXPECT_GE(frames.front() / 60.0, 4.2);

    // They hold in the next run, where loading them is no change.
    const Drive next = drive({}, "", 2, dir, "mainmenu");
    EXPECT_EQ(next.states.front()["steering"], "touch");
    EXPECT_TRUE(next.events("setting").empty());
}

TEST(SettingsScreen, EscapeClosesItAloneAndItTakesEveryTouchWhileOpen) {
    // In the menu, Escape closes the board and does not quit; Play under the board is not reached.
    const Drive menu = drive({}, tap(2.5, "btnsettings") + key(3, "escape") + tap(3.5, "btnsettings"), 4.5, "", "mainmenu");
    EXPECT_EQ(menu.report["exit"], "seconds") << "Escape closed the board, and did not quit";
    EXPECT_EQ(menu.report["scene"], "mainmenu");
    const std::string dir = testsupport::tempDir("covered");
    testsupport::writeFile(dir + "/in.jsonl", tap(2.5, "btnsettings") + tap(3, "btnPlay"));
    auto r = testsupport::runHeadlong({"--headless", "--scene", "mainmenu", "--seconds", "4", "--save-dir", dir, "--input",
                                       dir + "/in.jsonl"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("'btnPlay' is covered by"), std::string::npos) << r.err;

    // Over the pause panel the game stays paused; Escape closes the board, not the pause.
    const Drive level = drive({}, tap(6, "PauseButton") + tap(6.8, "PSettings") + tap(7.2, "settings/steering/face1") +
                                      key(7.5, "escape") + tap(8, "PResume"),
                              9);
    for (double t : {6.9, 7.3, 7.7}) EXPECT_EQ(level.stateAt(t)["paused"], true) << t;
    EXPECT_EQ(level.stateAt(8.9)["paused"], false);
    EXPECT_EQ(level.stateAt(8.9)["steering"], "touch");
    EXPECT_EQ(level.report["store"]["settingSteering"], "touch");
}

}  // namespace
