// The one owner of all traffic with the ad network: start-up, the banner, interstitials,
// rewarded videos with their reward callback, and muting the game while a full-screen ad is
// up. It survives scene loads; the first one created is `Instance`. Screens never call it
// directly: they go through the ad glue of CommonFunctions.
#pragma once

#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/sdk/ads.h"

class AdsManager : public engine::Component {
public:
    static inline engine::Ref<AdsManager> Instance;
    std::string Android_APPID;
    bool IsBannerEnable = true;
    static inline std::function<void(bool)> action;
    bool IsVolumeOff = false;
    int32_t InterTime = 0;
    static inline bool IsReward = false;
    static inline std::string placeMent;

    void awake() override;
    void onEnable() override;
    void start() override;

    void ShowBanner();
    void ShowBannerAd();
    void HideBannerAd();
    void RequestInterstitialAds();
    void ShowInterstitialAd();
    void ShowInterstitialAd(const std::string& placement);
    void ShowRewardAd(std::function<void(bool)> _action, const std::string& Placement);
    void OnFinishReward();
    void AddTimer() { ++InterTime; }

    // The SDK's events.
    void SdkInitializationCompletedEvent();
    void OnBannerLoaded(const engine::sdk::AdInfo& info);
    void OnInterstitialOpened(const engine::sdk::AdInfo& info);
    void OnInterstitialClosed(const engine::sdk::AdInfo& info);
    void OnRewardedVideoOpened(const engine::sdk::AdInfo& info);
    void OnRewardedVideoRewarded(const engine::sdk::AdPlacement& placement, const engine::sdk::AdInfo& info);
    void OnRewardedVideoClosed(const engine::sdk::AdInfo& info);

    // The requests that use only static state, for when no manager exists: they still reach
    // the network, but nothing listens to its events.
    static void ShowInterstitialStatic(AdsManager* self);
    static void ShowRewardStatic(AdsManager* self, std::function<void(bool)> _action, const std::string& Placement);
    static void HideBannerStatic();

    static void resetStatics();

private:
    void muteForFullScreenAd();
    void restoreAfterFullScreenAd();
};
