// The simulation advances in fixed steps of 1/60 s whatever the display's rate: a frame shown
// at 30 a second runs two, a phone that falls behind runs as many as the time needs, at most
// six, and drops the rest. The app's loop asks here how many steps a shown frame runs.
#pragma once

#include <cmath>

namespace engine {

struct StepClock {
    static constexpr double kStep = 1.0 / 60.0;
    static constexpr int kMaxSteps = 6;
    // A frame a little short of a step still runs one, a little long does not run two: a display's
    // frames jitter by a fraction of a millisecond around their period, and the remainder is kept.
    static constexpr double kSlack = 0.002;

    double owed = 0;  // seconds of display time not yet stepped; may dip a hair below zero

    int advance(double frameTime) {
        owed += frameTime > 0 ? frameTime : 0;
        int n = static_cast<int>(std::floor((owed + kSlack) / kStep));
        if (n > kMaxSteps) {
            owed = 0;  // fallen behind: the time beyond six steps is not played
            return kMaxSteps;
        }
        owed -= n * kStep;
        return n;
    }
};

}  // namespace engine
