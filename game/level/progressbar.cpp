#include "game/level/progressbar.h"

#include "engine/core/engine.h"
#include "engine/core/screen.h"

void progressbar::start() {
    playerPos = engine::find("playercar");
    startPoint = engine::find("startpoint");
    endPoint = engine::find("finishline");
    const float w = static_cast<float>(engine::Screen::width);
    barHeight = static_cast<float>(engine::Screen::height) / 1.5f;
    barWidth = w * 0.03f;
    progIconSize = w * 0.03f / 1.5f;
}

void progressbar::update() {
    engine::Entity* car = playerPos.get();
    engine::Entity* from = startPoint.get();
    engine::Entity* to = endPoint.get();
    if (!car || !from || !to) return;  // a scene without a run keeps the marker where it is
    const float startZ = from->transform().position().z;
    totalDist = to->transform().position().z - startZ;
    playerDist = car->transform().position().z - startZ;
    // Start and finish at one z would divide by zero; such a track has no way to cover.
    playerProgress = totalDist != 0 ? playerDist / totalDist * 100 : 0;
    barProgress = barHeight * (playerProgress / 100);
}

engine::Rect progressbar::groupRect() const {
    return {5, static_cast<float>(engine::Screen::height / 2) - barHeight * 0.5f, barWidth, barHeight};
}

engine::Rect progressbar::iconRect() const {
    return {barWidth * 0.5f - progIconSize * 0.5f, barHeight - barProgress - progIconSize, progIconSize, progIconSize};
}

void progressbar::onGUI() {
    engine::gui::beginGroup(groupRect());
    engine::gui::box({0, 0, barWidth, barHeight}, "", &progBar);
    engine::gui::label(iconRect(), "", &progIcon);
    engine::gui::endGroup();
}
