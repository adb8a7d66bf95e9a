#include "services/LocalAdOverlay.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/screen.h"
#include "services/AdsManager.h"
#include "services/OverlaySounds.h"
#include "toolkit/anim/FadeEffects.h"
#include "toolkit/anim/Interpolations.h"

using engine::Color;
using engine::Rect;
namespace gui = engine::gui;

namespace {
// What the panel says of the ad on screen: what the game asked for, and whether a reward for it
// is handled (the end-of-run video has none to give).
struct AdWording {
    const char* title;
    bool rewards;
};
AdWording wording(engine::sdk::LocalAdView::Kind kind) {
    if (kind != engine::sdk::LocalAdView::Kind::Rewarded) return {"Interstitial ad", false};
    const bool handled = static_cast<bool>(AdsManager::action);
    if (AdsManager::placeMent == "Free Coins Points") return {"Free points video", handled};
    if (AdsManager::placeMent == "Reward") return {"End-of-run video", handled};
    return {"Rewarded video", handled};
}

// Whole seconds still to wait, as the panel shows them; 0 once the wait is over.
int secondsLeft(const engine::sdk::LocalAdView& v) {
    double left = v.length - v.elapsed;
    return left > 0 ? static_cast<int>(std::ceil(left - 1e-9)) : 0;
}
}  // namespace

void LocalAdOverlay::awake() {
    backdropStyle_.background = Color{0, 0, 0, 1};  // where the fade left off: the game stays hidden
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

void LocalAdOverlay::update() {
    // The ad manager mutes the game once an ad has opened; what the player chose is the volume
    // of the frames before.
    auto v = engine::sdk::localAdView();
    if (!v || v->showing == Kind::None) gameVolume_ = engine::AudioListener::volume();
}

void LocalAdOverlay::opened() {
    backdrop_ = false;
    secondsLeft_ = -1;
    OverlaySounds::play(OverlaySounds::Open, gameVolume_);
    FadeEffects* fade = FadeEffects::Instance();
    if (!fade) {
        backdrop_ = true;
        return;
    }
    stopListening();
    fade->EffectFinished += EventListener(this, &LocalAdOverlay::onFadeFinished);
    fade_ = fade;
    fade->FadeOut();
}

void LocalAdOverlay::onFadeFinished(FadeEffects*) {
    stopListening();
    backdrop_ = true;
}

void LocalAdOverlay::stopListening() {
    if (FadeEffects* f = fade_.get()) f->EffectFinished -= EventListener(this, &LocalAdOverlay::onFadeFinished);
    fade_.reset();
}

void LocalAdOverlay::closed() {
    // An ad closed before its fade got to black takes the fade with it.
    if (FadeEffects* f = fade_.get()) {
        stopListening();
        f->FadeIn();
    }
    backdrop_ = false;
    OverlaySounds::play(OverlaySounds::Close, gameVolume_);
}

void LocalAdOverlay::onDestroy() { stopListening(); }

namespace {
Rect panelRect(float w, float h, float offset) { return Rect{w * 0.2f, h * 0.2f + offset, w * 0.6f, h * 0.6f}; }
Rect closeRect(const Rect& p) { return Rect{p.x + p.width * 0.3f, p.y + p.height * 0.72f, p.width * 0.4f, p.height * 0.18f}; }
}  // namespace

std::optional<engine::Rect> LocalAdOverlay::closeButton() const {
    auto view = engine::sdk::localAdView();
    if (!view || view->showing == Kind::None) return std::nullopt;
    return closeRect(panelRect(static_cast<float>(engine::Screen::width), static_cast<float>(engine::Screen::height), offset_));
}

void LocalAdOverlay::onGUI() {
    auto view = engine::sdk::localAdView();
    if (!view) return;
    const engine::sdk::LocalAdView& v = *view;
    if (v.showing != shown_) {
        if (shown_ != Kind::None) closed();
        shown_ = v.showing;
        if (shown_ != Kind::None) opened();
    }

    const float w = static_cast<float>(engine::Screen::width), h = static_cast<float>(engine::Screen::height);
    const gui::ScopedState keep;
    gui::setDepth(-10000);  // over everything the game draws, the screen fade included
    if (v.showing != Kind::None) {
        const int left = secondsLeft(v);
        if (secondsLeft_ >= 0 && left < secondsLeft_) OverlaySounds::play(OverlaySounds::Tick, gameVolume_);
        secondsLeft_ = left;

        const AdWording words = wording(v.showing);
        if (backdrop_) gui::box(Rect{0, 0, w, h}, &backdropStyle_);
        // Rises from just below the screen, fast at first and settling into place.
        offset_ = Interpolations::EaseOutQuart(h * 0.8f, -h * 0.8f, static_cast<float>(v.elapsed), slideTime);
        Rect p = panelRect(w, h, offset_);
        gui::box(p, &panel_);
        gui::label(Rect{p.x, p.y + p.height * 0.08f, p.width, p.height * 0.2f}, words.title, &title_);
        const std::string n = std::to_string(left);
        std::string line;
        if (words.rewards)
            line = left > 0 ? "Reward in " + n + " s" : "Reward granted";
        else if (v.showing == Kind::Rewarded)
            line = left > 0 ? "Video ends in " + n + " s" : "Thanks for watching";
        else
            line = left > 0 ? "You can close this in " + n + " s" : "Thanks for watching";
        gui::label(Rect{p.x, p.y + p.height * 0.35f, p.width, p.height * 0.15f}, line, &body_);
        gui::label(Rect{p.x, p.y + p.height * 0.5f, p.width, p.height * 0.12f}, "Local test ad - no network", &body_);
        Rect b = closeRect(p);
        if (gui::button(b, "Close", v.canClose ? &button_ : &buttonOff_) && v.canClose) engine::sdk::closeLocalAd();
    }
    // A full-screen ad covers everything, the banner included; the splash shows none.
    if (v.bannerVisible && v.showing == Kind::None && engine::Engine::get().sceneName() != "splash") {
        const float bh = engine::sdk::bannerHeight(engine::Screen::height);
        gui::box(Rect{0, h - bh, w, bh}, "Banner ad - local stand-in", &banner_);
    }
}
