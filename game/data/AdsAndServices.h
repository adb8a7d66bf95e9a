// What the game asks of ads and game services. The game reaches them only through the static
// members of CommonFunctions, which pass each call to the implementation installed here; the
// services room provides it (it owns the SDK traffic) and installs it at start-up. With none
// installed the calls do nothing and the player is not signed in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class AdsAndServices {
public:
    virtual ~AdsAndServices() = default;

    virtual void showTurnAds() = 0;
    virtual void showVideoAd() = 0;
    virtual void RewardAd(std::function<void(bool)> action, const std::string& placement) = 0;
    virtual void hideBannerAds() = 0;

    virtual void InitLeaderBoared() = 0;
    virtual void AuthenticateUser() = 0;
    virtual bool IsAuthenticated() = 0;
    virtual void ShowLeaderboardUIWithGlobalID() = 0;
    virtual void ReportLeaderboardWithGlobalID(int64_t score) = 0;
    virtual void ReportProgressWithAchivementGlobalID(const std::string& id) = 0;
    virtual void ShowAchievementsUI() = 0;

    // The implementation in force, or null; not owned (it lives for the whole process).
    static void install(AdsAndServices* services);
    static AdsAndServices* installed();
};
