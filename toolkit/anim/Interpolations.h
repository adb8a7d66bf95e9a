// Easing helpers for animating a value from a start to an end over time: a quartic ease-out
// computed directly, and a two-key keyframe curve that eases out. Stateless; no clock is read.
#pragma once

#include "engine/tween/keyframe_curve.h"

class Interpolations {
public:
    // `start` at time 0, `start` + `distance` at `duration` and after, fast first and slowing
    // to a stop. Times below 0 are not clamped; `duration` must be positive.
    static float EaseOutQuart(float start, float distance, float elapsedTime, float duration);

    // A curve from (timeStart, valueStart) to (timeEnd, valueEnd) that leaves at twice the
    // average rate and arrives with zero slope. The caller owns the curve.
    static engine::KeyframeCurve EaseOutCurve(float timeStart, float valueStart, float timeEnd, float valueEnd);
};
