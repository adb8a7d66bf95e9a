/*
 * Runs the game headless under the autopilot, checks its exit status and JSON report, and keeps
 * the replay's bytes in memory, so a later request with the same level and seed returns without
 * another run.
 */
#include "tests/server/recorded_runs.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "tests/support/run_binary.h"

namespace testsupport {

std::string recordedRun(const std::string& level, const std::string& scene, int seed) {
    static std::mutex lock;
    static std::map<std::string, std::string> made;
    const std::string key = level + "/" + std::to_string(seed);
    {
        // Held just for the lookup, and taken again to store the result, so a long game run does
        // not block other callers.
        std::lock_guard<std::mutex> hold(lock);
        if (auto it = made.find(key); it != made.end()) return it->second;
    }
    const std::string dir = tempDir("record");
    auto r = runHeadlong({"--headless", "--scene", scene, "--level", level, "--car", "playercar01", "--seed",
                          std::to_string(seed), "--seconds", "75", "--autopilot", "--record", dir + "/run.hlr", "--report",
                          dir + "/report.json", "--save-dir", "none"});
    // EXPECT rather than ASSERT, since ASSERT needs a function returning void.
    EXPECT_EQ(r.status, 0) << r.err;
    auto report = nlohmann::json::parse(readFile(dir + "/report.json"), nullptr, false);
    EXPECT_EQ(report.value("outcome", ""), "cleared") << "the autopilot should clear " << key;
    std::lock_guard<std::mutex> hold(lock);
    return made[key] = readFile(dir + "/run.hlr");
}

}  // namespace testsupport
