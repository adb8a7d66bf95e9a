// The ad and game-services glue behind CommonFunctions: screens reach the SDKs only through it.
#include "services/SdkServices.h"

#include "engine/core/log.h"
#include "engine/platform/application.h"
#include "engine/sdk/game_services.h"
#include "game/data/AdsAndServices.h"
#include "game/data/CommonFunctions.h"
#include "services/AdsManager.h"

using engine::log::info;
using engine::sdk::GameServicesClient;
using engine::sdk::SignInStatus;
using engine::sdk::Social;

namespace {

// Implements the AdsAndServices interface and keeps no state of its own: the ad turn, the stored
// reward callback and the leaderboard id are read from CommonFunctions, so a change made there is
// seen at the next call.
class SdkServices final : public AdsAndServices {
public:
    // ------------------------------------------------------------ ads

    void showTurnAds() override {
        if (!engine::Application::isAndroid()) return;
        // The turn flips between 0 and 1, so of two successive Android calls one asks for an
        // interstitial and the other only passes the turn. Other platforms return before touching
        // it.
        if (CommonFunctions::AdTurn == 0) {
            CommonFunctions::AdTurn = 1;
            return;
        }
        CommonFunctions::AdTurn = 0;  // used up even when no interstitial is ready
        AdsManager::ShowInterstitialStatic(AdsManager::Instance.get());
    }

    void showVideoAd() override {
        // The callback is read from CommonFunctions at the time of the call, so it has to be set
        // before this runs.
        AdsManager::ShowRewardStatic(AdsManager::Instance.get(), CommonFunctions::action, "Reward");
    }

    void RewardAd(std::function<void(bool)> action, const std::string& placement) override {
        // The parameter is this function's own copy, so it can be moved on without another copy of
        // what it captures.
        AdsManager::ShowRewardStatic(AdsManager::Instance.get(), std::move(action), placement);
    }

    void hideBannerAds() override { AdsManager::HideBannerStatic(); }

    // ------------------------------------------------------------ game services

    void InitLeaderBoared() override {
        GameServicesClient::instance().activate();
        AuthenticateUser();
    }

    void AuthenticateUser() override {
        auto& client = GameServicesClient::instance();
        // Social is asked here, while IsAuthenticated and the leaderboard ask the client. Whatever
        // the answer, the client's authenticate still follows.
        if (Social::localUserAuthenticated()) {
            info("User already Authenticated");
        } else {
            client.localUserAuthenticate([](bool ok) { info(ok ? "User Authenticated" : "User not Authenticated"); });
        }
        // The status goes back through CommonFunctions, which keeps its handling in one place.
        client.authenticate([](SignInStatus s) { CommonFunctions::ProcessAuthentication(s); });
    }

    bool IsAuthenticated() override { return GameServicesClient::instance().localUserAuthenticated(); }

    void ShowLeaderboardUIWithGlobalID() override {
        auto& client = GameServicesClient::instance();
        // A player who is not signed in gets no leaderboard and no message.
        if (!client.localUserAuthenticated()) return;
        client.showLeaderboardUI(CommonFunctions::HighScoresId);
        info("User Authenticated");
    }

    void ReportLeaderboardWithGlobalID(int64_t score) override {
        info("Report");
        std::string id = CommonFunctions::HighScoresId;
        // Captures the id and score by value, since the result may arrive after this call has
        // ended. Unlike the leaderboard screen, reporting does not check for sign-in first.
        Social::reportScore(score, id, [id, score](bool ok) {
            if (ok) {
                info("Request to report score to leaderboard with GID finished successfully. = " + id);
                info("New score. = " + std::to_string(score));
            } else {
                info("Request to report score to leaderboard with GID ffailed. = " + id);
                info("Error. = ");
            }
        });
    }

    void ReportProgressWithAchivementGlobalID(const std::string& id) override {
        // Progress moves one step per call, with the result dropped.
        GameServicesClient::instance().incrementAchievement(id, 1, [](bool) {});
    }

    void ShowAchievementsUI() override { Social::showAchievementsUI(); }
};

}  // namespace

namespace sdk_services {
void install() {
    // Being static, the object outlives this call, so the installed pointer stays valid; calling
    // again installs the same object.
    static SdkServices services;
    AdsAndServices::install(&services);
}
}  // namespace sdk_services
