/*
 * Holds the installed ad network and supplies two: one that records calls and has no ads, and one
 * that plays loading, showing, rewarding and closing against a clock. On the local one a load sets
 * a ready time, a show uses it up and fills the single full-screen slot, and close() empties the
 * slot. Its time moves only in tick(), which runs due callbacks, then the reward, then
 * self-closing, and last the touch capture. The overlay reads and closes the ad through
 * localAdView and closeLocalAd, which find nothing when another network is installed.
 */
#include "engine/sdk/ads.h"

#include <deque>
#include <functional>
#include <string>

#include "engine/core/log.h"
#include "engine/core/resets.h"
#include "engine/input/input.h"
#include "engine/sdk/sdk_system.h"

namespace engine::sdk {
namespace {

std::unique_ptr<AdNetwork>& current();

// ---------------------------------------------------------------- none

class NoAdNetwork : public AdNetwork {
public:
    // Nothing in this class raises an event, so a caller must not wait for one before going on.
    const char* name() const override { return "none"; }
    void validateIntegration() override { traceAd("validateIntegration"); }
    void init(const std::string&) override { traceAd("init"); }
    void loadRewardedVideo() override { traceAd("loadRewardedVideo"); }
    bool isRewardedVideoAvailable() override {
        traceAd("isRewardedVideoAvailable");
        return false;
    }
    void showRewardedVideo() override { traceAd("showRewardedVideo"); }
    void loadInterstitial() override { traceAd("loadInterstitial"); }
    bool isInterstitialReady() override {
        traceAd("isInterstitialReady");
        return false;
    }
    void showInterstitial() override { traceAd("showInterstitial"); }
    void showInterstitial(const std::string&) override { traceAd("showInterstitial"); }
    void loadBanner(BannerSize, BannerPosition) override { traceAd("loadBanner"); }
    void displayBanner() override { traceAd("displayBanner"); }
    void hideBanner() override { traceAd("hideBanner"); }
    void tick(double) override {}
};

// ---------------------------------------------------------------- local

constexpr double kLoadDelay = 1.0;         // seconds from a load request to "available"
constexpr double kInterstitialMin = 2.0;   // an interstitial can be closed after this
constexpr double kRewardedLength = 5.0;    // a rewarded video grants its reward after this

// A ready time below 0 means no ad was asked for. Queued callbacks capture this; the queue is a
// member, so they go when the network does.
class LocalAdNetwork : public AdNetwork {
public:
    explicit LocalAdNetwork(bool autoClose) : autoClose_(autoClose) {}
    const char* name() const override { return "local"; }

    void validateIntegration() override {
        traceAd("validateIntegration");
        log::info("ads: local stand-in, integration ok");
    }
    void init(const std::string& appKey) override {
        traceAd("init");
        appKey_ = appKey;
        // The event is not raised inside init(): it goes out from a tick, at least 0.1 seconds on.
        schedule(0.1, [this] {
            traceAdEvent("onSdkInitializationCompleted");
            onSdkInitializationCompleted.raise();
        });
    }
    void loadRewardedVideo() override {
        traceAd("loadRewardedVideo");
        // A repeated request does not push the time back: asked for at 3 and again at 3.5, the
        // video is still ready at 4.
        if (rewardedReadyAt_ < 0) rewardedReadyAt_ = now_ + kLoadDelay;
    }
    bool isRewardedVideoAvailable() override {
        traceAd("isRewardedVideoAvailable");
        // The 1e-9 absorbs rounding in added times. A loaded video still reports false while an ad
        // fills the screen.
        return rewardedReadyAt_ >= 0 && now_ + 1e-9 >= rewardedReadyAt_ && kind_ == Kind::None;
    }
    void showRewardedVideo() override {
        traceAd("showRewardedVideo");
        // A refused show raises no event, so a caller that waits for the close should ask
        // isRewardedVideoAvailable first.
        if (rewardedReadyAt_ < 0 || now_ + 1e-9 < rewardedReadyAt_ || kind_ != Kind::None) return;
        rewardedReadyAt_ = -1;
        open(Kind::Rewarded);
    }
    void loadInterstitial() override {
        traceAd("loadInterstitial");
        if (interstitialReadyAt_ < 0) interstitialReadyAt_ = now_ + kLoadDelay;
    }
    bool isInterstitialReady() override {
        traceAd("isInterstitialReady");
        return interstitialReadyAt_ >= 0 && now_ + 1e-9 >= interstitialReadyAt_ && kind_ == Kind::None;
    }
    void showInterstitial() override {
        traceAd("showInterstitial");
        if (interstitialReadyAt_ < 0 || now_ + 1e-9 < interstitialReadyAt_ || kind_ != Kind::None) return;
        interstitialReadyAt_ = -1;
        open(Kind::Interstitial);
    }
    // The placement is not used, and the call is traced once, by the overload it goes to.
    void showInterstitial(const std::string&) override { showInterstitial(); }
    void loadBanner(BannerSize, BannerPosition) override {
        traceAd("loadBanner");
        schedule(kLoadDelay, [this] {
            bannerLoaded_ = true;
            bannerVisible_ = !bannerHidden_;  // a hide asked for before it loaded still holds
            traceAdEvent("onBannerLoaded");
            onBannerLoaded.raise({"banner", "local"});
        });
    }
    void displayBanner() override {
        traceAd("displayBanner");
        bannerHidden_ = false;
        // Before the load is done, clearing the hide is enough: the load's callback then shows the
        // banner.
        if (bannerLoaded_) bannerVisible_ = true;
    }
    void hideBanner() override {
        traceAd("hideBanner");
        bannerHidden_ = true;
        bannerVisible_ = false;
    }

    void tick(double now) override {
        // Set first, so that delays asked for by the callbacks below count from this tick.
        now_ = now;
        while (!queue_.empty() && queue_.front().at <= now + 1e-9) {
            // Moved out and popped before the call, so the callback may add to the queue.
            auto fn = std::move(queue_.front().fn);
            queue_.pop_front();
            fn();
        }
        // Shown at 10, a video grants its reward in the first tick from 15 and, with autoClose_,
        // closes from 15.5. Testing the reward first means one long tick past both still rewards
        // before it closes.
        if (kind_ == Kind::Rewarded && !rewarded_ && now - shownAt_ + 1e-9 >= kRewardedLength) {
            rewarded_ = true;
            traceAdEvent("onRewardedVideoRewarded");
            onRewardedVideoRewarded.raise({"DefaultRewardedVideo", "Coins", 1}, {"rewarded", "local"});
        }
        // With nobody to press "Close", an ad that has run out closes itself.
        if (autoClose_ && kind_ != Kind::None && now - shownAt_ + 1e-9 >= length() + 0.5) close();
        // The ad is over the whole game: touches go to it alone, as on a phone.
        Input::pointerCaptured = kind_ != Kind::None;
    }
    bool fullScreenShowing() const override { return kind_ != Kind::None; }

    // For the overlay (through localAdView) and tests.
    using Kind = LocalAdView::Kind;
    Kind showing() const { return kind_; }
    double elapsed() const { return kind_ == Kind::None ? 0 : now_ - shownAt_; }
    double length() const { return kind_ == Kind::Rewarded ? kRewardedLength : kInterstitialMin; }
    // A video may be closed at any time, but closed before its reward is granted it brings none.
    bool canClose() const { return kind_ == Kind::Rewarded || elapsed() + 1e-9 >= kInterstitialMin; }
    bool bannerVisible() const { return bannerVisible_; }
    void close() {
        if (kind_ == Kind::None || !canClose()) return;
        Kind k = kind_;
        // Cleared before the event goes out, so whatever that sets off sees the screen as free.
        // Touch capture follows at the next tick.
        kind_ = Kind::None;
        // As ad services do, the next video is fetched in the background once one has closed.
        if (k == Kind::Rewarded && rewardedReadyAt_ < 0) rewardedReadyAt_ = now_ + kLoadDelay;
        traceAdEvent(k == Kind::Rewarded ? "onRewardedVideoClosed" : "onInterstitialClosed");
        if (k == Kind::Rewarded)
            onRewardedVideoClosed.raise({"rewarded", "local"});
        else
            onInterstitialClosed.raise({"interstitial", "local"});
    }

private:
    struct Pending {
        double at;
        std::function<void()> fn;
    };
    void schedule(double delay, std::function<void()> fn) { queue_.push_back({now_ + delay, std::move(fn)}); }
    void open(Kind k) {
        kind_ = k;
        // This is the last tick's time, so the ad's length counts from there.
        shownAt_ = now_;
        rewarded_ = false;
        // The opened event comes between frames, like every other.
        schedule(0, [this, k] {
            traceAdEvent(k == Kind::Rewarded ? "onRewardedVideoOpened" : "onInterstitialOpened");
            if (k == Kind::Rewarded)
                onRewardedVideoOpened.raise({"rewarded", "local"});
            else
                onInterstitialOpened.raise({"interstitial", "local"});
        });
    }
    bool autoClose_;
    std::string appKey_;
    // Time of the last tick, and 0 before the first, so delays asked for earlier count from 0.
    double now_ = 0;
    double rewardedReadyAt_ = -1, interstitialReadyAt_ = -1;
    Kind kind_ = Kind::None;
    double shownAt_ = 0;
    bool rewarded_ = false;
    bool bannerLoaded_ = false, bannerVisible_ = false, bannerHidden_ = false;
    std::deque<Pending> queue_;
};

std::unique_ptr<AdNetwork>& current() {
    // Built on first use, so it works from other static initialisers too, and starts with a
    // network so that agent() has something to return.
    static std::unique_ptr<AdNetwork> n = std::make_unique<NoAdNetwork>();
    return n;
}

}  // namespace

// Dereferenced unchecked, so install() must not be given null. A reference kept from here dangles
// after the next install or reset.
AdNetwork& AdNetwork::agent() { return *current(); }
void AdNetwork::install(std::unique_ptr<AdNetwork> n) {
    // The old network goes with its events and queued callbacks, so the game must subscribe after
    // installing. It will not tick again to release the touches, hence the next line.
    current() = std::move(n);
    Input::pointerCaptured = false;
    SdkSystem::install();
}
void AdNetwork::reset() {
    current() = std::make_unique<NoAdNetwork>();
    Input::pointerCaptured = false;
}

std::unique_ptr<AdNetwork> makeNoAdNetwork() { return std::make_unique<NoAdNetwork>(); }
std::unique_ptr<AdNetwork> makeLocalAdNetwork(bool autoCloseHeadless) {
    return std::make_unique<LocalAdNetwork>(autoCloseHeadless);
}

std::optional<LocalAdView> localAdView() {
    auto* l = dynamic_cast<LocalAdNetwork*>(current().get());
    if (!l) return std::nullopt;
    LocalAdView v;
    v.showing = l->showing();
    v.elapsed = l->elapsed();
    // With nothing showing this is the interstitial's 2 seconds, so read showing first.
    v.length = l->length();
    v.canClose = v.showing != LocalAdView::Kind::None && l->canClose();
    v.bannerVisible = l->bannerVisible();
    return v;
}

bool closeLocalAd() {
    auto* l = dynamic_cast<LocalAdNetwork*>(current().get());
    // An interstitial shown at 10 gives false until the clock reaches 12; a video can be closed at
    // once.
    if (!l || l->showing() == LocalAdNetwork::Kind::None || !l->canClose()) return false;
    l->close();
    return true;
}

}  // namespace engine::sdk

namespace {
// Going back to no network also drops an ad left on screen and its touch capture.
const engine::resets::Registration registered{engine::resets::Stage::Systems, [] { engine::sdk::AdNetwork::reset(); }};
}
