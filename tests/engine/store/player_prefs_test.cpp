/*
 * Checks that typed reads of the preferences give the default for a key that is absent or holds
 * the other type, and that integers too wide for int are clamped. The store is shared static
 * state, so the fixture resets it before and after each test.
 */
#include <gtest/gtest.h>

#include <climits>

#include "engine/store/store.h"

using namespace engine;

namespace {

class PlayerPrefsTest : public ::testing::Test {
protected:
    void SetUp() override { PlayerPrefs::reset(); }
    void TearDown() override { PlayerPrefs::reset(); }
};

TEST_F(PlayerPrefsTest, AbsentAndMistypedValuesReadAsDefaults) {
    EXPECT_EQ(PlayerPrefs::getInt("TotalScore"), 0);
    EXPECT_EQ(PlayerPrefs::getString("selectedCar"), "");
    EXPECT_FALSE(PlayerPrefs::hasKey("TotalScore"));

    PlayerPrefs::setString("TotalScore", "12");
    EXPECT_TRUE(PlayerPrefs::hasKey("TotalScore"));
    EXPECT_EQ(PlayerPrefs::getInt("TotalScore", -1), -1) << "text is not an integer";
    PlayerPrefs::setInt("selectedCar", 3);
    EXPECT_EQ(PlayerPrefs::getString("selectedCar", "none"), "none");

    // Out-of-range integers from an edited file saturate.
    PlayerPrefs::store().set("big", StoreValue{int64_t{1} << 40});
    // Clamping differs from cutting here: the low 32 bits of 2^40 are all zero, so a plain cast
    // would read 0.
    PlayerPrefs::store().set("small", StoreValue{-(int64_t{1} << 40)});
    EXPECT_EQ(PlayerPrefs::getInt("big"), INT_MAX);
    EXPECT_EQ(PlayerPrefs::getInt("small"), INT_MIN);

    PlayerPrefs::deleteKey("big");
    EXPECT_FALSE(PlayerPrefs::hasKey("big"));
    PlayerPrefs::deleteAll();
    EXPECT_TRUE(PlayerPrefs::store().all().empty());
}

}  // namespace
