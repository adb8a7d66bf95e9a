/*
 * Runs the game's binary with many command lines and checks its exit status, its messages on
 * stderr and the JSON report that "--report -" sends to stdout. Status 0 is a run that finished
 * and 2 is one refused or stopped by bad input. One test calls the script parser directly, since
 * it needs no scene. Runs that play a scene get temporary save folders, so they do not touch a
 * player's progress.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/input_script.h"
#include "tests/support/run_binary.h"

using testsupport::runHeadlong;

namespace {

TEST(RunnerTest, TenHeadlessFramesGiveAReport) {
    auto r = runHeadlong({"--headless", "--frames", "10", "--seed", "3", "--scene", "sandbox", "--report", "-",
                          "--save-dir", testsupport::tempDir("save")});
    ASSERT_EQ(r.status, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["frames"], 10);
    EXPECT_EQ(j["exit"], "frames");
    EXPECT_EQ(j["seed"], 3);
    EXPECT_EQ(j["scene"], "sandbox");
    // Without --dt a frame is 1/60 s, so ten frames make about 0.1667 s of game time.
    EXPECT_NEAR(j["seconds"].get<double>(), 10.0 / 60.0, 1e-6);
    // Only the presence of the timings is checked, as their values depend on the machine.
    for (const char* k : {"mean", "p50", "p99", "max"}) EXPECT_TRUE(j["frame_ms"].contains(k)) << k;
    EXPECT_TRUE(j["store"].is_object());
    EXPECT_EQ(j["state"]["scene"], "sandbox");
}

TEST(RunnerTest, SecondsAndQuitEndTheRun) {
    std::string dir = testsupport::tempDir("quit");
    // The comment and the blank line must be skipped, or the script would be refused as bad JSON.
    testsupport::writeFile(dir + "/in.jsonl", "# quit early\n\n{\"t\":0.5,\"quit\":true}\n");
    auto r = runHeadlong({"--headless", "--seconds", "2", "--scene", "sandbox", "--input", dir + "/in.jsonl",
                          "--report", "-", "--save-dir", dir});
    ASSERT_EQ(r.status, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["exit"], "quit");
    // The quit may take effect one frame after its time, so the tolerance is one frame plus
    // rounding.
    EXPECT_NEAR(j["seconds"].get<double>(), 0.5, 1.0 / 60 + 1e-6);
    r = runHeadlong({"--headless", "--seconds", "1", "--dt", "0.1", "--scene", "sandbox", "--report", "-",
                     "--save-dir", dir});
    ASSERT_EQ(r.status, 0) << r.err;
    j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["exit"], "seconds");
    // Ten additions of 0.1 give slightly less than 1 in doubles, so a bare comparison of the
    // summed time with 1 would let an eleventh frame run.
    EXPECT_EQ(j["frames"], 10);
}

TEST(RunnerTest, BadCommandLinesExitTwoNamingTheFlag) {
    struct Row {
        std::vector<std::string> args;
        std::string mentions;
    };
    // Each row is matched by its flag, except the unknown scene, which is matched by the name that
    // was given. The last two rows use folders that do not exist, which is found before the run
    // and so gives 2.
    std::vector<Row> rows = {
        {{"--headless", "--bogus"}, "--bogus"},
        {{"--headless", "--frames", "ten"}, "--frames"},
        {{"--headless", "--dt", "0"}, "--dt"},
        {{"--headless", "--platform", "ios"}, "--platform"},
        {{"--headless", "--scene", "nowhere"}, "nowhere"},
        {{"--headless", "--screenshot", "soon.png"}, "--screenshot"},
        {{"--headless", "--input", "/nonexistent/script.jsonl"}, "--input"},
        {{"--headless", "--report", "/nonexistent/dir/report.json"}, "--report"},
        {{"--headless", "--trace", "/nonexistent/dir/trace.jsonl"}, "--trace"},
    };
    std::string save = testsupport::tempDir("badflags");
    for (auto& row : rows) {
        auto args = row.args;
        // The save folder is added to every row so that a command line accepted by mistake would
        // still not write elsewhere.
        args.insert(args.end(), {"--save-dir", save});
        auto r = runHeadlong(args);
        EXPECT_EQ(r.status, 2) << row.mentions;
        EXPECT_NE(r.err.find(row.mentions), std::string::npos) << r.err;
    }
}

TEST(InputScriptTest, BadLinesAreNamedByNumber) {
    struct Row {
        std::string text;
        int line;
        std::string what;
    };
    std::vector<Row> rows = {
        {"{\"t\":1,\"tap\":\"X\"}\n{oops}\n", 2, "JSON"},
        {"# c\n{\"tap\":\"X\"}\n", 2, "\"t\""},
        {"{\"t\":2,\"quit\":true}\n{\"t\":1,\"quit\":true}\n", 2, "back in time"},
        {"{\"t\":1,\"key\":\"warp\",\"down\":true}\n", 1, "warp"},
        {"{\"t\":1,\"tilt\":[1,2]}\n", 1, "tilt"},
        {"{\"t\":1,\"tap\":\"A\",\"quit\":true}\n", 1, "exactly one"},
        {"{\"t\":1,\"touch\":{\"id\":0,\"phase\":\"lifted\",\"x\":1,\"y\":2}}\n", 1, "lifted"},
        {"{\"t\":1,\"mouse\":{\"button\":5,\"down\":true,\"x\":1,\"y\":2}}\n", 1, "button"},
        {"{\"t\":1,\"mouse\":{\"button\":4294967296,\"down\":true,\"x\":1,\"y\":2}}\n", 1, "button"},
        {"{\"t\":1,\"quit\":false}\n", 1, "quit"},
    };
    for (auto& row : rows) {
        std::vector<app::ScriptEvent> evs;
        std::string err;
        EXPECT_FALSE(app::parseInputScript(row.text, "s.jsonl", evs, err)) << row.text;
        EXPECT_NE(err.find("s.jsonl:" + std::to_string(row.line) + ":"), std::string::npos) << err;
        EXPECT_NE(err.find(row.what), std::string::npos) << err;
    }
    std::vector<app::ScriptEvent> evs;
    std::string err;
    // A good script shows that the refusals above are not simply the parser's answer to
    // everything. Times must not go back, and here they rise from 0 to 3.
    ASSERT_TRUE(app::parseInputScript(
        "{\"t\":0,\"tilt\":[0.2,-0.98,0]}\n{\"t\":1.5,\"tap\":\"PauseButton\",\"hold\":0.5}\n"
        "{\"t\":2,\"focus\":false}\n{\"t\":3,\"key\":\"left\",\"down\":true}\n",
        "ok.jsonl", evs, err))
        << err;
    // One event comes from each line, in order, so the indexes below are the script's lines
    // counted from 0.
    ASSERT_EQ(evs.size(), 4u);
    EXPECT_EQ(evs[1].name, "PauseButton");
    EXPECT_DOUBLE_EQ(evs[1].hold, 0.5);
    EXPECT_FALSE(evs[2].focus);
    EXPECT_EQ(evs[3].key, engine::Key::Left);
}

TEST(RunnerTest, BadScriptExitsTwoBeforeRunning) {
    std::string dir = testsupport::tempDir("bad");
    testsupport::writeFile(dir + "/in.jsonl", "{\"t\":1,\"tap\":\"X\"}\n{\"t\":\"soon\",\"quit\":true}\n");
    auto r = runHeadlong({"--headless", "--frames", "5", "--input", dir + "/in.jsonl", "--save-dir", dir});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("in.jsonl:2:"), std::string::npos) << r.err;
}

// Whether an object exists is known only when its tap is due, so this script passes the parser and
// fails at 0.2 s. The message must lead back to the script's line, and the report is still
// written, with "error" as its exit.
TEST(RunnerTest, TapOnAMissingObjectStopsTheRunNamingLineObjectAndScene) {
    std::string dir = testsupport::tempDir("tap");
    // At t = 0 the first scene is already there to tap.
    testsupport::writeFile(dir + "/in.jsonl", "{\"t\":0,\"tap\":\"Box2\"}\n{\"t\":0.2,\"tap\":\"NoSuchButton\"}\n");
    auto r = runHeadlong({"--headless", "--seconds", "1", "--scene", "sandbox", "--input", dir + "/in.jsonl",
                          "--report", "-", "--save-dir", dir});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(":2:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("NoSuchButton"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("sandbox"), std::string::npos) << r.err;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["exit"], "error");
}

// Scripted input lands only where a finger could. In level 1 the countdown runs to about 5.3 s;
// the pause button appears with the run and the panels wait above the screen until called.
TEST(RunnerTest, ScriptedInputLandsOnlyWhereAFingerCould) {
    const std::string pause = "{\"t\":6,\"tap\":\"PauseButton\"}\n";
    // Positions count from 0, so on a 1280 x 720 screen x = 1280 is already outside while (0, 719)
    // is a valid corner. Even a touch that ends off screen is refused, not only one that begins
    // there.
    struct Row {
        std::string script;
        int status;
        std::string says;  // with the line, for refusals
    } rows[] = {
        {"{\"t\":2,\"tap\":\"GOPlayAgain\"}\n", 2, ":1: 'GOPlayAgain' is off screen at (640, "},
        {"{\"t\":7,\"tap\":\"LCMainMenu\"}\n", 2, ":1: 'LCMainMenu' is off screen at (640, "},
        {"{\"t\":2,\"tap\":\"PauseButton\"}\n", 2, ":1: 'PauseButton' is inactive"},
        {pause + "{\"t\":7,\"tap\":\"gameplayUI/disp/time\"}\n", 2, ":2: 'time' is covered by 'disabled'"},
        {"{\"t\":2,\"touch\":{\"id\":0,\"phase\":\"began\",\"x\":640,\"y\":3686}}\n", 2,
         ":1: touch at (640, 3686) is off the 1280 x 720 screen"},
        {"{\"t\":2,\"touch\":{\"id\":0,\"phase\":\"ended\",\"x\":-0.5,\"y\":10}}\n", 2,
         ":1: touch at (-0.5, 10) is off the 1280 x 720 screen"},
        {"{\"t\":2,\"mouse\":{\"button\":0,\"down\":true,\"x\":1280,\"y\":20}}\n", 2,
         ":1: mouse at (1280, 20) is off the 1280 x 720 screen"},
        {pause + "{\"t\":7,\"tap\":\"PResume\"}\n{\"t\":8,\"tap\":\"speedupleft\"}\n", 0, ""},
        {"{\"t\":2,\"touch\":{\"id\":0,\"phase\":\"began\",\"x\":0,\"y\":719}}\n", 0, ""},
    };
    for (const auto& row : rows) {
        std::string dir = testsupport::tempDir("finger");
        testsupport::writeFile(dir + "/in.jsonl", row.script);
        // Nine seconds leave time for the latest entry, at 8 s, to be played.
        auto r = runHeadlong({"--headless", "--seconds", "9", "--scene", "city", "--input", dir + "/in.jsonl",
                              "--report", "-", "--save-dir", dir});
        EXPECT_EQ(r.status, row.status) << row.script << r.err;
        // An accepted script leaves no refusal to look for.
        if (row.status == 0) continue;
        EXPECT_NE(r.err.find("in.jsonl" + row.says), std::string::npos) << r.err;
        EXPECT_EQ(nlohmann::json::parse(r.out)["exit"], "error");
    }
}

TEST(RunnerTest, TwoIdenticalRunsGiveIdenticalTraces) {
    std::string dir = testsupport::tempDir("same");
    std::string a = dir + "/a.jsonl", b = dir + "/b.jsonl";
    for (const std::string& t : {a, b}) {
        // Each run gets a new save folder, so the second does not start from progress the first
        // one stored.
        std::string save = testsupport::tempDir("save");
        auto r = runHeadlong({"--headless", "--seconds", "3", "--seed", "11", "--trace", t, "--trace-every", "0.5",
                              "--save-dir", save});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    std::string ta = testsupport::readFile(a);
    EXPECT_FALSE(ta.empty());
    // The traces must match byte for byte, so a clock time, an address or an unseeded random value
    // in them would fail here.
    EXPECT_EQ(ta, testsupport::readFile(b));
    auto ls = testsupport::lines(ta);
    ASSERT_FALSE(ls.empty());
    auto first = nlohmann::json::parse(ls.front());
    EXPECT_TRUE(first.contains("t"));
    EXPECT_TRUE(first.contains("frame"));
    EXPECT_TRUE(first.contains("ev"));
    int states = 0;
    for (auto& l : ls)
        if (nlohmann::json::parse(l)["ev"] == "state") ++states;
    // Three seconds with a state every 0.5 s give at least six; the other lines are events of
    // other kinds.
    EXPECT_GE(states, 6);
}

}  // namespace

namespace {

// The built-in sprites' descriptions go out with --export-anims and come back in with --anims;
// a damaged one is refused with its place named while the run goes on with the built-in sprite.
TEST(RunnerTest, SpriteDescriptionsExportAndLoadBackRefusingDamage) {
    const std::string dir = testsupport::tempDir("anims");
    auto r = runHeadlong({"--export-anims", dir});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"figure", "flag", "confetti", "coin"}) {
        // With exceptions turned off, bad JSON gives a discarded value, which the object check
        // below then reports under the sprite's name.
        const auto d = nlohmann::json::parse(testsupport::readFile(dir + "/" + name + ".anim.json"), nullptr, false);
        ASSERT_TRUE(d.is_object()) << name;
        EXPECT_EQ(d["textures"][0], std::string("sprites/") + name);
    }
    auto coin = nlohmann::json::parse(testsupport::readFile(dir + "/coin.anim.json"));
    // Removes one of the 17 numbers of a frame. The file stays valid JSON, so the damage can be
    // found only by counting the values, hence "found 16" in the message.
    coin["clips"][0]["frames"][2].erase(5);
    testsupport::writeFile(dir + "/coin.anim.json", coin.dump());
    // Loads the whole exported folder, in which only the coin is damaged, so the other three must
    // load silently beside it.
    r = runHeadlong({"--headless", "--frames", "5", "--scene", "city", "--anims", dir, "--save-dir", dir,
                     "--report", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(dir + "/coin.anim.json: clip 0 \"spin\", frame 2: expected 17 values, found 16; the built-in "
                               "coin is used"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("flag.anim.json"), std::string::npos) << "undamaged files load without a word";

    // A folder that is not there is a mistake on the command line and stops the run, unlike a
    // damaged file inside one that exists.
    r = runHeadlong({"--headless", "--frames", "1", "--anims", dir + "/none"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--anims: no folder"), std::string::npos) << r.err;
}

}  // namespace
