#include "services/StoreNotice.h"

#include <algorithm>

#include "engine/core/screen.h"
#include "engine/store/store.h"

void StoreNotice::awake() {
    style_.name = "store notice";
    style_.background = {0.55f, 0.08f, 0.06f, 0.85f};
    style_.radius = 6;
    style_.textColor = {1, 1, 1, 1};
    style_.alignment = engine::GuiAlign::MiddleCenter;
}

void StoreNotice::onGUI() {
    if (engine::PlayerPrefs::notKept().empty()) return;
    const float w = static_cast<float>(engine::Screen::width), h = static_cast<float>(engine::Screen::height);
    // Sized from the screen's height, so it reads the same on a small phone and a tablet.
    style_.fontSize = std::max(11.0f, h * 0.035f);
    const float bw = std::min(w * 0.9f, style_.fontSize * 16), bh = style_.fontSize * 1.8f;
    const int oldDepth = engine::gui::depth();
    engine::gui::setDepth(-20000);  // over the ad and services overlays too
    engine::gui::box(engine::Rect{(w - bw) / 2, h * 0.01f, bw, bh}, kText, &style_);
    engine::gui::setDepth(oldDepth);
}
