/*
 * Checks the game's text table of level and car values, the lock flags it shares with the
 * PlayerPrefs store, car purchases, lane and theme lookups, and sound muting. Table, store and
 * selected theme are statics, so the fixture resets the whole app before and after each case.
 * Flags travel both ways: seeding and changeGameDictionary() write to the store, while
 * getPlayerData() copies the store over the table, so seeding has to come first. Cases on
 * durability and competing buyers open a SQLite store in a temporary directory, where a second or
 * a killed process can be compared with what is on disk.
 */
#include "game/data/CommonFunctions.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/setup.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/store/sqlite_store.h"
#include "engine/store/store.h"
#include "game/screens/carselection.h"
#include "tests/support/kill_at_sync.h"
#include "tests/support/run_binary.h"

namespace {

using engine::PlayerPrefs;

class GameTable : public ::testing::Test {
protected:
    void SetUp() override {
        app::resetAll();
        engine::log::setEcho(false);
    }
    void TearDown() override { app::resetAll(); }
    // Puts the store in `dir` under PlayerPrefs, as the game does at start.
    static void openStore(const std::string& dir) {
        std::string error;
        auto s = engine::SqliteStore::open(dir, error);
        EXPECT_TRUE(s) << error;
        // PlayerPrefs takes ownership here. A case that opens the same directory again first lets
        // go of this store with PlayerPrefs::reset().
        PlayerPrefs::setStore(std::move(s));
    }
};

TEST_F(GameTable, HoldsTheDefaultsAsWritten) {
    // 16 levels with 13 fields make 208 keys and 10 cars with 5 fields make 50, so 258 in all.
    // Together with the loops below, which look up each of those keys, the count leaves no room
    // for a stray or misspelt one.
    EXPECT_EQ(CommonFunctions::gameDictionary.size(), 258u);
    EXPECT_EQ(CommonFunctions::totalPlayerCars, 10);
    EXPECT_EQ(CommonFunctions::totalLevels, 16);
    struct Row {
        const char* key;
        const char* value;
    } rows[] = {
        {"level1_distance", "-5100"},        {"level1_time", "58"},
        {"level1_locked", "no"},             {"level2_locked", "yes"},
        {"level3_trafficecardistmin", "100"}, {"level7_time", "111"},
        {"level11_collectibleinterval", "3"}, {"level12_trafficecarloopmin", "4"},
        {"level15_trafficecarloopmax", "7"},  {"level16_distance", "-16300"},
        {"level16_trafficecardistmax", "130"}, {"level16_finishlinebonus", "11000"},
        {"level16_collectible3points", "800"}, {"level6_collectible1points", "200"},
        {"playercar00speed", "100"},          {"playercar00locked", "no"},
        {"playercar01handling", "1.3"},       {"playercar01locked", "no"},
        {"playercar02locked", "yes"},         {"playercar02unlockvalue", "10000"},
        {"playercar09speed", "200"},          {"playercar09handling", "2.1"},
        {"playercar09speedbuster", "0.4"},    {"playercar09unlockvalue", "75000"},
    };
    // Values are compared as text, so a number written another way, such as 1.30 for 1.3, counts
    // as a change.
    for (const auto& r : rows) EXPECT_EQ(CommonFunctions::getGameDictionaryData(r.key), r.value) << r.key;
    // Every level and car has its whole set of fields.
    for (int l = 1; l <= 16; ++l)
        for (const char* f : {"_distance", "_time", "_trafficecarinterval", "_trafficecarloopmin",
                              "_trafficecarloopmax", "_trafficecardistmin", "_trafficecardistmax",
                              "_collectibleinterval", "_collectible1points", "_collectible2points",
                              "_collectible3points", "_finishlinebonus", "_locked"})
            EXPECT_EQ(CommonFunctions::gameDictionary.count(CommonFunctions::levelKey(l) + f), 1u) << l << f;
    for (int c = 0; c < 10; ++c)
        for (const char* f : {"speed", "handling", "speedbuster", "unlockvalue", "locked"})
            EXPECT_EQ(CommonFunctions::gameDictionary.count(CommonFunctions::carKey(c) + f), 1u) << c << f;
}

TEST_F(GameTable, DecimalValuesParseWithAPointWhateverTheLocale) {
    // A parser that followed a locale with a decimal comma would stop at the point and read 1.25
    // as 1.
    EXPECT_FLOAT_EQ(CommonFunctions::floatData("playercar00handling"), 1.25f);
    EXPECT_FLOAT_EQ(CommonFunctions::floatData("playercar00speedbuster"), 0.26f);
    EXPECT_FLOAT_EQ(CommonFunctions::floatData("level4_distance"), -6000.0f);
    EXPECT_EQ(CommonFunctions::intData("level16_finishlinebonus"), 11000);
    // Text with no number in it gives 0 instead of an error. Empty text is what a flag becomes
    // when it is read from a store that was not seeded.
    EXPECT_EQ(CommonFunctions::toInt("yes"), 0);
    EXPECT_FLOAT_EQ(CommonFunctions::toFloat(""), 0.0f);
}

TEST_F(GameTable, AMissingKeyIsAProgrammingErrorNamedInDebugAndHarmlessInRelease) {
#ifdef NDEBUG
    EXPECT_EQ(CommonFunctions::getGameDictionaryData("level17_time"), "");
    EXPECT_EQ(CommonFunctions::gameDictionary.size(), 258u);  // a lookup adds nothing
#else
    // The statement runs in a child process that has to die, and its error output must contain the
    // missing key.
    EXPECT_DEATH(CommonFunctions::getGameDictionaryData("level17_time"), "level17_time");
#endif
}

TEST_F(GameTable, FirstRunSeedingStoresTheTwentySixLockFlags) {
    CommonFunctions::savePlayerData();
    auto all = PlayerPrefs::store().all();
    // 10 cars and 16 levels make 26. The exact count also shows that distances, times and prices
    // stay out of the store and live in the table alone.
    EXPECT_EQ(all.size(), 26u);
    // Cars 00 and 01 start unlocked, the other eight locked; among the levels only the first is
    // open.
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(PlayerPrefs::getString(CommonFunctions::carKey(c) + "locked"), c < 2 ? "no" : "yes") << c;
    for (int l = 1; l <= 16; ++l)
        EXPECT_EQ(PlayerPrefs::getString(CommonFunctions::levelKey(l) + "_locked"), l == 1 ? "no" : "yes") << l;
}

TEST_F(GameTable, SeedingNeverOverwritesAFlagAlreadyStored) {
    // Progress made before the store was seeded: a level cleared in a run started in a driving
    // scene, a car bought by an older build.
    PlayerPrefs::setString("level2_locked", "no");
    PlayerPrefs::setString("playercar05locked", "no");
    CommonFunctions::savePlayerData();
    // The two flags stored beforehand stay and 24 are added, which again gives 26.
    EXPECT_EQ(PlayerPrefs::store().all().size(), 26u);
    EXPECT_EQ(PlayerPrefs::getString("level2_locked"), "no");
    EXPECT_EQ(PlayerPrefs::getString("playercar05locked"), "no");
    EXPECT_EQ(PlayerPrefs::getString("level3_locked"), "yes");
    EXPECT_EQ(PlayerPrefs::getString("playercar00locked"), "no");
}

TEST_F(GameTable, SeedingHappensOnceAndNeverOverProgress) {
    // The return value tells whether this call did the seeding. The second call finds a seeded
    // store, returns false and leaves the unlock made in between as it is.
    EXPECT_TRUE(CommonFunctions::seedPlayerData());
    EXPECT_EQ(PlayerPrefs::store().all().size(), 26u);
    CommonFunctions::changeGameDictionary("level2_locked", "no");
    EXPECT_FALSE(CommonFunctions::seedPlayerData());
    EXPECT_EQ(PlayerPrefs::getString("level2_locked"), "no");
}

TEST_F(GameTable, UnlocksSurviveAProcessRestartThroughTheStore) {
    CommonFunctions::savePlayerData();
    CommonFunctions::changeGameDictionary("playercar09locked", "no");
    CommonFunctions::changeGameDictionary("level16_locked", "no");
    // Only the table in memory goes back to its defaults; the store keeps the two unlocks, as it
    // would across a restart.
    CommonFunctions::resetStatics();  // a new process: the table is back to its defaults
    EXPECT_EQ(CommonFunctions::getGameDictionaryData("playercar09locked"), "yes");
    // Copies the stored flags over the table. Level 2 still reads "yes" afterwards because
    // savePlayerData() had stored that default; without the seeding it would come back empty.
    CommonFunctions::getPlayerData();
    EXPECT_EQ(CommonFunctions::getGameDictionaryData("playercar09locked"), "no");
    EXPECT_EQ(CommonFunctions::getGameDictionaryData("level16_locked"), "no");
    EXPECT_EQ(CommonFunctions::getGameDictionaryData("level2_locked"), "yes");
}

TEST_F(GameTable, APurchaseSpendsThePointsAndUnlocksTheCarOnlyWhenTheyCoverThePrice) {
    struct Row {
        const char* label;
        int banked, price;
        // The points left after the sale, or empty when the purchase is refused.
        std::optional<int32_t> total;
    } rows[] = {
        {"points equal to the price", 10000, 10000, 0},
        {"more than enough", 25000, 10000, 15000},
        {"one point short", 9999, 10000, std::nullopt},
        {"a negative price is no purchase", 100, -5, std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        // Each row needs a car still for sale and a fresh balance, since the first row already
        // buys playercar02.
        app::resetAll();
        engine::log::setEcho(false);
        CommonFunctions::savePlayerData();
        PlayerPrefs::setInt("TotalScore", r.banked);
        EXPECT_EQ(CommonFunctions::purchaseCar("playercar02", r.price), r.total);
        // The sale shows in three places that must agree: the balance, the stored flag and the
        // table. 25000 points at a price of 10000 leave 15000 and "no" in both; 9999 points stay
        // 9999 with "yes" in both.
        const char* flag = r.total ? "no" : "yes";
        EXPECT_EQ(PlayerPrefs::getInt("TotalScore"), r.total ? *r.total : r.banked);
        EXPECT_EQ(PlayerPrefs::getString("playercar02locked"), flag);
        EXPECT_EQ(CommonFunctions::getGameDictionaryData("playercar02locked"), flag);
    }
}

// Two copies of the game on one save, both showing car 02 for sale: the one that buys second is
// charged nothing, though its own table still said "for sale" when it tried.
TEST_F(GameTable, TwoCopiesBuyingOneCarPayForItOnce) {
    const std::string dir = testsupport::tempDir("two-buyers");
    openStore(dir);
    CommonFunctions::savePlayerData();
    PlayerPrefs::setInt("TotalScore", 30000);
    // Drops the parent's store before forking, because a SQLite connection must not be carried
    // into a child process. Each child opens its own.
    PlayerPrefs::reset();

    // Each copy reads the table, waits until both have, then buys; the first to buy goes first.
    int ready[2], turn[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(turn), 0);
    pid_t kids[2];
    for (int k = 0; k < 2; ++k) {
        kids[k] = fork();
        if (kids[k] == 0) {
            engine::log::setEcho(false);
            openStore(dir);
            CommonFunctions::getPlayerData();
            // Taken from this copy's own table before either has bought, so the later buyer acts
            // on a stale "for sale".
            const bool forSale = CommonFunctions::getGameDictionaryData("playercar02locked") == "yes";
            char c = 'r';
            // The byte says that this copy has read its table; the read then blocks until the
            // parent gives it a turn.
            if (write(ready[1], &c, 1) != 1 || read(turn[0], &c, 1) != 1) _exit(3);
            const auto total = forSale ? CommonFunctions::purchaseCar("playercar02", 20000) : std::nullopt;
            // Tells a refusal because the car is already owned from one for want of points. The
            // first sale leaves 30000 - 20000 = 10000, less than the price, so the empty result
            // alone could mean either.
            const bool told = CommonFunctions::getGameDictionaryData("playercar02locked") == "no";
            c = 'd';
            if (write(ready[1], &c, 1) != 1) _exit(3);
            // 0 bought, 1 refused and the table now shows the car as owned, 4 not for sale at the
            // start, 5 refused with the table still saying "for sale"; 3 is a failed pipe. _exit()
            // keeps the child from running the rest of the test program.
            _exit(!forSale ? 4 : total ? 0 : told ? 1 : 5);
        }
    }
    char c;
    // Both reports must arrive before the first turn is given, or one copy could read the table
    // after the other had already paid.
    for (int k = 0; k < 2; ++k) ASSERT_EQ(read(ready[0], &c, 1), 1);
    int statuses[2] = {-1, -1};
    for (int k = 0; k < 2; ++k) {  // one at a time: the second buys only after the first is done
        // A single byte wakes just one of the waiting children. Which one is up to the system, so
        // the checks below accept either order.
        ASSERT_EQ(write(turn[1], "g", 1), 1);
        ASSERT_EQ(read(ready[0], &c, 1), 1);
    }
    for (int k = 0; k < 2; ++k) {
        int st = 0;
        waitpid(kids[k], &st, 0);
        // 100 marks a child that was ended by a signal, a value none of the children exits with.
        statuses[k] = WIFEXITED(st) ? WEXITSTATUS(st) : 100;
    }
    for (int fd : {ready[0], ready[1], turn[0], turn[1]}) close(fd);
    // One bought (0), the other was told the car is already its own (1).
    EXPECT_EQ(statuses[0] + statuses[1], 1) << statuses[0] << " " << statuses[1];
    EXPECT_TRUE(statuses[0] <= 1 && statuses[1] <= 1) << statuses[0] << " " << statuses[1];
    openStore(dir);
    // Charged once: 30000 - 20000 = 10000.
    EXPECT_EQ(PlayerPrefs::getInt("TotalScore"), 10000);
    EXPECT_EQ(PlayerPrefs::getString("playercar02locked"), "no");
}

// Killed at each sync to disk of a purchase, and of the first-run seeding: the store holds the
// step whole or not at all.
TEST_F(GameTable, AKillDuringAPurchaseOrTheSeedingLeavesAllOrNothing) {
    const std::string dir = testsupport::tempDir("purchase-kill");
    struct Step {
        const char* label;
        std::function<void()> before;  // what the store holds first
        std::function<void()> step;
        std::function<std::string()> state;  // of what the step writes
        std::string unchanged, done;
    };
    // First letter of each stored lock flag, in the order the store lists its keys. Keys sort as
    // text, and '0' comes before '_', so level10_locked precedes level1_locked.
    auto flags = [] {
        std::string s;
        for (auto& [k, v] : PlayerPrefs::store().all())
            if (k.ends_with("locked")) s += std::get<std::string>(v)[0];
        return s;
    };
    const std::vector<Step> steps = {
        {"purchase",
         [] {
             CommonFunctions::savePlayerData();
             PlayerPrefs::setInt("TotalScore", 12000);
         },
         [] { CommonFunctions::purchaseCar("playercar02", 10000); },
         [] { return std::to_string(PlayerPrefs::getInt("TotalScore")) + " " + PlayerPrefs::getString("playercar02locked"); },
         "12000 yes", "2000 no"},
        {"seeding", [] {}, [] { CommonFunctions::seedPlayerData(); }, flags, "",
         // in key order: levels 10..16, 1, 2..9, then cars 00..09
         "yyyyyyy" "n" "yyyyyyyy" "nnyyyyyyyy"},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.label);
        int kills = 0;
        // The callbacks in turn prepare the store, open it for the step, run the step, and judge
        // what it left behind. A call with killed false is the step run to its end.
        const int syncs = testsupport::killAtEverySync(
            [&] {
                // Each round starts from an empty directory, so nothing written before one kill
                // can pass for the result of the next.
                std::filesystem::remove_all(dir);
                openStore(dir);
                st.before();
                PlayerPrefs::reset();
            },
            [&] { openStore(dir); }, st.step,
            [&](bool killed, int sync) {
                // The state is read through a newly opened store, so what counts is what reached
                // the disk; SQLite also rolls back an unfinished transaction when the file is next
                // used.
                openStore(dir);
                const std::string got = st.state();
                PlayerPrefs::reset();
                kills += killed;
                EXPECT_TRUE(got == st.unchanged || got == st.done) << "killed at sync " << sync << ": " << got;
                // After a kill either state is right, as the commit may or may not have become
                // durable by then. A step that ran to its end must show the new one.
                if (!killed) {
                    EXPECT_EQ(got, st.done);
                }
            });
        // At least one sync shows that the step reached the disk at all, and equal counts show
        // that a kill landed on each of them.
        EXPECT_GE(syncs, 1);
        EXPECT_EQ(kills, syncs);
    }
}

TEST_F(GameTable, ReadingAnUnseededStoreGivesEmptyFlags) {
    CommonFunctions::getPlayerData();
    // getPlayerData() overwrites even when the store has no value: level1_locked goes from its
    // default "no" to empty. The key itself stays, so the size does not change.
    EXPECT_EQ(CommonFunctions::getGameDictionaryData("level1_locked"), "");
    EXPECT_EQ(CommonFunctions::getGameDictionaryData("playercar00locked"), "");
    EXPECT_EQ(CommonFunctions::gameDictionary.size(), 258u);
}

TEST_F(GameTable, ChangingAKeyNotYetInTheTableAddsAndStoresIt) {
    // Writing inserts a key that is not there, where looking one up does not; the table grows from
    // 258 to 259.
    CommonFunctions::changeGameDictionary("level17_time", "40");
    EXPECT_EQ(CommonFunctions::getGameDictionaryData("level17_time"), "40");
    EXPECT_EQ(PlayerPrefs::getString("level17_time"), "40");
    EXPECT_EQ(CommonFunctions::gameDictionary.size(), 259u);
}

TEST_F(GameTable, LevelNumberFollowsThePrefix) {
    struct Row {
        const char* name;
        // How many leading characters to skip: "level16" without its first 5 gives 16,
        // "playercar07" without 9 gives 7. When nothing is left, or the name is shorter than len,
        // the result is 0, the same as for car 00.
        int len;
        int expected;
    } rows[] = {{"level16", 5, 16}, {"level1", 5, 1}, {"level12", 5, 12}, {"playercar00", 9, 0},
                {"playercar07", 9, 7}, {"level", 5, 0}, {"lvl", 5, 0}};
    for (const auto& r : rows) EXPECT_EQ(CommonFunctions::getLevelNumber(r.name, r.len), r.expected) << r.name;
}

TEST_F(GameTable, LanePositionsByTheme) {
    struct Row {
        const char* theme;
        float lanes[5];  // index 0..3, then index 4
    } rows[] = {
        {"bridge", {2.2f, -2.2f, 0, 0, 0}},          {"city", {2.5f, 6.74f, -2.5f, -6.74f, 0}},
        {"dry", {2.78f, -2.78f, 0, 0, 0}},           {"snow", {5.2f, 0, -5.2f, 0, 0}},
        {"jungle", {5.2f, 0, -5.2f, 0, 0}},          {"moon", {0, 0, 0, 0, 0}},
        {"", {0, 0, 0, 0, 0}},
    };
    for (const auto& r : rows) {
        // getVehiclePos() takes the theme from this static and not from an argument, so it has to
        // be set before each group of lookups.
        carselection::selectedEnv = r.theme;
        for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(CommonFunctions::getVehiclePos(i), r.lanes[i]) << r.theme << i;
        // 0 is the answer for an index outside the lanes and for an unknown theme. It can also be
        // a real position: index 1 in snow lies midway between 5.2 and -5.2.
        EXPECT_FLOAT_EQ(CommonFunctions::getVehiclePos(-1), 0) << r.theme;
    }
}

TEST_F(GameTable, LevelThemes) {
    const char* themes[16] = {"city", "jungle", "bridge", "snow", "jungle", "dry", "bridge", "city",
                              "snow", "jungle", "dry", "city", "snow", "bridge", "jungle", "dry"};
    for (int l = 1; l <= 16; ++l) EXPECT_EQ(CommonFunctions::themeForLevel(CommonFunctions::levelKey(l)), themes[l - 1]);
    EXPECT_EQ(CommonFunctions::themeForLevel("level17"), "");
    // Level names match exactly and carry no leading zero, unlike car keys such as playercar00.
    EXPECT_EQ(CommonFunctions::themeForLevel("level01"), "");
}

TEST_F(GameTable, PausingSoundsMutesThemWhileTheyPlayOn) {
    auto& eng = engine::Engine::get();
    auto clip = std::make_shared<engine::AudioClip>();
    // Long enough that the half second played below does not reach the end of the clip, so
    // isPlaying() stays meaningful.
    clip->samples.assign(48000 * 10, 0.0f);
    engine::Entity* root = eng.create("scenesounds");
    std::vector<engine::AudioSource*> srcs;
    for (const char* n : {"snd_a", "snd_b", "snd_off"}) {
        auto* s = eng.create(n, root)->addComponent<engine::AudioSource>();
        s->clip = clip;
        s->play();
        srcs.push_back(s);
    }
    // Has no parent under "scenesounds", so muting must pass it by despite its name.
    engine::Entity* loose = eng.create("snd_elsewhere");
    auto* outside = loose->addComponent<engine::AudioSource>();
    srcs[2]->entity().setActive(false);  // an inactive source is left alone
    // Playback advances through the mixer, so it must be one of the engine's systems before
    // eng.frame() can move time().
    eng.addSystem(&engine::AudioMixer::get());

    CommonFunctions::PuaseAllSounds(true);
    EXPECT_TRUE(srcs[0]->mute());
    EXPECT_TRUE(srcs[1]->mute());
    EXPECT_FALSE(srcs[2]->mute());
    EXPECT_FALSE(outside->mute());
    const float before = srcs[0]->time();
    for (int i = 0; i < 30; ++i) eng.frame(1.0 / 60);
    EXPECT_TRUE(srcs[0]->isPlaying());
    // 30 frames of 1/60 s are 0.5 s: a muted source keeps its place in time instead of halting.
    EXPECT_NEAR(srcs[0]->time() - before, 0.5f, 0.02f);
    CommonFunctions::PuaseAllSounds(false);
    EXPECT_FALSE(srcs[0]->mute());
    EXPECT_TRUE(srcs[1]->isPlaying());

    CommonFunctions::PlaySound(srcs[1]);
    EXPECT_FLOAT_EQ(srcs[1]->time(), 0.0f);  // from the beginning
    // A null source is accepted and ignored.
    CommonFunctions::PlaySound(nullptr);
}

}  // namespace
