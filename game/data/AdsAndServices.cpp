// The ad and game-service members of CommonFunctions: each passes the call to the installed
// implementation. Reachability and the sign-in outcome need nothing but the engine.
#include "game/data/AdsAndServices.h"

#include "engine/core/log.h"
#include "engine/core/resets.h"
#include "engine/platform/application.h"
#include "game/data/CommonFunctions.h"

namespace {
// Null until install() is called. This file does not delete the object, so whoever installs it
// must keep it alive as long as calls can arrive.
AdsAndServices* gServices = nullptr;
}

// A second call replaces the first pointer, and passing null turns the forwarding members back
// into calls that do nothing.
void AdsAndServices::install(AdsAndServices* services) { gServices = services; }
AdsAndServices* AdsAndServices::installed() { return gServices; }

// ---------------------------------------------------------------- ads

void CommonFunctions::showTurnAds() {
    if (gServices) gServices->showTurnAds();
}

void CommonFunctions::showVideoAd() {
    if (gServices) gServices->showVideoAd();
}

void CommonFunctions::RewardAd(std::function<void(bool)> _action, const std::string& Placement) {
    // The callback is moved on to the implementation. With none installed it is dropped without
    // being run, so a caller must not count on hearing an outcome.
    if (gServices) gServices->RewardAd(std::move(_action), Placement);
}

void CommonFunctions::hideBannerAds() {
    if (gServices) gServices->hideBannerAds();
}

// ---------------------------------------------------------------- game services

void CommonFunctions::InitLeaderBoared() {
    if (gServices) gServices->InitLeaderBoared();
}

void CommonFunctions::AuthenticateUser() {
    if (gServices) gServices->AuthenticateUser();
}

// The null test comes first, so without an implementation the answer is false.
bool CommonFunctions::IsAuthenticated() { return gServices && gServices->IsAuthenticated(); }

// Writes the outcome to the log and changes no state; IsAuthenticated takes its answer from the
// implementation, not from here.
void CommonFunctions::ProcessAuthentication(engine::sdk::SignInStatus status) {
    if (status == engine::sdk::SignInStatus::Success)
        engine::log::info("sign in status : success, continuing with game services");
    else
        engine::log::info("sign in status : failed");
}

void CommonFunctions::ShowLeaderboardUIWithGlobalID() {
    if (gServices) gServices->ShowLeaderboardUIWithGlobalID();
}

void CommonFunctions::ReportLeaderboardWithGlobalID(int64_t _randomScore) {
    if (gServices) gServices->ReportLeaderboardWithGlobalID(_randomScore);
}

void CommonFunctions::ReportProgressWithAchivementGlobalID(const std::string& id) {
    if (gServices) gServices->ReportProgressWithAchivementGlobalID(id);
}

void CommonFunctions::ShowAchievementsUI() {
    if (gServices) gServices->ShowAchievementsUI();
}

bool CommonFunctions::CheckInternetConnection() {
    using engine::NetworkReachability;
    // Read once, so that both comparisons judge the same answer.
    NetworkReachability r = engine::Application::internetReachability();
    return r == NetworkReachability::ReachableViaCarrierDataNetwork ||
           r == NetworkReachability::ReachableViaLocalAreaNetwork;
}

namespace {
// Covers the three fields that CommonFunctions::resetStatics leaves alone. The installed pointer
// is not cleared, so forwarding goes on working after a reset.
const engine::resets::Registration registered{engine::resets::Stage::Game, [] {
    CommonFunctions::AdTurn = 0;
    CommonFunctions::action = nullptr;
    CommonFunctions::HighScoresId.clear();
}};
}
