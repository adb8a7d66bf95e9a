// The player's settings in the store: each bad stored value costs only its own setting, and the
// screen's save is one transaction that a kill leaves whole or absent.
#include "game/data/PlayerSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/setup.h"
#include "engine/core/log.h"
#include "engine/store/sqlite_store.h"
#include "engine/store/store.h"
#include "tests/support/kill_at_sync.h"
#include "tests/support/run_binary.h"

namespace {

using engine::PlayerPrefs;

class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        app::resetAll();
        engine::log::setEcho(false);
    }
    void TearDown() override { app::resetAll(); }
};

TEST_F(Settings, ABadStoredValueFallsBackAloneToItsDefault) {
    using V = PlayerSettings::Values;
    // One setting is stored per row, good or bad. A value is refused for its type (text "50" for a
    // volume), its range (101) or its step (155, where 150 is accepted). The last row is
    // 4294967296 + 30: cut to 32 bits it would become a valid 30, so the range has to be checked
    // on the full value.
    struct Row {
        const char* key;
        engine::StoreValue stored;
        void (*kept)(V&);  // what a good value changes; null: refused, the default stays
    } rows[] = {
        {PlayerSettings::kSteeringKey, std::string("touch"), [](V& v) { v.steering = engine::SteeringMode::Touch; }},
        {PlayerSettings::kSteeringKey, int64_t{1}, nullptr},
        {PlayerSettings::kSensitivityKey, int64_t{150}, [](V& v) { v.tiltSensitivity = 150; }},
        {PlayerSettings::kSensitivityKey, int64_t{155}, nullptr},
        {PlayerSettings::kSensitivityKey, int64_t{40}, nullptr},
        {PlayerSettings::kNeutralKey, int64_t{-300}, [](V& v) { v.tiltNeutral = -300; }},
        {PlayerSettings::kNeutralKey, int64_t{950}, nullptr},
        {PlayerSettings::kEffectsKey, int64_t{0}, [](V& v) { v.effectsVolume = 0; }},
        {PlayerSettings::kEffectsKey, std::string("50"), nullptr},
        {PlayerSettings::kEffectsKey, int64_t{101}, nullptr},
        {PlayerSettings::kFpsKey, int64_t{30}, [](V& v) { v.fps = 30; }},
        {PlayerSettings::kFpsKey, int64_t{4294967326}, nullptr},  // 30 past the 32 bits
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        PlayerPrefs::reset();
        PlayerPrefs::store().set(PlayerSettings::kMusicKey, int64_t{40});  // a good neighbour stays
        // Goes through the store and not a typed setter, so a row can hold a value of the wrong
        // type.
        PlayerPrefs::store().set(r.key, r.stored);
        PlayerSettings::load();
        // Starts from the defaults, so a refused row expects those plus the music volume of 40
        // stored beside it.
        V want;
        want.musicVolume = 40;
        if (r.kept) r.kept(want);
        EXPECT_TRUE(PlayerSettings::current == want);
    }
}

TEST_F(Settings, AKillDuringTheSaveLeavesAllOfItOrNone) {
    const std::string dir = testsupport::tempDir("settings-kill");
    auto openStore = [&] {
        std::string error;
        auto s = engine::SqliteStore::open(dir, error);
        ASSERT_TRUE(s) << error;
        PlayerPrefs::setStore(std::move(s));
    };
    // Loads the settings and writes them on one line in the order of the fields: steering,
    // sensitivity, neutral, music, effects, fps.
    auto stored = [] {
        PlayerSettings::load();
        const PlayerSettings::Values& v = PlayerSettings::current;
        return std::string(PlayerSettings::steeringName(v.steering)) + " " + std::to_string(v.tiltSensitivity) + " " +
               std::to_string(v.tiltNeutral) + " " + std::to_string(v.musicVolume) + " " +
               std::to_string(v.effectsVolume) + " " + std::to_string(v.fps);
    };
    int kills = 0;
    const int syncs = testsupport::killAtEverySync(
        [&] {
            // With nothing stored, loading gives the defaults, which is the "none of it" text
            // compared below.
            std::filesystem::remove_all(dir);
            openStore();
            PlayerPrefs::reset();
        },
        openStore,
        [] {
            // Every field differs from its default, so a save that was only partly kept would show
            // as a mix of the two lines.
            PlayerSettings::current = {engine::SteeringMode::Touch, 170, -250, 30, 60, 30};
            PlayerSettings::save();
        },
        [&](bool killed, int sync) {
            // Opened anew, so that the comparison rests on what is on disk and not on the values
            // set in memory.
            openStore();
            const std::string got = stored();
            PlayerPrefs::reset();
            kills += killed;
            EXPECT_TRUE(got == "tilt 100 0 100 100 60" || got == "touch 170 -250 30 60 30") << "killed at sync " << sync << ": " << got;
            if (!killed) {
                EXPECT_EQ(got, "touch 170 -250 30 60 30");
            }
        });
    EXPECT_GE(syncs, 1);
    // A kill has to land on each sync that the save makes.
    EXPECT_EQ(kills, syncs);
}

}  // namespace
