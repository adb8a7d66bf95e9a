// Leaving the game from the main menu through the game binary: the back key fades the screen to
// black and the run ends, with exit status 0, when the fade has finished.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/run_binary.h"

namespace {

using nlohmann::json;

TEST(QuitFlow, TheBackKeyInTheMainMenuFadesToBlackThenTheRunEndsWell) {
    for (const char* key : {"escape", "back"}) {
        SCOPED_TRACE(key);
        const std::string dir = testsupport::tempDir("quit");
        // The splash takes 3 s and the menu's intro 1.5 s more; the key comes once the menu is up.
        // Pressed twice, as an impatient player would: the second press does not restart the fade.
        testsupport::writeFile(dir + "/in.jsonl", std::string("{\"t\":5,\"key\":\"") + key + "\",\"down\":true}\n" +
                                                      "{\"t\":5.1,\"key\":\"" + key + "\",\"down\":false}\n" +
                                                      "{\"t\":5.3,\"key\":\"" + key + "\",\"down\":true}\n");
        auto r = testsupport::runHeadlong({"--headless", "--seconds", "20", "--seed", "3", "--save-dir", dir, "--input",
                                           dir + "/in.jsonl", "--report", dir + "/r.json", "--trace", dir + "/t.jsonl"});
        ASSERT_EQ(r.status, 0) << r.err;
        json report = json::parse(testsupport::readFile(dir + "/r.json"));
        EXPECT_EQ(report["exit"], "quit");
        EXPECT_EQ(report["scene"], "mainmenu");
        // Half a second of fade from the key's frame, not a frame less, and not restarted.
        EXPECT_GE(report["seconds"].get<double>(), 5.5 - 1e-6);
        EXPECT_LE(report["seconds"].get<double>(), 5.5 + 2.5 / 60);
        int quits = 0;
        for (const auto& line : testsupport::lines(testsupport::readFile(dir + "/t.jsonl"))) {
            json j = json::parse(line);
            if (j["ev"] == "log" && j["msg"] == "quitting from the main menu") {
                ++quits;
                EXPECT_NEAR(j["t"].get<double>(), 5.0, 1.5 / 60);  // stamped with the frame that read the key
            }
        }
        EXPECT_EQ(quits, 1);
    }
}

}  // namespace
