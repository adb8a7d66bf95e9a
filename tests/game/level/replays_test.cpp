// Level runs recorded and kept by the game itself: the last five, the best cleared run of each
// level with its banking (a kill at any sync leaves the two together), and watching one from the
// level-cleared panel, which banks nothing, shows no ad and plays to the state it was recorded in.
#include "game/level/replays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/autopilot.h"
#include "app/setup.h"
#include "app/tap_locator.h"
#include "content/content.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/state_hash.h"
#include "engine/core/trace.h"
#include "engine/input/input.h"
#include "engine/input/steering.h"
#include "engine/platform/application.h"
#include "engine/physics/physics.h"
#include "engine/render/renderer.h"
#include "engine/sdk/ads.h"
#include "engine/store/sqlite_store.h"
#include "engine/store/store.h"
#include "game/data/CarChoice.h"
#include "game/data/CommonFunctions.h"
#include "game/data/LevelChoice.h"
#include "game/data/PlayerSettings.h"
#include "game/level/carscript.h"
#include "game/level/gameplayUI.h"
#include "tests/support/kill_at_sync.h"
#include "tests/support/run_binary.h"

namespace {

using engine::Engine;
using engine::PlayerPrefs;
using engine::Replay;
using nlohmann::json;

class Replays : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override {
        dir = testsupport::tempDir("replays");
        open();
    }
    void TearDown() override {
        engine::trace::close();
        app::resetAll();
    }
    // The game as a run starts it, on the save folder `dir`.
    void open() {
        app::resetAll();
        engine::log::setEcho(false);
        engine::Random::seed(9);
        std::string error;
        auto store = engine::SqliteStore::open(dir, error);
        ASSERT_TRUE(store) << error;
        PlayerPrefs::setStore(std::move(store));
        content::registerAll();
        engine::sdk::AdNetwork::install(engine::sdk::makeLocalAdNetwork(true));
        replays::install(dir, "test", "desktop");
    }
    static void frame() {
        engine::Input::state().beginFrame();
        Engine::get().performPendingLoad();
        Engine::get().frame(1.0 / 60);
    }
    static void startLevel(const std::string& level) {
        LevelChoice::selectedLevel = level;
        CarChoice::selectedCar = "playercar00";
        CarChoice::selectedEnv = CommonFunctions::themeForLevel(level);
        Engine::get().loadScene(CarChoice::selectedEnv);
        frame();
        for (int i = 0; i < 600 && car()->isCountDown; ++i) frame();
        ASSERT_FALSE(car()->isCountDown);
    }
    static carscript* car() { return Engine::get().findObjectOfType<carscript>(true); }
    // The finish line reached with `points` collected.
    static void finish(int points) {
        car()->collectedPoints = points;
        engine::Entity* line = Engine::get().create("fl");
        line->tag = "finishline";
        car()->onTriggerEnter(*line->addComponent<engine::BoxCollider>());
    }
    // A finger down on the object where a player's would land, and up in the next frame.
    static void tap(engine::Entity& target) {
        const app::TapAim aim = app::aimTap(target);
        ASSERT_TRUE(aim.ok()) << aim.refusal;
        engine::Input::state().beginFrame();
        engine::Input::state().touchDown(1, aim.at);
        Engine::get().frame(1.0 / 60);
        engine::Input::state().beginFrame();
        engine::Input::state().touchUp(1, aim.at);
        Engine::get().frame(1.0 / 60);
    }
    static std::vector<std::string> kept(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& n : replays::keptNames())
            if (n.starts_with(prefix)) out.push_back(n);
        return out;
    }
    static Replay readKept(const std::string& name) {
        std::vector<uint8_t> bytes;
        Replay r;
        std::string why;
        EXPECT_TRUE(replays::readKept(name, bytes)) << name;
        EXPECT_TRUE(Replay::decode(bytes.data(), bytes.size(), r, why)) << name << ": " << why;
        return r;
    }
};

// Cleared runs in turn: the best is the highest level score, a tie keeps the earlier run, a lower
// score or a time-out leaves it; every run, whatever its end, is one of the last five, oldest out.
TEST_F(Replays, TheBestClearedRunAndTheLastFiveAreKept) {
    struct Run {
        int points;  // < 0: the clock runs out
        int bestScore;
    } runs[] = {{300, 300}, {500, 500}, {500, 500}, {200, 500}, {-1, 500}, {900, 900}};
    std::string bestBefore, tieWinner;
    for (size_t i = 0; i < std::size(runs); ++i) {
        SCOPED_TRACE(i);
        startLevel("level1");
        for (int f = 0; f < static_cast<int>(i) + 1; ++f) frame();  // each run differs from the others
        if (runs[i].points < 0) {
            car()->LevelTime = 0.01f;
            frame();
            ASSERT_TRUE(carscript::isGameOver);
        } else {
            finish(runs[i].points);
        }
        EXPECT_EQ(PlayerPrefs::getInt(replays::bestScoreKey("level1")), runs[i].bestScore);
        const std::string best = PlayerPrefs::getString(replays::bestKey("level1"));
        EXPECT_EQ(kept("level1-best-"), std::vector<std::string>{best}) << "one best file, the one the store names";
        EXPECT_EQ(readKept(best).levelScore, runs[i].bestScore);
        if (i == 1) tieWinner = best;
        if (i == 2) {
            EXPECT_EQ(best, tieWinner) << "a tie keeps the earlier run";
        }
    }
    const std::vector<std::string> last = kept("last-");
    EXPECT_EQ(last, (std::vector<std::string>{"last-000002.hlr", "last-000003.hlr", "last-000004.hlr", "last-000005.hlr",
                                              "last-000006.hlr"}));
    EXPECT_EQ(readKept("last-000005.hlr").outcome, Replay::Outcome::Timeout);
    EXPECT_EQ(readKept("last-000006.hlr").levelScore, 900);
    // Kept in the save folder, where the next start of the game finds them.
    EXPECT_TRUE(std::filesystem::exists(dir + "/replays/last-000006.hlr"));
}

// Killed at each sync of the banking, with an earlier best run kept: the store names a best run
// whose file is there whole and holds the banked run, or everything is as it was before.
TEST_F(Replays, AKillAtTheBankingLeavesTheBestRunAndThePointsTogether) {
    std::string oldBest;
    auto read = [&] {
        std::string error;
        auto s = engine::SqliteStore::open(dir, error);
        EXPECT_TRUE(s) << error;
        PlayerPrefs::setStore(std::move(s));
        json j = {{"total", PlayerPrefs::getInt("TotalScore")},
                  {"best", PlayerPrefs::getString(replays::bestKey("level1"))},
                  {"score", PlayerPrefs::getInt(replays::bestScoreKey("level1"))}};
        PlayerPrefs::reset();
        return j;
    };
    int kills = 0;
    const int syncs = testsupport::killAtEverySync(
        [&] {
            std::filesystem::remove_all(dir);
            open();
            PlayerPrefs::setInt("TotalScore", 500);
            startLevel("level1");
            finish(300);  // the earlier best
            oldBest = PlayerPrefs::getString(replays::bestKey("level1"));
            app::resetAll();
        },
        [&] {
            open();
            startLevel("level1");
            frame();
        },
        [&] { finish(1200); },
        [&](bool killed, int sync) {
            if (killed) ++kills;
            const json got = read();
            SCOPED_TRACE("killed at sync " + std::to_string(sync) + ": " + got.dump());
            const int before = 500 + 300 + 1000, after = before + 1200 + 1000;
            if (got["best"] == oldBest) {
                EXPECT_EQ(got["total"], before);
                EXPECT_EQ(got["score"], 300);
                EXPECT_TRUE(killed);
            } else {
                EXPECT_EQ(got["total"], after);
                EXPECT_EQ(got["score"], 1200);
            }
            Replay r;
            std::string why;
            ASSERT_TRUE(Replay::read(dir + "/replays/" + got["best"].get<std::string>(), r, why)) << why;
            EXPECT_EQ(r.levelScore, got["score"].get<int>());
            if (!killed) {
                EXPECT_FALSE(std::filesystem::exists(dir + "/replays/" + oldBest)) << "the replaced best is gone";
            }
        });
    EXPECT_GE(syncs, 1);
    EXPECT_EQ(kills, syncs);
}

// A run driven as a player would, cleared, then watched from the panel's button: the replay plays
// in the level's scene with its controls, to the state hash it was recorded with; the store, the
// progress and the ads are left alone.
TEST_F(Replays, WatchingTheBestRunFromThePanelBanksNothingAndEndsWhereTheRunDid) {
    startLevel("level1");
    for (int i = 0; i < 60 * 120 && !carscript::isLevelCleared && !carscript::isGameOver; ++i) {
        engine::Input::state().beginFrame();
        app::autopilot::drive();
        Engine::get().performPendingLoad();
        Engine::get().frame(1.0 / 60);
    }
    ASSERT_TRUE(carscript::isLevelCleared) << "the autopilot clears level 1";
    const replays::RunResult recorded = replays::lastRun();
    const auto storeBefore = PlayerPrefs::store().all();
    for (int i = 0; i < 90; ++i) frame();  // the panel slides in

    const std::string trace = dir + "/t.jsonl";
    ASSERT_TRUE(engine::trace::open(trace));
    engine::Entity* button = engine::find("levelcleared/LCWatchBest");
    ASSERT_NE(button, nullptr);
    tap(*button);
    ASSERT_TRUE(replays::watching());
    frame();  // the level's scene loads
    ASSERT_NE(engine::find("replaybar/title"), nullptr);
    EXPECT_EQ(engine::find("replaybar/title")->getComponent<engine::TextLabel>()->text(), "REPLAY");

    for (int i = 0; i < 60 * 120 && !replays::lastRun().ended; ++i) frame();
    const replays::RunResult watched = replays::lastRun();
    ASSERT_TRUE(watched.ended);
    EXPECT_EQ(watched.outcome, Replay::Outcome::Cleared);
    EXPECT_EQ(watched.levelScore, recorded.levelScore);
    EXPECT_EQ(watched.stateHash, recorded.stateHash);
    EXPECT_EQ(watched.secondHashes, recorded.secondHashes);
    for (int i = 0; i < 90; ++i) frame();
    engine::trace::close();
    EXPECT_EQ(PlayerPrefs::store().all(), storeBefore) << "nothing banked, no progress";
    const std::string t = testsupport::readFile(trace);
    for (const char* call : {"isRewardedVideoAvailable", "showRewardedVideo", "showInterstitial"})
        EXPECT_EQ(t.find(call), std::string::npos) << call << ": no ad while a replay plays";
    EXPECT_EQ(kept("last-").size(), 1u) << "a watched run is not one of the player's runs";
    // "REPLAY" gives way to any panel's title: the pause panel's (a recorded pause), and the end
    // panels'. The run has ended, so the flags are the test's from here on.
    engine::Entity* title = engine::find("replaybar/title");
    ASSERT_NE(title, nullptr);
    EXPECT_FALSE(title->activeSelf()) << "over the level-cleared panel";
    struct Row {
        bool paused, over, cleared, shown;
    } rows[] = {{false, false, false, true}, {true, false, false, false}, {false, true, false, false}, {false, false, true, false}};
    for (const Row& row : rows) {
        gameplayUI::isGamePaused = row.paused;
        carscript::isGameOver = row.over;
        carscript::isLevelCleared = row.cleared;
        frame();
        EXPECT_EQ(title->activeSelf(), row.shown) << row.paused << row.over << row.cleared;
    }
    carscript::isGameOver = false;
    carscript::isLevelCleared = true;
    for (int i = 0; i < 60; ++i) frame();  // the panel settles

    // The panel's own ways on are the player's: none shows or takes a touch. 2x has gone, and Exit
    // stands on the panel's first row and leads back to level selection.
    for (const char* name : {"LCNextLevel", "LCPlayAgain", "LCMainMenu", "LCWatchBest"}) {
        engine::Entity* b = engine::find(std::string("levelcleared/") + name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_FALSE(app::aimTap(*b).ok()) << name << " takes a touch";
        EXPECT_FALSE(b->getComponent<engine::MeshRenderer>()->enabled()) << name << " is drawn";
    }
    EXPECT_FALSE(engine::find("replaybar/replay2x")->activeSelf());
    engine::Entity* exit = engine::find("replaybar/replayexit");
    EXPECT_NEAR(exit->transform().position().y, engine::find("levelcleared/LCNextLevel")->transform().position().y, 1e-3);
    tap(*exit);
    frame();
    EXPECT_EQ(Engine::get().sceneName(), "levelselection");
    EXPECT_FALSE(replays::watching());
}

// A kept best run of another version is not played: the panel says so.
TEST_F(Replays, AReplayOfAnotherVersionSaysSoAndNothingPlays) {
    startLevel("level1");
    finish(400);
    const std::string best = PlayerPrefs::getString(replays::bestKey("level1"));
    std::string bytes = testsupport::readFile(dir + "/replays/" + best);
    bytes[4] = 7;  // the format of a later game
    testsupport::writeFile(dir + "/replays/" + best, bytes);
    std::string message;
    EXPECT_FALSE(replays::watchBest("level1", message));
    EXPECT_EQ(message, replays::kOtherVersion);
    EXPECT_FALSE(replays::watching());
    EXPECT_FALSE(Engine::get().loadPending());
}

}  // namespace

namespace {

// The card in front in level selection offers the level's best run once it has one, and a finger
// on it starts the replay in the level's scene.
TEST_F(Replays, TheLevelCardOffersTheBestRunAndPlaysIt) {
    auto openSelection = [] {
        Engine::get().loadScene("levelselection");
        for (int i = 0; i < 150; ++i) frame();  // the card has come in
    };
    PlayerPrefs::setString("currentUnlockedLevel", "level1");
    openSelection();
    ASSERT_NE(engine::find("level1/watchbest"), nullptr);
    EXPECT_FALSE(engine::find("level1/watchbest")->activeInHierarchy()) << "no run kept yet";

    startLevel("level1");
    finish(700);
    PlayerPrefs::setString("currentUnlockedLevel", "level1");  // shown first again
    openSelection();
    engine::Entity* button = engine::find("level1/watchbest");
    ASSERT_TRUE(button->activeInHierarchy());
    EXPECT_FALSE(engine::find("level2/watchbest")->activeInHierarchy());
    tap(*button);
    EXPECT_TRUE(replays::watching());
    frame();
    EXPECT_EQ(Engine::get().sceneName(), "city");
    ASSERT_NE(engine::find("replaybar"), nullptr);

    // The replay's own controls take the player's fingers: 2x and back, then the way out.
    EXPECT_EQ(replays::framesPerTick(), 1);
    tap(*engine::find("replaybar/replay2x"));
    EXPECT_EQ(replays::framesPerTick(), 2);
    tap(*engine::find("replaybar/replay2x"));
    EXPECT_EQ(replays::framesPerTick(), 1);
    EXPECT_TRUE(replays::watching());
    tap(*engine::find("replaybar/replayexit"));
    frame();
    EXPECT_EQ(Engine::get().sceneName(), "levelselection");
    EXPECT_FALSE(replays::watching());
    EXPECT_EQ(replays::framesPerTick(), 1);
}

}  // namespace

namespace {

// A run played with the player's own steering, watched by someone whose steering differs: the
// watch steers as the run did (its mode, sensitivity and neutral, and on a touch screen that had
// no motion reading the switch to touch steering at the same step), then the watcher's settings
// are back, nothing of the run's stored.
TEST_F(Replays, AWatchedRunSteersWithTheRunsSettingsAndGivesTheWatchersBack) {
    struct Row {
        bool motionBefore;  // a sensor that answered, at rest, before the level began
        bool switches;      // the run fell back to touch steering
        const char* label;
    } rows[] = {
        {true, false, "a phone with a sensor at rest keeps tilt steering"},
        {false, true, "a touch screen without one switches to touch steering"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        open();
        Engine::get().addSystem(&engine::Steering::get());
        engine::Application::touchScreenDevice = true;
        PlayerSettings::current = {};
        PlayerSettings::current.tiltSensitivity = 200;
        PlayerSettings::current.tiltNeutral = 300;
        PlayerSettings::apply();
        engine::InputState& in = engine::Input::state();
        if (row.motionBefore) in.setAcceleration({0, 0, -1});
        startLevel("level1");
        // A finger on the right half for two seconds, and (with a sensor) the phone at rest until
        // it sways about its neutral after that: gentle enough that the car never reaches the kerb.
        for (int i = 0; i < 60 * 3; ++i) {
            in.beginFrame();
            if (i == 10) in.touchDown(4, {1100, 300});
            if (i == 130) in.touchUp(4, {1100, 300});
            if (row.motionBefore && i >= 120 && i % 40 == 0) in.setAcceleration({0.27f + 0.03f * static_cast<float>(i % 120 / 40), 0, -1});
            Engine::get().frame(1.0 / 60);
        }
        const float x = car()->transform().position().x;
        ASSERT_LT(std::fabs(x), 5.0f) << "on the road, clear of the kerb";
        EXPECT_EQ(PlayerSettings::current.steering == engine::SteeringMode::Touch, row.switches);
        const replays::RunResult recorded = replays::endRun();
        const Replay run = replays::lastReplay();
        EXPECT_EQ(run.tiltSensitivity, 200);
        EXPECT_EQ(run.tiltNeutral, 300);
        EXPECT_TRUE(run.touchScreen);

        // The watcher: a desktop with the default settings, stored.
        engine::Application::touchScreenDevice = false;
        PlayerSettings::current = {};
        ASSERT_TRUE(PlayerSettings::save());
        PlayerSettings::apply();
        const auto storeBefore = PlayerPrefs::store().all();
        replays::watch(run, "");
        frame();  // the level's scene loads
        ASSERT_FALSE(replays::lastRun().ended);
        for (int i = 0; i < 60 * 10 && !replays::lastRun().ended; ++i) frame();
        const replays::RunResult watched = replays::lastRun();
        ASSERT_TRUE(watched.ended);
        EXPECT_EQ(car()->transform().position().x, x);
        EXPECT_EQ(watched.stateHash, recorded.stateHash);
        EXPECT_EQ(watched.secondHashes, recorded.secondHashes);
        replays::stopWatching();
        EXPECT_EQ(PlayerSettings::current, PlayerSettings::Values{}) << "the watcher's settings are back";
        EXPECT_EQ(engine::Steering::get().sensitivity, 1.0f);
        EXPECT_EQ(PlayerPrefs::store().all(), storeBefore) << "nothing of the run's settings stored";
    }
}

}  // namespace
