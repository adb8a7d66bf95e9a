// The car-selection screen in its scene: the car shown first, its texts, browsing, buying with
// banked points (exactly once, all or nothing), the not-enough-points message, free points and
// the way into the run.
#include <gtest/gtest.h>

#include "engine/platform/application.h"
#include "engine/store/sqlite_store.h"
#include "tests/support/run_binary.h"
#include "toolkit/input/ObserverTouch.h"
#include "game/data/AdsAndServices.h"
#include "game/data/CommonFunctions.h"
#include "game/screens/carselection.h"
#include "game/screens/levelselection.h"
#include "tests/game/screens/selection_fixture.h"

namespace {

using engine::PlayerPrefs;

class CarSelection : public SelectionScene {
protected:
    void SetUp() override {
        SelectionScene::SetUp();
        CommonFunctions::savePlayerData();  // level selection has seeded the store
        levelselection::selectedLevel = "level1";
    }
    carselection* screen() { return find("Main Camera")->getComponent<carselection>(); }
    // Into car selection and on to car `n` (index), waiting for each move as a player would.
    void openAt(int n) {
        open("carselection");
        seconds(0.6);
        for (int i = 0; i < n; ++i) {
            tap("buttonnext");
            seconds(1.1);
        }
        ASSERT_EQ(screen()->currentCar, n);
    }
};

TEST_F(CarSelection, TheFirstVisitShowsTheFirstCarWithItsTexts) {
    open("carselection");
    EXPECT_EQ(screen()->currentCar, 0);
    EXPECT_EQ(text("playercar00/handlingvalue"), "1.25");
    EXPECT_EQ(text("playercar00/speedvalue"), "200");  // twice the table's 100
    EXPECT_EQ(text("playercar00/unlockvalue"), "0");
    seconds(0.6);
    EXPECT_NEAR(pos("playercar00").x, 0, 1e-4);
    EXPECT_NEAR(scale("playercar00").x, 1, 1e-4);
    EXPECT_FLOAT_EQ(pos("playercar01").x, 25);  // the others wait on the right, small
    EXPECT_FLOAT_EQ(pos("lock").y, 8);
}

TEST_F(CarSelection, TheStoredCarIsShownFirstWithTheEarlierCarsOnTheLeft) {
    PlayerPrefs::setString("playercar03locked", "no");
    PlayerPrefs::setString("selectedCar", "playercar03");
    open("carselection");
    for (const char* c : {"playercar00", "playercar01", "playercar02"}) {
        EXPECT_FLOAT_EQ(pos(c).x, -25) << c;
        EXPECT_FLOAT_EQ(scale(c).x, 0.3f) << c;
        EXPECT_FLOAT_EQ(scale(c).z, 1) << c;
    }
    EXPECT_EQ(text("playercar03/speedvalue"), "250");
    seconds(0.6);
    EXPECT_NEAR(pos("playercar03").x, 0, 1e-4);
    // Previous brings car 02 back from the left, locked.
    tap("buttonprev");
    seconds(1.25);  // out, in, and the lock's 0.7 s drop from the moment the car arrives
    EXPECT_EQ(screen()->currentCar, 2);
    EXPECT_NEAR(pos("playercar02").x, 0, 1e-4);
    EXPECT_NEAR(pos("playercar03").x, 25, 1e-4);
    EXPECT_NEAR(pos("lock").y, 0, 1e-4);
    EXPECT_NEAR(pos("unlock").y, -2.8f, 1e-4);
}

TEST_F(CarSelection, NextTwiceQuicklyMovesOnlyOnceAndTheLastCarStopsTheCarousel) {
    openAt(0);
    tap("buttonnext");
    tap("buttonnext");
    seconds(1.1);
    EXPECT_EQ(screen()->currentCar, 1);
    EXPECT_EQ(carselection::selectedCar, "buttonnext");  // every touch-up sets it
    for (int i = 0; i < 9; ++i) {
        tap("buttonnext");
        seconds(1.1);
    }
    EXPECT_EQ(screen()->currentCar, 9);
    EXPECT_EQ(text("playercar09/speedvalue"), "400");
    EXPECT_EQ(text("playercar09/unlockvalue"), "75000");
}

TEST_F(CarSelection, BuyingWithExactlyThePriceLeavesNothingChargesOnceAndLasts) {
    const std::string dir = testsupport::tempDir("buy");
    auto useStore = [&dir] {
        std::string error;
        auto s = engine::SqliteStore::open(dir, error);
        ASSERT_TRUE(s) << error;
        PlayerPrefs::setStore(std::move(s));
    };
    useStore();
    CommonFunctions::savePlayerData();
    PlayerPrefs::setInt("TotalScore", 10000);
    openAt(2);
    tap("unlock");
    EXPECT_TRUE(screen()->isDisabled);
    EXPECT_FALSE(find("playercar02")->activeSelf());
    seconds(0.6);
    EXPECT_NEAR(pos("purchasewindow").y, 0, 1e-3);
    EXPECT_EQ(text("purchasewindow/TotalPoints"), "Total Points: 10000");
    EXPECT_EQ(text("purchasewindow/unlockvalue"), "Unlock Points: 10000");
    EXPECT_EQ(text("purchasewindow/pointsafterunlock"), "Points after unlock: 0");
    // Only the window's buttons work while it is open.
    tap("btnok");
    EXPECT_EQ(PlayerPrefs::getInt("TotalScore"), 0);
    EXPECT_EQ(PlayerPrefs::getString("playercar02locked"), "no");
    EXPECT_EQ(text("totalpoints"), "0");
    // A second tap while the window slides away charges nothing more, even with points to spare.
    PlayerPrefs::setInt("TotalScore", 10000);
    frame(3);
    tap("btnok");
    EXPECT_EQ(PlayerPrefs::getInt("TotalScore"), 10000);
    seconds(0.6);
    EXPECT_TRUE(find("playercar02")->activeSelf());  // back once the window has left
    EXPECT_GT(pos("lock").y, 7.9f);
    EXPECT_LT(pos("unlock").y, -14.9f);
    // A new process on the same store: the car is still unlocked and can be driven.
    app::resetAll();
    engine::log::setEcho(false);
    content::registerAll();
    useStore();
    levelselection::selectedLevel = "level1";
    openAt(2);
    EXPECT_EQ(PlayerPrefs::getInt("TotalScore"), 10000);
    EXPECT_GT(pos("lock").y, 7.9f);  // no lock over it
    tap("playercar02");
    EXPECT_EQ(PlayerPrefs::getString("selectedCar"), "playercar02");
    frame();
    EXPECT_EQ(scene(), "loading");
}

TEST_F(CarSelection, OnePointShortOpensTheMessageAndFreePointsShowAtOnce) {
    PlayerPrefs::setInt("TotalScore", 9999);
    openAt(2);
    tap("unlock");
    seconds(0.6);
    EXPECT_NEAR(pos("purchasemessage").y, 0, 1e-3);
    EXPECT_GT(pos("purchasewindow").y, 10.9f);
    EXPECT_EQ(PlayerPrefs::getInt("TotalScore"), 9999);
    // A watched video while the message is open: the points show at once, the message stays.
    screen()->IsReward(true);
    EXPECT_EQ(PlayerPrefs::getInt("TotalScore"), 10999);
    EXPECT_EQ(text("totalpoints"), "10999");
    screen()->IsReward(false);
    EXPECT_EQ(PlayerPrefs::getInt("TotalScore"), 10999);
    seconds(0.5);
    EXPECT_NEAR(pos("purchasemessage").y, 0, 1e-3);
    // The buttons behind it do nothing until "messageok".
    tap("buttonnext");
    EXPECT_EQ(screen()->currentCar, 2);
    tap("messageok");
    EXPECT_FALSE(screen()->isDisabled);
    seconds(0.75);
    EXPECT_TRUE(find("playercar02")->activeSelf());
    EXPECT_NEAR(pos("unlock").y, -2.8f, 1e-3);
    // Now the points cover it.
    tap("unlock");
    seconds(0.6);
    EXPECT_EQ(text("purchasewindow/pointsafterunlock"), "Points after unlock: 999");
    tap("btncancel");
    EXPECT_EQ(PlayerPrefs::getInt("TotalScore"), 10999);
    EXPECT_EQ(PlayerPrefs::getString("playercar02locked"), "yes");
    // OK while the cancelled window slides away buys nothing: OK belongs to the open window.
    frame(3);
    tap("btnok");
    seconds(0.6);
    EXPECT_EQ(PlayerPrefs::getInt("TotalScore"), 10999);
    EXPECT_EQ(PlayerPrefs::getString("playercar02locked"), "yes");
}

// Services that hold a rewarded video's callback until the test lets the video end.
class HeldReward final : public AdsAndServices {
public:
    std::function<void(bool)> pending;
    void RewardAd(std::function<void(bool)> action, const std::string&) override { pending = std::move(action); }
    void showTurnAds() override {}
    void showVideoAd() override {}
    void hideBannerAds() override {}
    void InitLeaderBoared() override {}
    void AuthenticateUser() override {}
    bool IsAuthenticated() override { return false; }
    void ShowLeaderboardUIWithGlobalID() override {}
    void ReportLeaderboardWithGlobalID(int64_t) override {}
    void ReportProgressWithAchivementGlobalID(const std::string&) override {}
    void ShowAchievementsUI() override {}
};

// Car 02 shown with these points banked, under services that hold a video's reward.
class CarSelectionLateReward : public CarSelection {
protected:
    void openWith(int banked) {
        AdsAndServices::install(&services);
        PlayerPrefs::setInt("TotalScore", banked);
        openAt(2);
    }
    void TearDown() override {
        AdsAndServices::install(nullptr);  // nothing calls into these once the test is over
        CarSelection::TearDown();
    }
    HeldReward services;
};

TEST_F(CarSelectionLateReward, FreePointsEarnedAfterThePlayerLeftAreStillBanked) {
    openWith(500);
    tap("unlock");
    seconds(0.6);
    tap("btnFreePoints1");
    ASSERT_TRUE(services.pending);
    tap("messageok");
    seconds(0.75);
    tap("buttonback");
    seconds(1);
    ASSERT_NE(scene(), "carselection");
    services.pending(true);
    EXPECT_EQ(PlayerPrefs::getInt("TotalScore"), 1500);
}

TEST_F(CarSelectionLateReward, AFreePointsRewardArrivingWhileThePurchaseWindowIsOpenShowsInItsFigures) {
    // The player has opened the purchase window while the video's reward was on its way.
    openWith(10000);
    tap("btnFreePoints2");
    ASSERT_TRUE(services.pending);
    tap("unlock");
    seconds(0.6);
    EXPECT_EQ(text("purchasewindow/pointsafterunlock"), "Points after unlock: 0");
    services.pending(true);
    EXPECT_EQ(text("totalpoints"), "11000");
    EXPECT_EQ(text("purchasewindow/TotalPoints"), "Total Points: 11000");
    EXPECT_EQ(text("purchasewindow/pointsafterunlock"), "Points after unlock: 1000");
}

TEST_F(CarSelection, AnOwnedCarIsNeverSoldAgainByAnUnlockButtonOnItsWayOut) {
    PlayerPrefs::setInt("TotalScore", 50000);
    PlayerPrefs::setString("playercar03locked", "no");
    openAt(2);
    // Next to car 03, which is owned, and a tap on the unlock button while it slides away.
    tap("buttonnext");
    ObserverTouch t(0, DragObserver::Instance());
    t.TouchCollider = find("unlock")->getComponent<ObserverCollider>();
    screen()->processButtonsUp(t);
    EXPECT_FALSE(screen()->isDisabled);
    seconds(1.2);
    EXPECT_EQ(PlayerPrefs::getInt("TotalScore"), 50000);
}

TEST_F(CarSelection, ALockedCarDoesNothingAndAnUnlockedOneStartsTheRunInTheLevelsTheme) {
    levelselection::selectedLevel = "level7";
    openAt(2);
    tap("playercar02");
    frame();
    EXPECT_EQ(scene(), "carselection");
    EXPECT_TRUE(find("btns")->activeSelf());
    tap("buttonprev");
    seconds(1.1);
    tap("playercar01");
    EXPECT_EQ(carselection::selectedCar, "playercar01");
    EXPECT_EQ(carselection::selectedEnv, "bridge");
    EXPECT_EQ(PlayerPrefs::getString("selectedCar"), "playercar01");
    EXPECT_FALSE(find("btns")->activeSelf());
    EXPECT_TRUE(find("loadingindicator")->activeSelf());
    frame();
    EXPECT_EQ(scene(), "loading");
}

TEST_F(CarSelection, EverySecondEntryOnAndroidAsksForAnInterstitial) {
    engine::Application::platform = engine::RuntimePlatform::Android;
    const int turns[] = {1, 0, 1, 0};
    for (int expected : turns) {
        open("carselection");
        EXPECT_EQ(CommonFunctions::AdTurn, expected);
    }
}

}  // namespace
