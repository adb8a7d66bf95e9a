// A line at the top of every screen while this run's progress is not being saved (no store could
// be opened, or a write to it failed), so a player is not left to find out at the next start.
#pragma once

#include "engine/core/component.h"
#include "engine/render/gui.h"

class StoreNotice : public engine::Component {
public:
    static constexpr const char* kText = "Progress will not be saved";
    void awake() override;
    void onGUI() override;

private:
    engine::GuiStyle style_;
};
