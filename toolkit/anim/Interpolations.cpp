/*
 * Computes eased values from the arguments alone.
 */
#include "toolkit/anim/Interpolations.h"

float Interpolations::EaseOutQuart(float start, float distance, float elapsedTime, float duration) {
    // Halfway, t is -0.5 and t4 0.0625, giving start + 0.9375 * distance.
    float t = elapsedTime > duration ? 0.0f : elapsedTime / duration - 1;
    float t4 = t * (t * (t * t));
    return start - (t4 - 1) * distance;
}

engine::KeyframeCurve Interpolations::EaseOutCurve(float timeStart, float valueStart, float timeEnd, float valueEnd) {
    // From 0 to 10 over 2 seconds the slope is 10, against an average of 5.
    float slope = (valueEnd - valueStart) / ((timeEnd - timeStart) * 0.5f);
    engine::KeyframeCurve curve;
    curve.addKey({timeStart, valueStart, 0, slope});
    curve.addKey({timeEnd, valueEnd, 0, 0});
    return curve;
}
