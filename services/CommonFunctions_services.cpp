// The ad and game-services glue of CommonFunctions: screens reach the SDKs only through these.
#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/platform/application.h"
#include "engine/sdk/game_services.h"
#include "game/data/CommonFunctions.h"
#include "services/AdsManager.h"

using engine::log::info;
using engine::sdk::GameServicesClient;
using engine::sdk::SignInStatus;
using engine::sdk::Social;

// ---------------------------------------------------------------- ads

void CommonFunctions::showTurnAds() {
    if (!engine::Application::isAndroid()) return;
    // Android calls alternate: with AdTurn at 0 the first call only sets it to 1, the second sets
    // it back to 0 and asks for an interstitial, the third waits again.
    if (AdTurn == 0) {
        AdTurn = 1;
        return;
    }
    AdTurn = 0;  // used up even when no interstitial is ready
    // Instance is empty until a manager exists, so a raw pointer goes to a static function instead
    // of a member call through it.
    AdsManager::ShowInterstitialStatic(AdsManager::Instance.get());
}

// Hands on the callback held in `action`. LocalAdOverlay compares AdsManager::placeMent with this
// same "Reward" text to choose its title.
void CommonFunctions::showVideoAd() { AdsManager::ShowRewardStatic(AdsManager::Instance.get(), action, "Reward"); }

void CommonFunctions::RewardAd(std::function<void(bool)> _action, const std::string& Placement) {
    AdsManager::ShowRewardStatic(AdsManager::Instance.get(), std::move(_action), Placement);
}

void CommonFunctions::hideBannerAds() { AdsManager::HideBannerStatic(); }

// ---------------------------------------------------------------- game services

void CommonFunctions::InitLeaderBoared() {
    // Activation comes before the sign-in, which goes through the same client instance.
    GameServicesClient::instance().activate();
    AuthenticateUser();
}

void CommonFunctions::AuthenticateUser() {
    auto& client = GameServicesClient::instance();
    // This test skips only the first request; the client's own authenticate below runs whether or
    // not the user was already signed in.
    if (Social::localUserAuthenticated()) {
        info("User already Authenticated");
    } else {
        client.localUserAuthenticate([](bool ok) { info(ok ? "User Authenticated" : "User not Authenticated"); });
    }
    client.authenticate([](SignInStatus s) { ProcessAuthentication(s); });
}

bool CommonFunctions::IsAuthenticated() { return GameServicesClient::instance().localUserAuthenticated(); }

void CommonFunctions::ProcessAuthentication(SignInStatus status) {
    // Any status other than Success takes the failure branch. Both branches only log, so no retry
    // starts here.
    if (status == SignInStatus::Success)
        info("sign in status : success, continuing with game services");
    else
        info("sign in status : failed");
}

void CommonFunctions::ShowLeaderboardUIWithGlobalID() {
    auto& client = GameServicesClient::instance();
    // Without a signed-in user the call ends silently; it opens nothing and starts no sign-in.
    if (!client.localUserAuthenticated()) return;
    client.showLeaderboardUI(HighScoresId);
    info("User Authenticated");
}

void CommonFunctions::ReportLeaderboardWithGlobalID(int64_t _randomScore) {
    info("Report");
    // A local copy, captured by value below, so the callback can still name the board if it runs
    // after this function has returned.
    std::string id = HighScoresId;
    Social::reportScore(_randomScore, id, [id, _randomScore](bool ok) {
        if (ok) {
            info("Request to report score to leaderboard with GID finished successfully. = " + id);
            info("New score. = " + std::to_string(_randomScore));
        } else {
            info("Request to report score to leaderboard with GID ffailed. = " + id);
            info("Error. = ");
        }
    });
}

void CommonFunctions::ReportProgressWithAchivementGlobalID(const std::string& id) {
    // Each call adds one step, and the outcome is ignored.
    GameServicesClient::instance().incrementAchievement(id, 1, [](bool) {});
}

void CommonFunctions::ShowAchievementsUI() { Social::showAchievementsUI(); }

bool CommonFunctions::CheckInternetConnection() {
    using engine::NetworkReachability;
    NetworkReachability r = engine::Application::internetReachability();
    // Tells only that the device has a carrier or local network link, not that a server answers.
    return r == NetworkReachability::ReachableViaCarrierDataNetwork ||
           r == NetworkReachability::ReachableViaLocalAreaNetwork;
}
