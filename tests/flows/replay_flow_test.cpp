// Replays through the game binary: every level recorded with a fixed seed and re-driven from its
// file to the same outcome, score and state hashes; damaged, cut-short and other-version files
// each refused with their own reason.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/input/replay.h"
#include "engine/store/sqlite_store.h"
#include "game/data/CommonFunctions.h"
#include "tests/support/run_binary.h"

namespace {

using nlohmann::json;

// Tilt swinging both ways, a pause and its resume, and the lane key held for a moment.
std::string scriptedRun() {
    std::string s;
    for (int i = 0; i < 240; ++i) {
        const double t = i * 0.25;
        const double x = ((i / 6) % 2 ? 0.3 : -0.25) + (i % 3) * 0.05;
        s += "{\"t\":" + std::to_string(t) + ",\"tilt\":[" + std::to_string(x) + ",-0.95,0]}\n";
    }
    s += "{\"t\":6,\"tap\":\"PauseButton\"}\n{\"t\":8,\"tap\":\"PResume\"}\n";
    s += "{\"t\":12,\"key\":\"left\",\"down\":true}\n{\"t\":13,\"key\":\"left\",\"down\":false}\n";
    // The script is read in time order: sort it by time.
    std::vector<std::pair<double, std::string>> lines;
    for (const std::string& l : testsupport::lines(s)) lines.push_back({json::parse(l)["t"].get<double>(), l});
    std::stable_sort(lines.begin(), lines.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::string out;
    for (auto& [t, l] : lines) out += l + "\n";
    return out;
}

json readJson(const std::string& path) { return json::parse(testsupport::readFile(path), nullptr, false); }

TEST(ReplayFlow, EveryLevelReplaysToTheSameOutcomeScoreAndHashes) {
    const std::string script = scriptedRun();
    int cleared = 0, timedOut = 0, paused = 0;
    for (int n = 1; n <= 16; ++n) {
        const std::string level = "level" + std::to_string(n);
        SCOPED_TRACE(level);
        const std::string dir = testsupport::tempDir("replay");
        testsupport::writeFile(dir + "/in.jsonl", script);
        // Odd levels steer by the script; even ones let the autopilot drive (crashes, pickups).
        std::vector<std::string> args = {"--headless", "--scene", CommonFunctions::themeForLevel(level), "--level", level,
                                         "--car", "playercar0" + std::to_string(n % 10), "--seed", std::to_string(100 + n),
                                         "--seconds", "75", "--save-dir", dir, "--record", dir + "/run.hlr",
                                         "--report", dir + "/rec.json", "--input", dir + "/in.jsonl"};
        if (n % 2 == 0) args.push_back("--autopilot");
        auto rec = testsupport::runHeadlong(args);
        ASSERT_EQ(rec.status, 0) << rec.err;
        // Odd levels name a save folder for the replay as well: watching keeps nothing there.
        std::vector<std::string> again = {"--headless", "--replay", dir + "/run.hlr", "--report", dir + "/rep.json",
                                          "--save-dir", n % 2 ? dir + "/watch" : "none"};
        auto rep = testsupport::runHeadlong(again);
        ASSERT_EQ(rep.status, 0) << rep.err;
        const json a = readJson(dir + "/rec.json"), b = readJson(dir + "/rep.json");
        EXPECT_EQ(b["outcome"], a["outcome"]);
        EXPECT_EQ(b["level_score"], a["level_score"]);
        EXPECT_EQ(b["state_hash"], a["state_hash"]);
        EXPECT_EQ(b["second_hashes"], a["second_hashes"]);
        // The level run is hashed once a second until the finish or the time-out.
        EXPECT_GE(a["second_hashes"].size(), 30u);
        // What the file claims is what the recording run reported.
        EXPECT_EQ(b["replay"]["outcome"], a["outcome"]);
        EXPECT_EQ(b["replay"]["level_score"], a["level_score"]);
        EXPECT_EQ(b["replay"]["state_hash"], a["state_hash"]);
        EXPECT_EQ(b["replay"]["level"], level);
        EXPECT_EQ(b["sim_version"], a["sim_version"]);
        EXPECT_FALSE(std::filesystem::exists(dir + "/watch"));
        // Kept for the other builds to re-drive (scripts/test.sh names the folder).
        if (const char* out = std::getenv("HEADLONG_REPLAY_OUT")) {
            std::filesystem::create_directories(out);
            std::filesystem::copy_file(dir + "/run.hlr", std::string(out) + "/" + level + ".hlr",
                                       std::filesystem::copy_options::overwrite_existing);
        }
        cleared += a["outcome"] == "cleared";
        timedOut += a["outcome"] == "timeout";
        paused += n % 2 == 1;
    }
    // Both endings are among the sixteen, so both are re-driven.
    EXPECT_GT(cleared, 0);
    EXPECT_GT(timedOut, 0);
}

// The sixteen files recorded by another build (the release build, for the debug and sanitizer
// builds) re-driven by this one to the outcome, score and hashes each file claims.
TEST(ReplayFlow, FilesRecordedByAnotherBuildReplayToTheirHashes) {
    const char* in = std::getenv("HEADLONG_REPLAY_IN");
    if (!in) GTEST_SKIP() << "HEADLONG_REPLAY_IN names no folder of recorded runs";
    const std::string dir = testsupport::tempDir("replayin");
    for (int n = 1; n <= 16; ++n) {
        const std::string file = std::string(in) + "/level" + std::to_string(n) + ".hlr";
        SCOPED_TRACE(file);
        ASSERT_TRUE(std::filesystem::exists(file));
        auto r = testsupport::runHeadlong({"--headless", "--replay", file, "--report", dir + "/r.json", "--save-dir", "none"});
        ASSERT_EQ(r.status, 0) << r.err;
        const json b = readJson(dir + "/r.json");
        EXPECT_EQ(b["outcome"], b["replay"]["outcome"]);
        EXPECT_EQ(b["level_score"], b["replay"]["level_score"]);
        EXPECT_EQ(b["state_hash"], b["replay"]["state_hash"]);
        EXPECT_EQ(b["second_hashes"], b["replay"]["second_hashes"]);
    }
}

// A run recorded, then its file spoilt three ways: each is refused with its own reason, exit 2,
// and the report says so.
TEST(ReplayFlow, DamagedTruncatedAndOtherVersionFilesAreRefused) {
    const std::string dir = testsupport::tempDir("replaybad");
    auto rec = testsupport::runHeadlong({"--headless", "--scene", "city", "--seed", "3", "--seconds", "5", "--autopilot",
                                         "--save-dir", "none", "--record", dir + "/run.hlr"});
    ASSERT_EQ(rec.status, 0) << rec.err;
    const std::string good = testsupport::readFile(dir + "/run.hlr");
    ASSERT_GT(good.size(), 40u);
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    std::string flipped = good, cut = good.substr(0, good.size() - 9), other = good;
    flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x10);
    other[4] = 1;  // the format older builds kept
    // Whole and checked, but a level's run said to be in another scene.
    engine::Replay moved;
    std::string why;
    ASSERT_TRUE(engine::Replay::decode(reinterpret_cast<const uint8_t*>(good.data()), good.size(), moved, why)) << why;
    moved.scene = "mainmenu";
    const std::vector<uint8_t> movedBytes = moved.encode();
    const Case cases[] = {{"another scene", std::string(movedBytes.begin(), movedBytes.end()), "is in scene"},
                          {"damaged", flipped, "damaged"},
                          {"truncated", cut, "truncated"},
                          {"other version", other, "another version"},
                          {"not a replay", "{\"t\":1}\n", "not a replay"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeFile(dir + "/bad.hlr", c.bytes);
        auto r = testsupport::runHeadlong({"--headless", "--replay", dir + "/bad.hlr", "--report", dir + "/r.json"});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        const json report = readJson(dir + "/r.json");
        EXPECT_NE(report.value("error", "").find(c.reason), std::string::npos) << report.dump();
    }
}

}  // namespace

namespace {

std::vector<std::string> keptIn(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir + "/replays", ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The game played from its splash: the level run it keeps was recorded in the middle of a
// session (menus before it, the music playing, the clocks long running), and re-driven alone
// from its file it ends in the state the file claims, second by second.
TEST(ReplayFlow, TheGameKeepsItsRunsAndTheBestReplaysToWhatItClaims) {
    const std::string dir = testsupport::tempDir("replaykeep");
    auto play = testsupport::runHeadlong({"--headless", "--autopilot", "--seed", "21", "--seconds", "110", "--save-dir", dir,
                                          "--report", dir + "/play.json"});
    ASSERT_EQ(play.status, 0) << play.err;
    const json report = readJson(dir + "/play.json");
    const std::string best = report["store"].value("level1_bestreplay", "");
    ASSERT_FALSE(best.empty()) << report["store"].dump();
    EXPECT_EQ(report["store"].value("level1_bestreplayscore", -1), report["store"].value("level1_bestreplayscore", -2));
    const std::vector<std::string> kept = keptIn(dir);
    EXPECT_NE(std::find(kept.begin(), kept.end(), best), kept.end());
    EXPECT_NE(std::find(kept.begin(), kept.end(), "last-000001.hlr"), kept.end());

    auto watch = testsupport::runHeadlong({"--headless", "--replay", dir + "/replays/" + best, "--report", dir + "/w.json",
                                           "--save-dir", "none"});
    ASSERT_EQ(watch.status, 0) << watch.err;
    const json w = readJson(dir + "/w.json");
    EXPECT_EQ(w["outcome"], "cleared");
    EXPECT_EQ(w["replay"]["outcome"], "cleared");
    EXPECT_EQ(w["level_score"], w["replay"]["level_score"]);
    EXPECT_EQ(w["level_score"], report["store"]["level1_bestreplayscore"]);
    EXPECT_EQ(w["state_hash"], w["replay"]["state_hash"]);
    EXPECT_EQ(w["second_hashes"], w["replay"]["second_hashes"]);
    EXPECT_GE(w["second_hashes"].size(), 20u);
    // Watching banked nothing: the store of the replay's run is as a fresh one's.
    EXPECT_FALSE(w["store"].contains("TotalScore")) << w["store"].dump();
}

}  // namespace

namespace {

// A whole game from the splash, shown at 60 or 30 frames a second and steered with settings from
// the command line or from a used save, replays to the same end with no setting given: the
// replay steers as its run did, whatever the command line of the replay says.
TEST(ReplayFlow, RunsAtBothRatesAndWithTheirOwnSteeringReplayWithNothingGiven) {
    using Args = std::vector<std::string>;
    const Args given = {"--steering", "touch", "--tilt-sensitivity", "200", "--tilt-neutral", "0.3"};
    struct Row {
        Args args;
        bool storedSettings;  // the save holds sensitivity 200 and neutral -0.2
        const char* label;
    } rows[] = {
        {{"--fps", "60"}, false, "60 frames a second"},
        {{"--fps", "30"}, false, "30 frames a second, two steps each"},
        {{"--fps", "30", "--steering", "touch", "--tilt-sensitivity", "200", "--tilt-neutral", "0.3"}, false, "settings given"},
        {{"--fps", "60"}, true, "settings stored"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const std::string dir = testsupport::tempDir("replayrates");
        if (row.storedSettings) {
            std::string error;
            auto store = engine::SqliteStore::open(dir, error);
            ASSERT_TRUE(store) << error;
            store->set("settingTiltSensitivity", int64_t{200});
            store->set("settingTiltNeutral", int64_t{-200});
        }
        Args args = {"--headless", "--autopilot", "--seed", "12345", "--seconds", "130", "--save-dir", dir,
                     "--record", dir + "/run.hlr", "--report", dir + "/rec.json"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        auto rec = testsupport::runHeadlong(args);
        ASSERT_EQ(rec.status, 0) << rec.err;
        const json a = readJson(dir + "/rec.json");
        // Replayed with nothing given, and with the other steering given: the file's holds.
        for (const Args& extra : {Args{}, Args{"--steering", "tilt", "--tilt-sensitivity", "50", "--tilt-neutral", "-0.5"}}) {
            Args again = {"--headless", "--replay", dir + "/run.hlr", "--report", dir + "/rep.json", "--save-dir", "none"};
            again.insert(again.end(), extra.begin(), extra.end());
            auto rep = testsupport::runHeadlong(again);
            ASSERT_EQ(rep.status, 0) << rep.err;
            const json b = readJson(dir + "/rep.json");
            EXPECT_EQ(b["state_hash"], a["state_hash"]) << (extra.empty() ? "nothing given" : "other steering given");
            EXPECT_EQ(b["second_hashes"], a["second_hashes"]);
            EXPECT_EQ(b["level_score"], a["level_score"]);
        }
    }
}

}  // namespace

namespace {

// A run recorded at 1280 x 720 with fingers on its pause button and panel and on its speed-up
// buttons, by name and at pixels, then watched through "Watch Best Run" in level selection on
// screens of other sizes and shapes: the watched run ends as it was recorded, second by second.
TEST(ReplayFlow, AWatchedRunPlaysAsRecordedOnAnyScreen) {
    const std::string dir = testsupport::tempDir("replaysize");
    testsupport::writeFile(dir + "/rec.jsonl",
                           "{\"t\":4,\"tap\":\"speedupleft\"}\n"
                           "{\"t\":5,\"touch\":{\"id\":1,\"phase\":\"began\",\"x\":1130,\"y\":125}}\n"
                           "{\"t\":5.2,\"touch\":{\"id\":1,\"phase\":\"ended\",\"x\":1130,\"y\":125}}\n"
                           "{\"t\":6,\"tap\":\"PauseButton\"}\n"
                           "{\"t\":8,\"tap\":\"PResume\"}\n"
                           "{\"t\":16,\"touch\":{\"id\":2,\"phase\":\"began\",\"x\":200,\"y\":150}}\n"
                           "{\"t\":16.3,\"touch\":{\"id\":2,\"phase\":\"ended\",\"x\":200,\"y\":150}}\n");
    // Steered by touch: a finger held on a half of the screen, which is another half elsewhere.
    auto rec = testsupport::runHeadlong({"--headless", "--scene", "city", "--level", "level1", "--seed", "7", "--autopilot",
                                         "--steering", "touch", "--seconds", "75", "--save-dir", dir + "/save", "--input",
                                         dir + "/rec.jsonl", "--report", dir + "/rec.json"});
    ASSERT_EQ(rec.status, 0) << rec.err;
    const json a = readJson(dir + "/rec.json");
    ASSERT_EQ(a["outcome"], "cleared");
    ASSERT_TRUE(a["store"].contains("level1_bestreplay")) << a["store"].dump();

    // The card in front is the next level's: back one, then its best run. The watcher is away for
    // two seconds in the middle of it: the run holds, and its 85 s take 120 frames more.
    testsupport::writeFile(dir + "/watch.jsonl",
                           "{\"t\":3,\"tap\":\"buttonprev\"}\n{\"t\":6,\"tap\":\"level1/watchbest\"}\n"
                           "{\"t\":20,\"focus\":false}\n{\"t\":22,\"focus\":true}\n");
    for (const auto& [w, h] : {std::pair{"800", "480"}, std::pair{"2400", "1080"}, std::pair{"480", "320"}}) {
        SCOPED_TRACE(std::string(w) + " x " + h);
        const std::string save = dir + "/watch-" + w;
        std::filesystem::copy(dir + "/save", save, std::filesystem::copy_options::recursive);
        auto watch = testsupport::runHeadlong({"--headless", "--width", w, "--height", h, "--scene", "levelselection",
                                               "--seconds", "85", "--save-dir", save, "--input", dir + "/watch.jsonl",
                                               "--report", dir + "/watch.json"});
        ASSERT_EQ(watch.status, 0) << watch.err;
        const json b = readJson(dir + "/watch.json");
        EXPECT_EQ(b["scene"], "city") << "the best run was watched";
        EXPECT_EQ(b["outcome"], a["outcome"]);
        EXPECT_EQ(b["level_score"], a["level_score"]);
        EXPECT_EQ(b["state_hash"], a["state_hash"]);
        EXPECT_EQ(b["second_hashes"], a["second_hashes"]);
        EXPECT_EQ(b["seconds"], 85.0);
        EXPECT_EQ(b["frames"], 85 * 60 + 120) << "the run went on while the watcher was away";
    }
    // The runner's --replay in a window of another size fits the run in the same way.
    const std::string best = dir + "/save/replays/" + a["store"]["level1_bestreplay"].get<std::string>();
    auto replayed = testsupport::runHeadlong(
        {"--headless", "--replay", best, "--width", "800", "--height", "480", "--report", dir + "/replayed.json"});
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    const json c = readJson(dir + "/replayed.json");
    EXPECT_EQ(c["window"], json::array({800, 480}));
    EXPECT_EQ(c["level_score"], a["level_score"]);
    EXPECT_EQ(c["second_hashes"], a["second_hashes"]);
}

}  // namespace
