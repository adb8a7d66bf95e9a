// How often the screen is presented. A level is shown at the platform's cap (60 a second); a
// screen where little moves (a menu, a paused level) asks for fewer with a PresentRate, and the
// display then redraws half as often for the same look: its tweens are timed by the clock.
#pragma once

#include "engine/core/component.h"

namespace engine {

class PresentRate : public Component {
public:
    static constexpr int kStill = 30;
    int framesPerSecond = kStill;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    // The fewest frames a second any enabled PresentRate asks for; 0 when none asks (the cap).
    static int wanted();
    // The same, as the frame now ending leaves it: a change from the last frame's is traced (the
    // engine asks once at the end of each frame, so a scene's change over is one record).
    static int presenting();
    static void resetRegistry();
};

}  // namespace engine
