/*
 * Links the ad network's events to the game's sound and reward callbacks. start() initialises the
 * network and requests the first ads, the Show methods display what is ready, and the event
 * handlers mute the game while a full-screen ad is open and restore it afterwards. A reward
 * request leaves its callback in static state, and the rewarded event, not the close event, runs
 * it. That state outlives a single manager, so resetStatics() clears it.
 */
#include "services/AdsManager.h"

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/entity.h"
#include "engine/core/log.h"
#include "engine/core/resets.h"

using engine::log::info;
using engine::sdk::AdNetwork;

void AdsManager::awake() {
    // The first manager to wake stays the instance; a later one does not replace it.
    if (!Instance) Instance = this;
    engine::Engine::get().dontDestroyOnLoad(&entity());
}

void AdsManager::onEnable() {
    // Subscribed in this order; never unsubscribed (the manager lives for the app run).
    AdNetwork& ads = AdNetwork::agent();
    // The handlers stay subscribed, so each tests this reference before using the manager.
    engine::Ref<AdsManager> self(this);
    ads.onSdkInitializationCompleted += [self] { if (self) self->SdkInitializationCompletedEvent(); };
    ads.onBannerLoaded += [self](engine::sdk::AdInfo i) { if (self) self->OnBannerLoaded(i); };
    ads.onInterstitialOpened += [self](engine::sdk::AdInfo i) { if (self) self->OnInterstitialOpened(i); };
    ads.onInterstitialClosed += [self](engine::sdk::AdInfo i) { if (self) self->OnInterstitialClosed(i); };
    ads.onRewardedVideoOpened += [self](engine::sdk::AdInfo i) { if (self) self->OnRewardedVideoOpened(i); };
    ads.onRewardedVideoRewarded += [self](engine::sdk::AdPlacement p, engine::sdk::AdInfo i) {
        if (self) self->OnRewardedVideoRewarded(p, i);
    };
    ads.onRewardedVideoClosed += [self](engine::sdk::AdInfo i) { if (self) self->OnRewardedVideoClosed(i); };
}

void AdsManager::start() {
    AdNetwork& ads = AdNetwork::agent();
    info("ads: validating the integration");
    ads.validateIntegration();
    info(std::string("ads: engine version ") + HEADLONG_VERSION);
    info("ads: initialising the ad network");
    // The network is initialised before any ad is requested from it.
    ads.init(Android_APPID);
    // Both full-screen kinds are requested up front, because the Show methods display only an ad
    // that is already loaded.
    ads.loadRewardedVideo();
    ads.loadInterstitial();
    ShowBanner();
}

void AdsManager::ShowBanner() {
    if (IsBannerEnable) {
        AdNetwork::agent().loadBanner(engine::sdk::BannerSize::Adaptive, engine::sdk::BannerPosition::Bottom);
        info("Load Banner");
    }
    info("Not Show Banner");
}

void AdsManager::ShowBannerAd() {
    info("ShowBannerAd");
    AdNetwork::agent().displayBanner();
}

void AdsManager::HideBannerAd() { HideBannerStatic(); }

void AdsManager::HideBannerStatic() {
    info("HideBannerAd");
    AdNetwork::agent().hideBanner();
}

void AdsManager::RequestInterstitialAds() { AdNetwork::agent().loadInterstitial(); }

void AdsManager::ShowInterstitialAd() { ShowInterstitialStatic(this); }

// `self` may be null, in which case the ad is shown without resetting a timer.
void AdsManager::ShowInterstitialStatic(AdsManager* self) {
    AdNetwork& ads = AdNetwork::agent();
    if (ads.isInterstitialReady()) {
        if (self) self->InterTime = 0;
        ads.showInterstitial();
        info(" Interstitial ads available");
    } else {
        info("No Interstitial ads available");
        // Nothing is shown this time; the load is for a later call.
        ads.loadInterstitial();
    }
}

// Unlike the version without a placement, this one neither resets InterTime nor requests a load
// when no ad is ready.
void AdsManager::ShowInterstitialAd(const std::string& placement) {
    AdNetwork& ads = AdNetwork::agent();
    if (ads.isInterstitialReady())
        ads.showInterstitial(placement);
    else
        info("No Interstitial ads available");
}

void AdsManager::ShowRewardAd(std::function<void(bool)> _action, const std::string& Placement) {
    ShowRewardStatic(this, std::move(_action), Placement);
}

void AdsManager::ShowRewardStatic(AdsManager*, std::function<void(bool)> _action, const std::string& Placement) {
    // These replace what the last request left, even when nothing is shown.
    placeMent = Placement;
    action = std::move(_action);
    // Cleared for each request, so a reward earned earlier does not count for this one.
    IsReward = false;
    AdNetwork& ads = AdNetwork::agent();
    if (!ads.isRewardedVideoAvailable()) {
        // With no video ready, only a load is requested and the callback is not called here.
        ads.loadRewardedVideo();
        return;
    }
    info("RAd Start");
    ads.showRewardedVideo();
}

void AdsManager::OnFinishReward() {
    if (action) {
        auto cb = action;  // the callback may replace `action`
        cb(IsReward);
    }
    if (IsReward) info("OnFinishReward");
}

void AdsManager::SdkInitializationCompletedEvent() { info("ads: the ad network is initialised"); }
void AdsManager::OnBannerLoaded(const engine::sdk::AdInfo&) { info("Banner Loaded Successfull"); }

void AdsManager::muteForFullScreenAd() {
    // Read before the volume is set to 0, or it would always look switched off. A volume of 0.4
    // gives false, a volume of 0 gives true.
    IsVolumeOff = engine::AudioListener::volume() == 0.0f;
    engine::AudioListener::setVolume(0);
}

void AdsManager::restoreAfterFullScreenAd() {
    // A volume that was 0 stays 0; anything else comes back as full volume.
    if (!IsVolumeOff) engine::AudioListener::setVolume(1.0f);
}

void AdsManager::OnInterstitialOpened(const engine::sdk::AdInfo&) { muteForFullScreenAd(); }

void AdsManager::OnInterstitialClosed(const engine::sdk::AdInfo&) {
    // The shown ad is used up, so the next one is requested at once.
    RequestInterstitialAds();
    // The timer restarts at closing, so time spent inside the ad does not count towards it.
    InterTime = 0;
    restoreAfterFullScreenAd();
}

void AdsManager::OnRewardedVideoOpened(const engine::sdk::AdInfo&) { muteForFullScreenAd(); }

void AdsManager::OnRewardedVideoRewarded(const engine::sdk::AdPlacement&, const engine::sdk::AdInfo&) {
    // Set first, because OnFinishReward() passes this flag to the callback.
    IsReward = true;
    OnFinishReward();
}

// Only the sound is restored here; a video closed without a rewarded event runs no callback.
void AdsManager::OnRewardedVideoClosed(const engine::sdk::AdInfo&) { restoreAfterFullScreenAd(); }

void AdsManager::resetStatics() {
    Instance.reset();
    // Dropping the callback also releases whatever it captured.
    action = nullptr;
    IsReward = false;
    placeMent.clear();
}

namespace {
// Constructed during static initialisation, so the reset is registered without any manager having
// to exist.
const engine::resets::Registration registered{engine::resets::Stage::Game, [] { AdsManager::resetStatics(); }};
}
