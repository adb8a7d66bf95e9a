// Whole runs of the front end through the game binary, driven by taps on objects by name and read
// back from the trace: launch to the main menu and through its buttons, the way back from a driving
// scene, and a cleared level's total reaching the leaderboard after the menu's sign-in.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/run_binary.h"

namespace {

using nlohmann::json;

struct MenuRun {
    int status = 0;
    std::string dir, err;
    json report;
    std::vector<json> all;
    std::vector<json> events(const std::string& kind) const {
        std::vector<json> out;
        for (const auto& j : all)
            if (j["ev"] == kind) out.push_back(j);
        return out;
    }
    std::vector<std::string> scenes() const {
        std::vector<std::string> out;
        for (const auto& s : events("scene")) out.push_back(s["name"]);
        return out;
    }
    // The values an event of `kind` on `path` took, in order (field `what`).
    std::vector<json> on(const std::string& kind, const std::string& path, const std::string& what) const {
        std::vector<json> out;
        for (const auto& j : all)
            if (j["ev"] == kind && j.value("path", "") == path) out.push_back(j[what]);
        return out;
    }
    bool logged(const std::string& text) const {
        for (const auto& j : events("log"))
            if (j["msg"].get<std::string>().find(text) != std::string::npos) return true;
        return false;
    }
};

MenuRun play(std::vector<std::string> args, const std::string& script, const std::string& dir) {
    testsupport::writeFile(dir + "/in.jsonl", script);
    args.insert(args.end(), {"--headless", "--save-dir", dir, "--trace", dir + "/t.jsonl", "--trace-every", "1",
                             "--report", dir + "/r.json", "--input", dir + "/in.jsonl", "--seed", "3"});
    auto r = testsupport::runHeadlong(args);
    MenuRun run;
    run.status = r.status;
    run.err = r.err;
    run.dir = dir;
    run.report = json::parse(testsupport::readFile(dir + "/r.json"), nullptr, false);
    for (const auto& line : testsupport::lines(testsupport::readFile(dir + "/t.jsonl"))) run.all.push_back(json::parse(line));
    return run;
}

// The splash takes 3 s and the menu's intro 1.5 s more; the taps wait for the buttons to be there.
TEST(FrontendFlow, LaunchThroughTheSplashToTheMenuThenSoundCreditsAndPlay) {
    const std::string dir = testsupport::tempDir("frontdoor");
    MenuRun r = play({"--seconds", "7.5"},
                 "{\"t\":5,\"tap\":\"btnsound\"}\n"
                 "{\"t\":5.5,\"tap\":\"btnInfo\"}\n"
                 "{\"t\":6,\"tap\":\"credits\"}\n"
                 "{\"t\":6.5,\"tap\":\"btnPlay\",\"hold\":0.2}\n",
                 dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> scenes = r.scenes();
    ASSERT_GE(scenes.size(), 2u);
    EXPECT_EQ(scenes[0], "splash");
    EXPECT_EQ(scenes[1], "mainmenu");
    for (const auto& s : r.events("scene")) {
        if (s["name"] == "mainmenu") {
            EXPECT_NEAR(s["t"].get<double>(), 3.0, 0.05);
        }
    }
    // The splash fades at the cap; the still menu and level selection are shown at 30 a second.
    std::vector<std::pair<std::string, int>> rates;
    std::string scene;
    for (const auto& j : r.all) {
        if (j["ev"] == "scene") scene = j["name"];
        if (j["ev"] == "present_rate") rates.emplace_back(scene, j["fps"].get<int>());
    }
    EXPECT_EQ(rates, (std::vector<std::pair<std::string, int>>{{"mainmenu", 30}}));
    int menus = 0;
    for (const auto& s : scenes) menus += s == "mainmenu";
    EXPECT_EQ(menus, 1);

    // Sound: on at the first launch, then off, remembered and shown.
    std::vector<json> sound;
    for (const auto& j : r.events("store"))
        if (j["key"] == "sound") sound.push_back(j["value"]);
    EXPECT_EQ(sound, (std::vector<json>{1, 0}));
    const auto volume = r.events("volume");
    ASSERT_FALSE(volume.empty());
    EXPECT_EQ(volume.back()["value"], 0.0);
    EXPECT_EQ(r.on("material", "menubuttons/btnsound", "name").back(), "mats/soundoff");
    EXPECT_EQ(r.report["store"]["sound"], 0);

    // Credits open and close; the buttons go and come back.
    EXPECT_EQ(r.on("active", "credits", "active"), (std::vector<json>{false, true, false}));
    // Play: pressed look while held, normal on release, the loading indicator, the buttons gone.
    EXPECT_EQ(r.on("material", "menubuttons/btnPlay", "name"),
              (std::vector<json>{"mats/mainmenubtnslight", "mats/mainmenubtns"}));
    // (shown after the credits closed; a scene that goes away takes them with it)
    EXPECT_EQ(r.on("active", "loadingindicator", "active")[1], true);
    EXPECT_EQ(r.on("active", "menubuttons", "active"), (std::vector<json>{false, true, false}));
    // Level selection is next; where it is not built yet, its load is refused and nothing breaks.
    const bool onward = scenes.back() == "levelselection";
    EXPECT_TRUE(onward || r.logged("cannot load scene 'levelselection'"));
    EXPECT_EQ(r.report["exit"], "seconds");

    // The next launch starts silent and shows the switch off.
    MenuRun again = play({"--seconds", "4"}, "", dir);
    ASSERT_EQ(again.status, 0) << again.err;
    ASSERT_FALSE(again.events("volume").empty());
    EXPECT_EQ(again.events("volume").front()["value"], 0.0);
    EXPECT_EQ(again.on("material", "menubuttons/btnsound", "name").front(), "mats/soundoff");
}


// A tap on the splash, by a finger or the mouse, goes to the main menu at once; once only.
TEST(FrontendFlow, ATapOnTheSplashGoesStraightToTheMenu) {
    struct Case {
        const char* label;
        const char* script;
    } cases[] = {
        {"finger", "{\"t\":1,\"touch\":{\"id\":0,\"phase\":\"began\",\"x\":640,\"y\":360}}\n"
                   "{\"t\":1.05,\"touch\":{\"id\":0,\"phase\":\"ended\",\"x\":640,\"y\":360}}\n"},
        {"mouse", "{\"t\":1,\"mouse\":{\"button\":0,\"down\":true,\"x\":640,\"y\":360}}\n"
                  "{\"t\":1.05,\"mouse\":{\"button\":0,\"down\":false,\"x\":640,\"y\":360}}\n"},
    };
    for (const Case& c : cases) {
        MenuRun r = play({"--seconds", "4"}, c.script, testsupport::tempDir(std::string("splashtap_") + c.label));
        ASSERT_EQ(r.status, 0) << r.err;
        const auto scenes = r.events("scene");
        ASSERT_EQ(scenes.size(), 2u) << c.label << ": the menu once, not again when the fade would have ended";
        EXPECT_EQ(scenes[1]["name"], "mainmenu") << c.label;
        EXPECT_NEAR(scenes[1]["t"].get<double>(), 1.0, 0.05) << c.label;
    }
}
TEST(FrontendFlow, MainMenuFromADrivingSceneGoesThroughLoadingToTheMenu) {
    MenuRun r = play({"--scene", "city", "--level", "level1", "--car", "playercar00", "--seconds", "12"},
                 "{\"t\":7,\"tap\":\"PauseButton\"}\n{\"t\":8,\"tap\":\"PMainMenu\"}\n", testsupport::tempDir("tomenu"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.scenes(), (std::vector<std::string>{"city", "loading", "mainmenu"}));
    EXPECT_EQ(r.report["scene"], "mainmenu");
    // The menu is whole again: its intro ran and its buttons grew.
    bool grew = false;
    for (const auto& t : r.events("tween")) grew |= t["path"] == "menubuttons/btnPlay" && t["kind"] == "scaleTo";
    EXPECT_TRUE(grew);
    EXPECT_TRUE(r.logged("User Authenticated"));
}

// A window or offscreen run goes by the wall clock, so how many steps a frame runs depends on the
// machine's load and the frame rate; a screenshot still shows the step its time falls in. The
// menu's tyre and glow turn by time, a little every step: shots a step apart differ, and the same
// times give the same pictures from runs at 30 and 60 frames a second.
TEST(FrontendFlow, AScreenshotShowsTheMenuAtItsTimeWhateverTheFrameRate) {
    const std::string dir = testsupport::tempDir("shots");
    auto shoot = [&](const std::string& fps, const std::vector<int>& steps) {
        std::vector<std::string> args{"--offscreen", "--mute",   "--scene", "mainmenu", "--ads",    "none", "--save-dir",
                                      "none",        "--seed",   "3",       "--width",  "480",      "--height", "320",
                                      "--fps",       fps,        "--seconds", "1.7"};
        for (int n : steps) {
            args.push_back("--screenshot");  // half a step before step n ends: step n shows it
            args.push_back(std::to_string((n - 0.5) / 60) + ":" + dir + "/" + fps + "_" + std::to_string(n) + ".png");
        }
        const auto r = testsupport::runHeadlong(args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::map<int, std::string> pictures;
        for (int n : steps) pictures[n] = testsupport::readFile(dir + "/" + fps + "_" + std::to_string(n) + ".png");
        return pictures;
    };
    // The tyre's spin runs from 1 s to 4 s into the menu.
    const auto at30 = shoot("30", {91, 92, 93, 94, 95, 96});
    const auto at60 = shoot("60", {91, 94, 95});
    for (int n = 91; n < 96; ++n) {
        ASSERT_FALSE(at30.at(n).empty()) << n;
        EXPECT_NE(at30.at(n), at30.at(n + 1)) << "steps " << n << " and " << n + 1 << " gave one picture";
    }
    for (const auto& [n, picture] : at60) EXPECT_EQ(picture, at30.at(n)) << "step " << n;
}

// Sign-in happens at the main menu; a level cleared after it, on Android, reports the banked total
// and it lands on the local leaderboard. Through level and car selection, so it needs them built.
TEST(FrontendFlow, OnAndroidALevelClearedAfterTheMenuSignInReachesTheLeaderboard) {
    const std::string dir = testsupport::tempDir("board");
    MenuRun r = play({"--platform", "android", "--autopilot", "--seconds", "90"},
                 "{\"t\":5,\"tap\":\"btnPlay\"}\n"
                 "{\"t\":8,\"tap\":\"level1\"}\n"
                 "{\"t\":11,\"tap\":\"playercar00\"}\n",
                 dir);
    if (r.logged("cannot load scene 'levelselection'")) GTEST_SKIP() << "level selection is not built in this tree";
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(r.logged("User Authenticated"));
    ASSERT_EQ(r.report["state"]["levelCleared"], true);
    const json total = r.report["store"]["TotalScore"];
    int reports = 0;
    for (const auto& j : r.events("services"))
        if (j["call"] == "reportScore") {
            ++reports;
            EXPECT_EQ(j["score"], total);
        }
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(r.logged("New score. = " + total.dump()));
    const json board = json::parse(testsupport::readFile(dir + "/leaderboard.json"), nullptr, false);
    ASSERT_TRUE(board.is_object());
    EXPECT_EQ(board["best"], total);
    EXPECT_EQ(board["last"], total);
}

}  // namespace
