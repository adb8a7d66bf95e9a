// The level-progress bar of a driving scene: a bar at the left edge, two thirds of the screen
// high, with a marker that climbs from its bottom at the start to its top at the finish line.
// Drawn in the GUI pass; its looks are styles the scene sets. It reads positions, nothing more.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/render/gui.h"

namespace engine {
class Entity;
}

class progressbar : public engine::Component {
public:
    float barWidth = 0;
    float barHeight = 0;
    engine::GuiStyle progIcon;
    engine::GuiStyle progBar;
    float progIconSize = 0;
    float barProgress = 0;
    // Held by their objects, so a destroyed one reads as missing rather than dangling.
    engine::Ref<engine::Entity> startPoint;  // "startpoint"
    engine::Ref<engine::Entity> endPoint;    // "finishline"
    engine::Ref<engine::Entity> playerPos;   // "playercar"
    float totalDist = 0;
    float playerDist = 0;
    float playerProgress = 0;

    // Where the group and the marker go, in GUI pixels (the marker inside the group).
    engine::Rect groupRect() const;
    engine::Rect iconRect() const;

    void start() override;
    void update() override;
    void onGUI() override;
};
