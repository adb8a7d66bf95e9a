/*
 * Plays ads, game services and the unsaved-progress notice through headless frames, and judges
 * them by log lines, sound volume, callbacks and the draw list. The shared fixture resets the app
 * around each test and captures the log. Tests that need an ads manager install a network first,
 * then create the manager, then run frames so that loads, rewards and closings can happen. Time
 * moves only when a test runs frames, so the waits are exact and cost no real waiting.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/setup.h"
#include "content/prefabs/prefabs.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/render/gui.h"
#include "engine/platform/application.h"
#include "engine/sdk/ads.h"
#include "engine/sdk/game_services.h"
#include "engine/sdk/sdk_system.h"
#include "engine/store/store.h"
#include "game/data/CommonFunctions.h"
#include "services/AdSdkStarter.h"
#include "services/AdsManager.h"
#include "services/StoreNotice.h"
#include "tests/support/run_binary.h"

using namespace engine;

namespace {

class AdsTest : public ::testing::Test {
protected:
    std::vector<std::string> logLines;
    // The reset comes before the log is redirected; a test that resets in the middle has to
    // redirect it again.
    void SetUp() override {
        app::resetAll();
        log::setEcho(false);
        log::setSink([this](log::Level, std::string_view m) { logLines.emplace_back(m); });
    }
    // Platform, volume and the ad state are shared by the whole process, so they are put back for
    // the next test.
    void TearDown() override { app::resetAll(); }

    // The local network loads and shows ads of its own; the other one never has an ad ready.
    void useNetwork(bool local) {
        sdk::AdNetwork::install(local ? sdk::makeLocalAdNetwork(false) : sdk::makeNoAdNetwork());
    }
    AdsManager* makeManager() {
        Entity* e = Engine::get().create("AdsManager");
        auto* m = e->addComponent<AdsManager>();
        m->Android_APPID = "key";
        return m;
    }
    // Headless frames; real time follows the frames, as in a headless run.
    void run(double seconds) {
        // The small margin keeps rounding from adding a frame: 0.1 s is six frames, and 1/60 s is
        // exactly one.
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 60) {
            // The clock is moved before the frame, so code in that frame already sees the new
            // time.
            Time::realtimeSinceStartup += 1.0 / 60;
            Engine::get().frame(1.0 / 60);
        }
    }
    // Counts whole lines that are equal, so " Interstitial ads available", with its leading space,
    // is not mixed up with the line that begins with "No".
    int count(const std::string& line) const { return static_cast<int>(std::count(logLines.begin(), logLines.end(), line)); }
};

TEST_F(AdsTest, EverySecondTurnTriesAnInterstitialOnlyOnAndroid) {
    useNetwork(false);
    makeManager();
    run(0.1);
    Application::platform = RuntimePlatform::Desktop;
    // On the desktop the calls do not even move the turn counter, so the Android part below starts
    // from zero.
    for (int i = 0; i < 4; ++i) CommonFunctions::showTurnAds();
    EXPECT_EQ(CommonFunctions::AdTurn, 0);
    EXPECT_EQ(count("No Interstitial ads available"), 0);

    Application::platform = RuntimePlatform::Android;
    std::vector<int> tried;
    for (int call = 1; call <= 4; ++call) {
        // Comparing the count before and after each call tells which calls tried an ad, not just
        // how many did.
        int before = count("No Interstitial ads available");
        CommonFunctions::showTurnAds();
        if (count("No Interstitial ads available") > before) tried.push_back(call);
    }
    EXPECT_EQ(tried, (std::vector<int>{2, 4}));  // a turn is used up even with nothing ready
}

TEST_F(AdsTest, AShownInterstitialMutesAndRestores) {
    useNetwork(true);
    Application::platform = RuntimePlatform::Android;
    auto* m = makeManager();
    run(1.5);  // loads become ready about a second after the request
    struct Row {
        // The volume before the ad and the one expected after it. Sound that was on comes back at
        // full volume, so 0.5 returns as 1.0, while a game that was muted stays muted.
        float before, after;
    };
    for (Row row : {Row{0.5f, 1.0f}, Row{0.0f, 0.0f}, Row{1.0f, 1.0f}}) {
        AudioListener::setVolume(row.before);
        // With one turn already used, the next call is the second and tries the ad.
        CommonFunctions::AdTurn = 1;
        CommonFunctions::showTurnAds();
        EXPECT_EQ(count(" Interstitial ads available"), 1) << row.before;
        EXPECT_EQ(m->InterTime, 0);
        run(0.1);
        EXPECT_EQ(AudioListener::volume(), 0.0f);
        EXPECT_FALSE(sdk::closeLocalAd());  // not before 2 s
        // Together with the 0.1 s above, the ad has been open for 2.1 s and may be closed.
        run(2.0);
        EXPECT_TRUE(sdk::closeLocalAd());
        run(0.1);
        EXPECT_EQ(AudioListener::volume(), row.after) << row.before;
        run(1.2);  // the close asked for the next one
        // The log is emptied so that each row can expect exactly one line.
        logLines.clear();
    }
}

TEST_F(AdsTest, RewardCallbackOnceWithTrueAndNeverWhenClosedEarly) {
    useNetwork(true);
    makeManager();
    run(1.5);
    // Keeps every call with its value, so a second call or a false one would show.
    std::vector<bool> got;
    CommonFunctions::RewardAd([&](bool r) { got.push_back(r); }, "Free Coins Points");
    EXPECT_EQ(AdsManager::placeMent, "Free Coins Points");
    EXPECT_EQ(count("RAd Start"), 1);
    // The reward comes while the video is still open, after about five seconds; closing it
    // afterwards must not pay again.
    run(5.2);
    ASSERT_EQ(got, (std::vector<bool>{true}));
    EXPECT_EQ(count("OnFinishReward"), 1);
    EXPECT_TRUE(sdk::closeLocalAd());
    run(0.1);
    EXPECT_EQ(got.size(), 1u);

    // No video available: the new callback is kept, nothing is shown, one is requested.
    got.clear();
    // The last video closed a moment ago and a load takes about a second, so none is ready. This
    // callback would also add to the list, so the empty list at the end proves that it was never
    // called.
    CommonFunctions::RewardAd([&](bool r) { got.push_back(!r); }, "Free Coins Points");
    EXPECT_FALSE(AdsManager::IsReward);
    EXPECT_TRUE(static_cast<bool>(AdsManager::action));
    EXPECT_EQ(count("RAd Start"), 1);
    // Gives the requested video time to load for the next part.
    run(1.2);

    // Closed before the reward: no callback, the sound comes back.
    AudioListener::setVolume(1);
    CommonFunctions::RewardAd([&](bool r) { got.push_back(r); }, "Free Coins Points");
    // Long enough to be allowed to close, but too short to earn the reward.
    run(2.0);
    EXPECT_EQ(AudioListener::volume(), 0.0f);
    EXPECT_TRUE(sdk::closeLocalAd());
    run(0.1);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(AudioListener::volume(), 1.0f);
}

TEST_F(AdsTest, TheEndOfRunVideoGrantsNothing) {
    useNetwork(true);
    makeManager();
    run(1.5);
    CommonFunctions::showVideoAd();
    EXPECT_EQ(AdsManager::placeMent, "Reward");
    // Runs past the point where the reward is given, with no one having passed a callback.
    run(6);
    EXPECT_TRUE(AdsManager::IsReward);
    EXPECT_EQ(count("OnFinishReward"), 1);  // rewarded, but there is no callback to pay out
}

TEST_F(AdsTest, BannerLoadsAtStartAndStaysHiddenOnceHidden) {
    useNetwork(true);
    makeManager();
    content::prefabs::buildScreenEffects();  // what draws the banner
    run(1.5);
    EXPECT_EQ(count("Load Banner"), 1);
    EXPECT_EQ(count("Not Show Banner"), 1);
    EXPECT_EQ(count("Banner Loaded Successfull"), 1);
    // What the banner draws over some frames; nothing else in this scene draws.
    auto drawn = [&](double seconds) {
        size_t commands = 0;
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 60) {
            gui::beginFrame();  // no GUI system here to start each frame's draw list
            run(1.0 / 60);
            commands += gui::commandCount();
        }
        return commands;
    };
    EXPECT_GT(drawn(0.1), 0u) << "the loaded banner is shown";
    CommonFunctions::hideBannerAds();
    EXPECT_EQ(count("HideBannerAd"), 1);
    // Three seconds are about 180 frames, so a banner that came back some time after being hidden
    // would be seen as well.
    EXPECT_EQ(drawn(3), 0u) << "nothing of the banner is drawn once hidden";
}

TEST_F(AdsTest, ABannerHiddenBeforeItLoadedStaysHidden) {
    useNetwork(true);
    makeManager();
    content::prefabs::buildScreenEffects();  // what draws the banner
    run(0.05);
    CommonFunctions::hideBannerAds();  // a driving scene opens before the banner has loaded
    // The load asked for at the start finishes only now, after the hide, and must not bring the
    // banner up.
    run(1.5);
    EXPECT_EQ(count("Banner Loaded Successfull"), 1);
    size_t banners = 0;
    for (int i = 0; i < 3; ++i) {
        run(1.0 / 60);
        // Each comparison adds one when it matches, so this counts the banner's commands by their
        // text and ignores whatever else is drawn.
        for (const GuiCommand* c : gui::drawList()) banners += c->text == "Banner ad - local stand-in";
    }
    EXPECT_EQ(banners, 0u) << "nothing of the banner is drawn";
    // Asks the network itself to show the banner, which proves that it had loaded and was only
    // hidden.
    sdk::AdNetwork::agent().displayBanner();
    run(1.0 / 60);
    for (const GuiCommand* c : gui::drawList()) banners += c->text == "Banner ad - local stand-in";
    EXPECT_GT(banners, 0u) << "until it is shown again";
}

TEST_F(AdsTest, AFullScreenAdTakesTheTouchesFromTheGame) {
    useNetwork(true);
    makeManager();
    run(1.5);
    // The finger goes down before the ad opens and is never lifted. The game must see no touch
    // while the ad is up, and the same finger again once it has closed.
    Input::state().touchDown(3, {100, 100});
    EXPECT_EQ(Input::touchCount(), 1);
    CommonFunctions::RewardAd([](bool) {}, "Free Coins Points");
    run(0.1);
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_FALSE(Input::getMouseButton(0));
    run(5.2);
    EXPECT_TRUE(sdk::closeLocalAd());
    run(0.1);
    EXPECT_EQ(Input::touchCount(), 1);
}

TEST_F(AdsTest, FirstManagerIsKeptAndSurvivesLoads) {
    useNetwork(false);
    // An empty scene is enough, as loading it is what would destroy entities that are not kept.
    Engine::get().registerScene("a", [] {});
    auto* first = makeManager();
    auto* second = makeManager();
    // The later manager does not take the first one's place, yet the load below leaves both alive.
    EXPECT_EQ(AdsManager::Instance.get(), first);
    Engine::get().loadScene("a");
    run(0.05);
    EXPECT_TRUE(Ref<AdsManager>(first));
    EXPECT_TRUE(Ref<AdsManager>(second));
}

TEST_F(AdsTest, SecondSdkFailureIsLoggedAndTheGameGoesOn) {
    Engine::get().create("starter")->addComponent<AdSdkStarter>();
    run(0.05);
    // The message is searched for as part of a line, since the rest of its wording does not matter
    // here.
    bool found = false;
    for (auto& l : logLines) found |= l.find("second ad SDK") != std::string::npos;
    EXPECT_TRUE(found);
}

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class GameServicesTest : public AdsTest {};

TEST_F(GameServicesTest, SignInFailureLeavesTheLeaderboardButtonDoingNothing) {
    sdk::GameServicesClient::install(sdk::makeNoGameServices());
    CommonFunctions::InitLeaderBoared();
    run(0.05);
    EXPECT_EQ(count("User not Authenticated"), 1);
    EXPECT_EQ(count("sign in status : failed"), 1);
    // Opening the leaderboard logs "User Authenticated", so a count of zero means the button did
    // nothing.
    CommonFunctions::ShowLeaderboardUIWithGlobalID();
    EXPECT_EQ(count("User Authenticated"), 0);
}

TEST_F(GameServicesTest, LocalSignInReportAndAlreadyAuthenticated) {
    std::string dir = testsupport::tempDir("gs");
    sdk::GameServicesClient::install(sdk::makeLocalGameServices(dir, "LB", {"a1", "a2", "a3", "a4", "a5"}));
    // Set to the same id the local services were made with, so that the score reaches their board.
    CommonFunctions::HighScoresId = "LB";
    CommonFunctions::InitLeaderBoared();
    run(0.05);
    EXPECT_EQ(count("User Authenticated"), 1);
    EXPECT_TRUE(CommonFunctions::IsAuthenticated());
    // Drops the lines of the first sign-in, so the counts below belong to the second request
    // alone.
    logLines.clear();
    CommonFunctions::AuthenticateUser();
    run(0.05);
    EXPECT_EQ(count("User already Authenticated"), 1);
    EXPECT_EQ(count("sign in status : success, continuing with game services"), 1);  // still asked

    CommonFunctions::ReportLeaderboardWithGlobalID(2700);
    run(0.05);
    EXPECT_EQ(count("Report"), 1);
    EXPECT_EQ(count("New score. = 2700"), 1);
    auto board = sdk::readLeaderboard(dir);
    ASSERT_EQ(board.size(), 10u);
    // The board has ten rows, and the new score has to be among them under the player's name.
    EXPECT_TRUE(std::any_of(board.begin(), board.end(), [](auto& e) { return e.player == "You" && e.score == 2700; }));
    CommonFunctions::ShowLeaderboardUIWithGlobalID();
    EXPECT_EQ(count("User Authenticated"), 1);  // logged by the screen opening
}

TEST_F(GameServicesTest, ABoardFileOfTheWrongShapeIsADamagedBoard) {
    // All four texts are valid JSON with a value of the wrong type, so parsing alone would not
    // find the damage.
    for (const char* text : {R"({"best":"lots"})", R"({"last":[1]})", R"({"achievements":[1,2]})",
                             R"({"achievements":{"a1":"x"}})"}) {
        SCOPED_TRACE(text);
        logLines.clear();
        std::string dir = testsupport::tempDir("gs-bad");
        testsupport::writeFile(dir + "/leaderboard.json", text);
        auto board = sdk::readLeaderboard(dir);
        // A damaged file still gives a full board of ten, only without a row for the player.
        EXPECT_EQ(board.size(), 10u);
        EXPECT_TRUE(std::none_of(board.begin(), board.end(), [](auto& e) { return e.player == "You"; }));
        bool warned = false;
        for (auto& l : logLines) warned |= l.find("leaderboard.json is damaged") != std::string::npos;
        EXPECT_TRUE(warned);

        // Services started on the damaged file must still sign in, take a score and an achievement
        // step and open the achievements. The read that follows finds the new score, so the damage
        // did not stop it from being saved.
        sdk::GameServicesClient::install(sdk::makeLocalGameServices(dir, "LB", {"a1", "a2", "a3", "a4", "a5"}));
        auto& gs = sdk::GameServicesClient::instance();
        gs.authenticate(nullptr);
        run(0.05);
        bool reported = false, stepped = false;
        gs.reportScore(500, "LB", [&](bool ok) { reported = ok; });
        gs.incrementAchievement("a1", 2, [&](bool ok) { stepped = ok; });
        gs.showAchievementsUI();
        run(0.05);
        EXPECT_TRUE(reported);
        EXPECT_TRUE(stepped);
        board = sdk::readLeaderboard(dir);
        EXPECT_TRUE(std::any_of(board.begin(), board.end(), [](auto& e) { return e.player == "You" && e.score == 500; }));
        // Each round ends with a reset so that the next text meets fresh services. The log has to
        // be captured again after it, or the next round would miss its warning.
        app::resetAll();
        log::setEcho(false);
        log::setSink([this](log::Level, std::string_view m) { logLines.emplace_back(m); });
    }
}

TEST_F(GameServicesTest, ReachabilityMapsToConnected) {
    struct Row {
        NetworkReachability r;
        bool connected;
    };
    for (Row row : {Row{NetworkReachability::NotReachable, false},
                    Row{NetworkReachability::ReachableViaCarrierDataNetwork, true},
                    Row{NetworkReachability::ReachableViaLocalAreaNetwork, true}}) {
        // The override stands in for the device's network state; mobile data counts as connected
        // just as a local network does.
        Application::reachabilityOverride = static_cast<int>(row.r);
        EXPECT_EQ(CommonFunctions::CheckInternetConnection(), row.connected);
    }
}

}  // namespace

// While progress is not being saved, every screen says so; while it is, nothing is drawn.
class StoreNoticeTest : public AdsTest {};

TEST_F(StoreNoticeTest, EveryScreenSaysWhenProgressIsNotSaved) {
    content::prefabs::buildScreenEffects();
    // Looks for the notice's exact text in the current draw list, so each check needs a frame run
    // just before it.
    auto shown = [] {
        for (const GuiCommand* c : gui::drawList())
            if (c->text == StoreNotice::kText) return true;
        return false;
    };
    run(1.0 / 60);
    EXPECT_FALSE(shown());
    // Reports a failed write by hand; the notice must be there one frame later.
    PlayerPrefs::markNotKept("writing \"TotalScore\" failed");
    run(1.0 / 60);
    EXPECT_TRUE(shown());
}
