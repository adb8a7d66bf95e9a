// Draws the local game-services client's screens, the leaderboard and the achievements: the
// panel drops into place on an ease-out curve while the game dims behind it, with a sound as it
// opens and as it closes. The scores it lists are read once, when the screen opens.
#pragma once

#include "engine/core/component.h"
#include "engine/render/gui.h"
#include "engine/sdk/game_services.h"
#include "engine/tween/keyframe_curve.h"

class LocalServicesOverlay : public engine::Component {
public:
    float slideTime = 0.45f;  // seconds for the panel to drop into place

    void awake() override;
    void onGUI() override;

    // For tests: how far above its place the panel is now, in pixels.
    float panelOffset() const { return offset_; }

private:
    using Screen = engine::sdk::LocalServicesView::Screen;

    Screen shown_ = Screen::None;
    float elapsed_ = 0;
    float offset_ = 0;
    engine::KeyframeCurve slide_;  // 1 .. 0: the part of the way still to go
    engine::GuiStyle dim_, panel_, title_, row_, mine_, note_, button_;
};
