#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/setup.h"
#include "content/content.h"
#include "content/prefabs/prefabs.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/platform/application.h"
#include "engine/render/gui.h"
#include "engine/sdk/ads.h"
#include "engine/sdk/game_services.h"
#include "game/data/CommonFunctions.h"
#include "services/AdsManager.h"
#include "services/LocalAdOverlay.h"
#include "services/LocalServicesOverlay.h"
#include "tests/support/run_binary.h"
#include "toolkit/anim/FadeEffects.h"

using namespace engine;

namespace {

// The engine is given this object's address, so it lives at file scope, beyond any one test;
// SetUp() adds it again after each reset.
GuiSystem gGui;

// The overlays on the run-long effects object, with the ad manager that mutes the game around
// a full-screen ad, at 1280 x 720.
class LocalOverlaysTest : public ::testing::Test {
protected:
    Entity* effects = nullptr;
    std::vector<std::string> sounds;  // the clips started, in order
    // Ids of voices already noted. A clip that plays for many frames is in the snapshot of each,
    // and only its first sighting goes into sounds.
    std::set<uint64_t> heard;

    // Clears heard so that an id that comes up again after a reset counts as new, but leaves
    // sounds alone: a test that compares sounds clears it just before the action.
    void SetUp() override {
        app::resetAll();
        log::setEcho(false);
        heard.clear();
        Engine::get().addSystem(&gGui);
        effects = content::prefabs::buildScreenEffects();
    }
    void TearDown() override { app::resetAll(); }

    void useLocalAds() {
        sdk::AdNetwork::install(sdk::makeLocalAdNetwork(false));
        Entity* e = Engine::get().create("AdsManager");
        e->addComponent<AdsManager>()->Android_APPID = "key";
    }
    // Headless frames with real time following them; notes each overlay sound as it starts.
    void run(double seconds) {
        // The 1e-9 absorbs rounding in the sum of sixtieths, so run(2.0 / 60) is two frames and
        // not three.
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 60) {
            Time::realtimeSinceStartup += 1.0 / 60;
            Engine::get().frame(1.0 / 60);
            std::vector<Voice> voices;
            AudioMixer::get().snapshot(voices);
            for (const Voice& v : voices)
                if (heard.insert(v.id).second) sounds.push_back(v.clip->name);
        }
    }
    // Looked up on each call, because every SetUp() builds a new effects object and a kept pointer
    // would go stale.
    LocalAdOverlay* ad() const { return effects->getComponent<LocalAdOverlay>(); }
    FadeEffects* fade() const { return effects->getComponent<FadeEffects>(); }
};

TEST_F(LocalOverlaysTest, AFullScreenAdFadesTheGameOutSlidesInAndCountsDownAloud) {
    struct Row {
        const char* label;
        bool rewarded;
        float volumeBefore;
        // The interstitial can be closed somewhere between 1.9 and 2.05 s after it was asked for
        // and ticks twice by then; the rewarded video is run for 5.25 s and ticks five times.
        std::vector<std::string> sounds;
    } rows[] = {
        {"interstitial", false, 1,
         {"overlayopen", "overlaytick", "overlaytick", "overlayclose"}},
        {"rewarded video", true, 1,
         {"overlayopen", "overlaytick", "overlaytick", "overlaytick", "overlaytick", "overlaytick", "overlayclose"}},
        {"the player's sound is off", false, 0, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        // gtest calls SetUp() and TearDown() around the whole test only, so each row makes its own
        // calls to keep ads, volume and fades from leaking into the next.
        SetUp();
        Application::platform = RuntimePlatform::Android;
        useLocalAds();
        run(1.5);  // both kinds have loaded
        AudioListener::setVolume(r.volumeBefore);  // the player's sound switch, as the menu sets it
        run(1.0 / 60);
        // Cleared after loading and after the frame with the new volume, so that only clips
        // started by the ad are compared.
        sounds.clear();
        if (r.rewarded) {
            CommonFunctions::RewardAd([](bool) {}, "Free Coins Points");
        } else {
            // With AdTurn at 1, showTurnAds() asks for the interstitial.
            CommonFunctions::AdTurn = 1;
            CommonFunctions::showTurnAds();
        }
        run(0.25);
        EXPECT_EQ(AudioListener::volume(), 0.0f) << "the ad manager mutes the game";
        EXPECT_TRUE(fade()->enabled());
        // Alpha goes from 0.5 to 1 in half a second, so 0.25 s gives 0.75. One frame is worth
        // 1/60, about 0.017, and the tolerance lets the fade be one frame off.
        EXPECT_NEAR(fade()->Alpha, 0.75f, 0.02f) << "half-way from half to black";
        EXPECT_FALSE(ad()->backdropShown());
        const float h = static_cast<float>(Screen::height);
        EXPECT_GT(ad()->panelOffset(), 0.0f);
        // At a height of 720 the bound is 720 * 0.8 * 0.1 = 57.6.
        EXPECT_LT(ad()->panelOffset(), h * 0.8f * 0.1f) << "an ease-out: most of the way up at half time";
        run(0.3);
        EXPECT_FALSE(fade()->enabled()) << "black after half a second";
        EXPECT_TRUE(ad()->backdropShown()) << "and the ad's own backdrop keeps the game hidden";
        EXPECT_EQ(ad()->panelOffset(), 0.0f);
        if (!r.rewarded) {
            run(1.35);  // 1.9 s since it opened: the fade and slide move no time of the ad
            // A refused close returns false and leaves the ad up, which is why the later call can
            // still succeed.
            EXPECT_FALSE(sdk::closeLocalAd());
            run(0.15);
        } else {
            run(4.7);
        }
        EXPECT_TRUE(sdk::closeLocalAd());
        run(0.1);
        // The volume goes back to what it was before the ad, not to full: in the last row it has
        // to stay 0.
        EXPECT_EQ(AudioListener::volume(), r.volumeBefore);
        EXPECT_FALSE(ad()->backdropShown());
        // The listener is at 0 in all three rows while the ad is up, yet two of them expect clips,
        // so what silences the overlay is the volume from before the ad.
        EXPECT_EQ(sounds, r.sounds);
        TearDown();
    }
}

// The texts the GUI drew in the last frame.
std::vector<std::string> drawnTexts() {
    std::vector<std::string> out;
    for (const GuiCommand* c : gui::drawList())
        if (!c->text.empty()) out.push_back(c->text);
    return out;
}
// Compares whole texts: a longer line that merely contains the words does not count.
bool drawn(const std::string& text) {
    const auto all = drawnTexts();
    return std::find(all.begin(), all.end(), text) != all.end();
}

TEST_F(LocalOverlaysTest, AnAdSaysWhatWasAskedForCoversTheBannerAndTheNextVideoLoadsOnceOneHasClosed) {
    struct Row {
        const char* title;
        std::function<void()> ask;
        const char* lineAtEnd;  // once it has run out
    };
    // The two videos are expected under different titles, so the title follows the call that asked
    // and not just the kind of ad.
    const Row rows[] = {
        {"Interstitial ad", [] { CommonFunctions::AdTurn = 1, CommonFunctions::showTurnAds(); }, "Thanks for watching"},
        {"End-of-run video", [] { CommonFunctions::showVideoAd(); }, "Thanks for watching"},
        {"Free points video", [] { CommonFunctions::RewardAd([](bool) {}, "Free Coins Points"); }, "Reward granted"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.title);
        SetUp();
        Application::platform = RuntimePlatform::Android;
        sdk::AdNetwork::install(sdk::makeLocalAdNetwork(false));
        auto* manager = Engine::get().create("AdsManager")->addComponent<AdsManager>();
        manager->IsBannerEnable = true;
        run(1.5);  // both kinds and the banner have loaded
        EXPECT_TRUE(drawn("Banner ad - local stand-in"));
        r.ask();
        // Long enough for any of the three to run out, so the closing line is up and the close
        // below is accepted.
        run(5.2);
        EXPECT_TRUE(drawn(r.title));
        EXPECT_TRUE(drawn(r.lineAtEnd));
        // Matters for the first two rows, where no reward may be announced; in the third the
        // second operand is false and the check passes by itself.
        EXPECT_FALSE(drawn("Reward granted") && std::string(r.lineAtEnd) != "Reward granted");
        EXPECT_FALSE(drawn("Banner ad - local stand-in")) << "a full-screen ad covers the banner";
        EXPECT_TRUE(sdk::closeLocalAd());
        run(0.1);
        EXPECT_TRUE(drawn("Banner ad - local stand-in"));
        TearDown();
    }

    // After a video has closed, the next is there a moment later without the game asking.
    SetUp();
    sdk::AdNetwork::install(sdk::makeLocalAdNetwork(false));
    Engine::get().create("AdsManager")->addComponent<AdsManager>();
    run(1.5);
    for (int k = 0; k < 3; ++k) {
        CommonFunctions::RewardAd([](bool) {}, "Free Coins Points");
        run(5.2);
        // An ASSERT, since without a video on screen the close and the later rounds would tell
        // nothing. From the second round on, this video had only the 1.1 s after the previous
        // close to load.
        ASSERT_EQ(sdk::localAdView()->showing, sdk::LocalAdView::Kind::Rewarded) << "video " << k;
        EXPECT_TRUE(sdk::closeLocalAd());
        run(1.1);
    }

    // The splash shows no banner, loaded or not; the menu after it does.
    SetUp();
    content::registerAll();
    sdk::AdNetwork::install(sdk::makeLocalAdNetwork(false));
    Engine::get().create("AdsManager")->addComponent<AdsManager>()->IsBannerEnable = true;
    // Must come before loadScene(): the overlay that draws the banner sits on this object, and if
    // it went with the old scene, the missing banner on the splash would prove nothing.
    Engine::get().dontDestroyOnLoad(effects);
    Engine::get().loadScene("splash");
    run(2);
    // The ad network already counts the banner as visible, so its absence from the draw list is
    // down to the splash and not to slow loading.
    EXPECT_TRUE(sdk::localAdView()->bannerVisible);
    EXPECT_FALSE(drawn("Banner ad - local stand-in"));
    Engine::get().loadScene("mainmenu");
    run(0.1);
    EXPECT_TRUE(drawn("Banner ad - local stand-in"));
}

TEST_F(LocalOverlaysTest, AnAdClosedBeforeItsFadeEndsTakesTheFadeWithIt) {
    useLocalAds();
    run(1.5);
    sdk::AdNetwork::agent().showRewardedVideo();
    // Well inside the half-second fade, so the close lands while the fade is still running.
    run(0.1);
    ASSERT_TRUE(fade()->enabled());
    EXPECT_TRUE(sdk::closeLocalAd());  // a rewarded video may be closed at any time
    run(2.0 / 60);  // the overlay sees it closed, then the fade clears
    EXPECT_FALSE(fade()->enabled());
    EXPECT_EQ(fade()->Alpha, 0.0f) << "cleared, not left at black";
    // A handler left subscribed here would be called at the end of some later, unrelated fade.
    EXPECT_EQ(fade()->EffectFinished.Count(), 0u);
}

TEST_F(LocalOverlaysTest, TheLeaderboardDropsInOnAnEaseOutCurveWithSounds) {
    std::string dir = testsupport::tempDir("overlay-lb");
    sdk::GameServicesClient::install(sdk::makeLocalGameServices(dir, "LB", {"a1", "a2", "a3", "a4", "a5"}));
    auto* lb = effects->getComponent<LocalServicesOverlay>();
    run(0.05);
    sounds.clear();
    sdk::GameServicesClient::instance().showLeaderboardUI("LB");
    run(1.0 / 60);
    const float start = lb->panelOffset();
    const float h = static_cast<float>(Screen::height);
    EXPECT_GT(start, h * 0.9f) << "starts just above the screen";
    // Half-way through the slide the panel has a quarter of the way left: 1 - u (2 - u).
    run(lb->slideTime / 2 - 1.0 / 60);
    // The whole way is 0.92 of the height, 662.4 at 720. At u = 0.5 the formula gives 1 - 0.5 *
    // 1.5 = 0.25, so about 166 is left.
    EXPECT_NEAR(lb->panelOffset() / (h * 0.92f), 0.25f, 0.03f);
    run(lb->slideTime / 2 + 0.05);
    EXPECT_EQ(lb->panelOffset(), 0.0f);
    EXPECT_TRUE(Input::pointerCaptured);
    sdk::closeLocalServicesScreen();
    // The overlay needs a frame to notice the closing and start its clip.
    run(1.0 / 60);
    EXPECT_EQ(sounds, (std::vector<std::string>{"overlayopen", "overlayclose"}));
}

}  // namespace
