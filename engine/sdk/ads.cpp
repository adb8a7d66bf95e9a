#include "engine/sdk/ads.h"

#include <deque>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/platform/application.h"
#include "engine/render/gui.h"
#include "engine/sdk/sdk_system.h"

namespace engine::sdk {
namespace {

std::unique_ptr<AdNetwork>& current();

// ---------------------------------------------------------------- none

class NoAdNetwork : public AdNetwork {
public:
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

class LocalAdNetwork;

// Draws what the local network shows: the full-screen ad and the banner strip.
class AdOverlay : public Component {
public:
    LocalAdNetwork* network = nullptr;
    void awake() override;
    void onGUI() override;

private:
    GuiStyle dim_, panel_, title_, body_, button_, buttonOff_, banner_;
};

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
        schedule(0.1, [this] {
            traceAdEvent("onSdkInitializationCompleted");
            onSdkInitializationCompleted.raise();
        });
    }
    void loadRewardedVideo() override {
        traceAd("loadRewardedVideo");
        if (rewardedReadyAt_ < 0) rewardedReadyAt_ = now_ + kLoadDelay;
    }
    bool isRewardedVideoAvailable() override {
        traceAd("isRewardedVideoAvailable");
        return rewardedReadyAt_ >= 0 && now_ + 1e-9 >= rewardedReadyAt_ && kind_ == Kind::None;
    }
    void showRewardedVideo() override {
        traceAd("showRewardedVideo");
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
        if (bannerLoaded_) bannerVisible_ = true;
    }
    void hideBanner() override {
        traceAd("hideBanner");
        bannerHidden_ = true;
        bannerVisible_ = false;
    }

    void tick(double now) override {
        now_ = now;
        while (!queue_.empty() && queue_.front().at <= now + 1e-9) {
            auto fn = std::move(queue_.front().fn);
            queue_.pop_front();
            fn();
        }
        if (kind_ == Kind::Rewarded && !rewarded_ && now - shownAt_ + 1e-9 >= kRewardedLength) {
            rewarded_ = true;
            traceAdEvent("onRewardedVideoRewarded");
            onRewardedVideoRewarded.raise({"DefaultRewardedVideo", "Coins", 1}, {"rewarded", "local"});
        }
        // With nobody to press "Close", an ad that has run out closes itself.
        if (autoClose_ && kind_ != Kind::None && now - shownAt_ + 1e-9 >= length() + 0.5) close();
        // The ad is over the whole game: touches go to it alone, as on a phone.
        Input::pointerCaptured = kind_ != Kind::None;
        ensureOverlay();
    }
    bool fullScreenShowing() const override { return kind_ != Kind::None; }

    // For the overlay and tests.
    enum class Kind { None, Interstitial, Rewarded };
    Kind showing() const { return kind_; }
    double elapsed() const { return kind_ == Kind::None ? 0 : now_ - shownAt_; }
    double length() const { return kind_ == Kind::Rewarded ? kRewardedLength : kInterstitialMin; }
    bool canClose() const { return kind_ == Kind::Rewarded || elapsed() + 1e-9 >= kInterstitialMin; }
    bool bannerVisible() const { return bannerVisible_; }
    void close() {
        if (kind_ == Kind::None || !canClose()) return;
        Kind k = kind_;
        kind_ = Kind::None;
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
    void ensureOverlay() {
        if (overlay_ || (kind_ == Kind::None && !bannerVisible_)) return;
        Entity* e = Engine::get().create("AdOverlay");
        Engine::get().dontDestroyOnLoad(e);
        auto* o = e->addComponent<AdOverlay>();
        o->network = this;
        overlay_ = e;
    }

    bool autoClose_;
    std::string appKey_;
    double now_ = 0;
    double rewardedReadyAt_ = -1, interstitialReadyAt_ = -1;
    Kind kind_ = Kind::None;
    double shownAt_ = 0;
    bool rewarded_ = false;
    bool bannerLoaded_ = false, bannerVisible_ = false, bannerHidden_ = false;
    std::deque<Pending> queue_;
    Ref<Entity> overlay_;
};

void AdOverlay::awake() {
    dim_.background = Color{0.02f, 0.02f, 0.06f, 0.92f};
    panel_.background = Color::rgb(0x2b2458);
    panel_.radius = 18;
    title_.fontSize = 44;
    title_.textColor = Color::rgb(0xffd54a);
    title_.outlineColor = Color{0, 0, 0, 0.8f};
    body_.fontSize = 26;
    body_.textColor = Color::white();
    button_.background = Color::rgb(0x5a4fc0);
    button_.radius = 12;
    button_.fontSize = 28;
    buttonOff_ = button_;
    buttonOff_.background = Color::rgb(0x3a3566);
    buttonOff_.textColor = Color{1, 1, 1, 0.45f};
    banner_.background = Color::rgb(0x1d1a33, 0.95f);
    banner_.fontSize = 20;
    banner_.textColor = Color::rgb(0xd8d4ff);
}

// The full-screen panel and its "Close" button, in GUI pixels.
Rect adPanelRect(float w, float h) { return Rect{w * 0.2f, h * 0.2f, w * 0.6f, h * 0.6f}; }
Rect closeButtonRect(float w, float h) {
    const Rect p = adPanelRect(w, h);
    return Rect{p.x + p.width * 0.3f, p.y + p.height * 0.72f, p.width * 0.4f, p.height * 0.18f};
}

void AdOverlay::onGUI() {
    if (!network) return;
    const float w = static_cast<float>(Screen::width), h = static_cast<float>(Screen::height);
    int oldDepth = gui::depth();
    gui::setDepth(-10000);  // over everything the game draws
    if (network->showing() != LocalAdNetwork::Kind::None) {
        bool rewarded = network->showing() == LocalAdNetwork::Kind::Rewarded;
        gui::box(Rect{0, 0, w, h}, &dim_);
        Rect p = adPanelRect(w, h);
        gui::box(p, &panel_);
        gui::label(Rect{p.x, p.y + p.height * 0.08f, p.width, p.height * 0.2f},
                   rewarded ? "Rewarded video" : "Advertisement", &title_);
        double left = network->length() - network->elapsed();
        std::string line = rewarded ? (left > 0 ? "Reward in " + std::to_string(static_cast<int>(left + 0.999)) + " s"
                                                : "Reward granted")
                                    : (left > 0 ? "You can close this in " + std::to_string(static_cast<int>(left + 0.999)) + " s"
                                                : "Thanks for watching");
        gui::label(Rect{p.x, p.y + p.height * 0.35f, p.width, p.height * 0.15f}, line, &body_);
        gui::label(Rect{p.x, p.y + p.height * 0.5f, p.width, p.height * 0.12f}, "Local test ad - no network", &body_);
        Rect b = closeButtonRect(w, h);
        bool can = network->canClose();
        if (gui::button(b, "Close", can ? &button_ : &buttonOff_) && can) network->close();
    }
    if (network->bannerVisible()) {
        float bh = std::max(50.0f, h * 0.08f);
        gui::box(Rect{0, h - bh, w, bh}, "Banner ad - local stand-in", &banner_);
    }
    gui::setDepth(oldDepth);
}

std::unique_ptr<AdNetwork>& current() {
    static std::unique_ptr<AdNetwork> n = std::make_unique<NoAdNetwork>();
    return n;
}

}  // namespace

AdNetwork& AdNetwork::agent() { return *current(); }
void AdNetwork::install(std::unique_ptr<AdNetwork> n) {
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

std::optional<Rect> localAdCloseButton() {
    auto* l = dynamic_cast<LocalAdNetwork*>(current().get());
    if (!l || l->showing() == LocalAdNetwork::Kind::None || !l->canClose() || l->elapsed() + 1e-9 < l->length()) return std::nullopt;
    return closeButtonRect(static_cast<float>(Screen::width), static_cast<float>(Screen::height));
}

// Test access to the local network's close button.
bool closeLocalAd() {
    auto* l = dynamic_cast<LocalAdNetwork*>(current().get());
    if (!l || l->showing() == LocalAdNetwork::Kind::None || !l->canClose()) return false;
    l->close();
    return true;
}

}  // namespace engine::sdk
