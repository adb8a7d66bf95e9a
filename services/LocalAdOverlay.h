// Draws what the local ad network shows: a full-screen ad that fades the game to black behind
// it and slides its panel up into place, with sounds as it opens, counts down and closes, and the
// banner strip at the bottom. It only draws and plays; when an ad may close or grants its reward
// stays the network's own affair, so the slide and the fade move no time of it.
#pragma once

#include <optional>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/render/gui.h"
#include "engine/sdk/ads.h"

class FadeEffects;

class LocalAdOverlay : public engine::Component {
public:
    float slideTime = 0.5f;  // seconds for the panel to rise into place

    void awake() override;
    void update() override;
    void onGUI() override;
    void onDestroy() override;

    // For tests: whether the game behind the ad is covered by our own backdrop yet (the fade has
    // finished), and how far below its place the panel is now, in pixels.
    bool backdropShown() const { return backdrop_; }
    float panelOffset() const { return offset_; }
    // Where "Close" is drawn now (GUI pixels, y down), while a full-screen ad is up; the demo
    // player taps it once the ad has run.
    std::optional<engine::Rect> closeButton() const;

private:
    using Kind = engine::sdk::LocalAdView::Kind;
    void opened();
    void closed();
    void onFadeFinished(FadeEffects* fade);
    void stopListening();

    Kind shown_ = Kind::None;
    bool backdrop_ = false;
    float offset_ = 0;
    int secondsLeft_ = 0;
    float gameVolume_ = 1;  // the listener volume before the ad manager muted the game
    engine::Ref<FadeEffects> fade_;  // set while we wait for its fade to finish
    engine::GuiStyle backdropStyle_, panel_, title_, body_, button_, buttonOff_, banner_;
};
