/*
 * Checks which store and which deployment settings app::setupGame leaves in force for a given save
 * folder, and that the game binary reads that same folder. The fixture gives each test a fresh
 * temporary folder and collects warnings; a test writes into the folder, runs the setup or the
 * binary, then looks at the result through PlayerPrefs, GameSettings, a second SqliteStore or the
 * printed report. A test that sets the game up twice calls reset() in between.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/setup.h"
#include "engine/core/log.h"
#include "game/data/GameSettings.h"
#include "engine/store/sqlite_store.h"
#include "tests/support/run_binary.h"

using namespace engine;

namespace {

class StoreSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        dir = testsupport::tempDir("store-setup");
    }
    // The list is cleared last, so a message logged while the old state is torn down is not
    // counted against the next setup.
    void reset() {
        app::resetAll();
        log::setEcho(false);
        log::setSink([this](log::Level l, std::string_view m) {
            if (l >= log::Level::Warning) warnings.emplace_back(m);
        });
        warnings.clear();
    }
    void TearDown() override {
        log::reset();
        app::resetAll();
    }
    std::string dir;
    std::vector<std::string> warnings;
};

TEST_F(StoreSetupTest, SetupInstallsTheDiskStoreOrFallsBackToMemory) {
    app::RunOptions o;
    o.headless = true;
    o.saveDir = dir + "/nested/save";  // the folder is created
    std::string error;
    ASSERT_EQ(app::setupGame(o, error), 0) << error;
    PlayerPrefs::setInt("TotalScore", 99);
    {
        // A second store opened on the folder sees what reached the disk, not just what
        // PlayerPrefs could answer from memory.
        auto other = SqliteStore::open(o.saveDir, error);
        ASSERT_TRUE(other) << error;
        StoreValue v;
        ASSERT_TRUE(other->get("TotalScore", v));
        EXPECT_EQ(v, StoreValue{int64_t{99}});
    }
    reset();

    // A plain file stands where the folder should be, so no store can be opened there. Setup still
    // returns 0 and names the path in a warning.
    testsupport::writeFile(dir + "/blocked", "x");
    o.saveDir = dir + "/blocked";
    ASSERT_EQ(app::setupGame(o, error), 0) << error;
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(),
                            [&](const std::string& w) { return w.find(o.saveDir) != std::string::npos; }));
    PlayerPrefs::setInt("TotalScore", 5);
    EXPECT_EQ(PlayerPrefs::getInt("TotalScore"), 5);
}

TEST_F(StoreSetupTest, SetupReadsTheDeploymentSettingsInTheSaveFolder) {
    app::RunOptions o;
    o.headless = true;
    o.saveDir = dir;
    testsupport::writeFile(GameSettings::pathIn(dir), R"({"Android_APPID": "deployed-key"})");
    std::string error;
    ASSERT_EQ(app::setupGame(o, error), 0) << error;
    EXPECT_EQ(GameSettings::current().adAppKey, "deployed-key");

    reset();
    // The value is missing on the second line, which is why the warning has to contain the path
    // followed by ":2:".
    testsupport::writeFile(GameSettings::pathIn(dir), "{\n\"Android_APPID\": }");
    ASSERT_EQ(app::setupGame(o, error), 0) << "a bad settings file does not stop the game";
    EXPECT_EQ(GameSettings::current().adAppKey, GameSettings::defaults().adAppKey);
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [&](const std::string& w) {
        return w.find(GameSettings::pathIn(dir) + ":2:") != std::string::npos;
    }));
}

TEST_F(StoreSetupTest, TheGameBinaryReadsAndKeepsTheSaveFolder) {
    {
        std::string error;
        auto s = SqliteStore::open(dir, error);
        ASSERT_TRUE(s) << error;
        ASSERT_TRUE(s->set("currentUnlockedLevel", int64_t{4}));
        ASSERT_TRUE(s->set("selectedCar", std::string("playercar02")));
    }
    // The second run shows that the first one left the saved values in place.
    for (int run = 0; run < 2; ++run) {
        auto r = testsupport::runHeadlong(
            {"--headless", "--scene", "sandbox", "--frames", "2", "--report", "-", "--save-dir", dir});
        ASSERT_EQ(r.status, 0) << r.err;
        auto report = nlohmann::json::parse(testsupport::lines(r.out).back());
        EXPECT_EQ(report["store"]["currentUnlockedLevel"], 4) << "run " << run << ": " << r.out;
        EXPECT_EQ(report["store"]["selectedCar"], "playercar02");
    }
}

}  // namespace
