// The in-level screen of a driving scene. For now only the pause flag of the run state that the
// car and the actors read; the pause, result panels and buttons are built on top of this later.
#pragma once

#include "engine/core/component.h"

class gameplayUI : public engine::Component {
public:
    static inline bool isGamePaused = false;
    static void resetStatics() { isGamePaused = false; }
};
