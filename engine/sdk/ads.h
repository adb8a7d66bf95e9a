// The ad network the game talks to: initialisation, interstitials, rewarded videos and a
// bottom banner, with the events the game subscribes to. Stand-ins: a local network whose
// full-screen ads and banner a GUI overlay above the engine draws (localAdView says what is on
// screen), and "none" where nothing ever loads.
// Events reach the game on the main thread, between frames (SdkSystem delivers them).
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "engine/sdk/event.h"

namespace engine::sdk {

struct AdInfo {
    std::string adUnit;   // "interstitial", "rewarded", "banner"
    std::string network;  // which stand-in served it
};

struct AdPlacement {
    std::string name;
    std::string rewardName;
    int rewardAmount = 0;
};

enum class BannerSize { Adaptive };
enum class BannerPosition { Bottom, Top };

// An adaptive banner's height in pixels, across the whole width: 50 pixels or 8% of the
// screen's height, the larger. What the menus need read stands clear of it.
inline float bannerHeight(int screenHeight) { return std::max(50.0f, 0.08f * static_cast<float>(screenHeight)); }

class AdNetwork {
public:
    virtual ~AdNetwork() = default;

    // The one agent all calls go through (the installed stand-in; "none" until one is set).
    static AdNetwork& agent();
    static void install(std::unique_ptr<AdNetwork> network);
    static void reset();

    virtual const char* name() const = 0;
    virtual void validateIntegration() = 0;
    virtual void init(const std::string& appKey) = 0;
    virtual void loadRewardedVideo() = 0;
    virtual bool isRewardedVideoAvailable() = 0;
    virtual void showRewardedVideo() = 0;
    virtual void loadInterstitial() = 0;
    virtual bool isInterstitialReady() = 0;
    virtual void showInterstitial() = 0;
    virtual void showInterstitial(const std::string& placement) = 0;
    virtual void loadBanner(BannerSize size, BannerPosition position) = 0;
    virtual void displayBanner() = 0;
    virtual void hideBanner() = 0;
    // Called by the SDK system once per frame, between frames.
    virtual void tick(double now) = 0;
    // Whether a full-screen ad is on screen now.
    virtual bool fullScreenShowing() const { return false; }

    Event<> onSdkInitializationCompleted;
    Event<AdInfo> onBannerLoaded;
    Event<AdInfo> onInterstitialOpened;
    Event<AdInfo> onInterstitialClosed;
    Event<AdInfo> onRewardedVideoOpened;
    Event<AdPlacement, AdInfo> onRewardedVideoRewarded;
    Event<AdInfo> onRewardedVideoClosed;
};

// Nothing ever loads: every "not available" path runs.
std::unique_ptr<AdNetwork> makeNoAdNetwork();
// Ads become available about a second after a load request and show as overlays.
// `autoCloseHeadless`: with no viewer (headless runs) an ad closes itself once it has run out.
std::unique_ptr<AdNetwork> makeLocalAdNetwork(bool autoCloseHeadless);

}  // namespace engine::sdk

namespace engine::sdk {

// What the local network has on screen, for the overlay that draws it.
struct LocalAdView {
    enum class Kind { None, Interstitial, Rewarded };
    Kind showing = Kind::None;
    double elapsed = 0;  // seconds since the full-screen ad opened
    double length = 0;   // seconds until it may close (interstitial) or grants its reward (video)
    bool canClose = false;
    bool bannerVisible = false;
};
// The installed local network's screen; nothing when another network is installed.
std::optional<LocalAdView> localAdView();
// Presses "Close" on the local network's ad, as a viewer would; false when nothing can close.
bool closeLocalAd();

}  // namespace engine::sdk
