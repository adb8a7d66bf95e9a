// One transaction around several writes: all kept, or none, on both stores.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/core/log.h"
#include "engine/store/sqlite_store.h"
#include "engine/store/store.h"
#include "tests/support/run_binary.h"

using namespace engine;

namespace {

class TransactionTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        log::setEcho(false);
        PlayerPrefs::reset();
        if (GetParam()) {
            std::string error;
            auto s = SqliteStore::open(testsupport::tempDir("txn"), error);
            ASSERT_TRUE(s) << error;
            PlayerPrefs::setStore(std::move(s));
        }
    }
    void TearDown() override {
        PlayerPrefs::reset();
        log::reset();
    }
};

TEST_P(TransactionTest, KeepsEveryWriteAndSeesItsOwnWritesInside) {
    PlayerPrefs::setInt("TotalScore", 500);
    int seen = 0;
    EXPECT_TRUE(PlayerPrefs::transaction([&] {
        EXPECT_EQ(PlayerPrefs::addInt("TotalScore", -200), 300);
        PlayerPrefs::setString("playercar02locked", "no");
        seen = PlayerPrefs::getInt("TotalScore");
        // A nested call joins this one.
        EXPECT_TRUE(PlayerPrefs::transaction([] { PlayerPrefs::setString("selectedCar", "playercar02"); }));
    }));
    EXPECT_EQ(seen, 300);
    EXPECT_EQ(PlayerPrefs::getInt("TotalScore"), 300);
    EXPECT_EQ(PlayerPrefs::getString("playercar02locked"), "no");
    EXPECT_EQ(PlayerPrefs::getString("selectedCar"), "playercar02");
}

TEST_P(TransactionTest, AThrowInsideLeavesNothingWritten) {
    PlayerPrefs::setInt("TotalScore", 500);
    EXPECT_THROW(PlayerPrefs::transaction([] {
        PlayerPrefs::addInt("TotalScore", -200);
        PlayerPrefs::setString("playercar02locked", "no");
        throw std::runtime_error("killed half way");
    }),
                 std::runtime_error);
    EXPECT_EQ(PlayerPrefs::getInt("TotalScore"), 500);
    EXPECT_FALSE(PlayerPrefs::hasKey("playercar02locked"));
    // The store takes single writes again afterwards.
    PlayerPrefs::setInt("TotalScore", 7);
    EXPECT_EQ(PlayerPrefs::getInt("TotalScore"), 7);
}

INSTANTIATE_TEST_SUITE_P(Stores, TransactionTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Sqlite" : "Memory"; });

}  // namespace
