// Replays through the game binary: every level recorded with a fixed seed and re-driven from its
// file to the same outcome, score and state hashes; damaged, cut-short and other-version files
// each refused with their own reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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
        EXPECT_GE(a["second_hashes"].size(), 70u);
        // What the file claims is what the recording run reported.
        EXPECT_EQ(b["replay"]["outcome"], a["outcome"]);
        EXPECT_EQ(b["replay"]["level_score"], a["level_score"]);
        EXPECT_EQ(b["replay"]["state_hash"], a["state_hash"]);
        EXPECT_EQ(b["replay"]["level"], level);
        EXPECT_EQ(b["replay"]["seed"], 100 + n);
        EXPECT_EQ(b["sim_version"], a["sim_version"]);
        EXPECT_FALSE(std::filesystem::exists(dir + "/watch"));
        cleared += a["outcome"] == "cleared";
        timedOut += a["outcome"] == "timeout";
        paused += n % 2 == 1;
    }
    // Both endings are among the sixteen, so both are re-driven.
    EXPECT_GT(cleared, 0);
    EXPECT_GT(timedOut, 0);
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
    other[4] = 2;
    const Case cases[] = {{"damaged", flipped, "damaged"},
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
