#include "engine/tween/keyframe_curve.h"

#include <cstddef>

namespace engine {

float KeyframeCurve::evaluate(float time) const {
    if (keys_.empty()) return 0;
    if (time <= keys_.front().time) return keys_.front().value;
    if (time >= keys_.back().time) return keys_.back().value;
    std::size_t i = 1;
    while (keys_[i].time < time) ++i;  // the first key at or after `time`; the last key bounds it
    const Keyframe& a = keys_[i - 1];
    const Keyframe& b = keys_[i];
    const float span = b.time - a.time;
    if (span <= 0) return b.value;  // two keys at one time: the later one holds
    const float s = (time - a.time) / span;
    const float s2 = s * s, s3 = s2 * s;
    // Hermite basis; the slopes are per second, so they scale by the segment's length.
    const float h00 = 2 * s3 - 3 * s2 + 1;
    const float h10 = s3 - 2 * s2 + s;
    const float h01 = -2 * s3 + 3 * s2;
    const float h11 = s3 - s2;
    return h00 * a.value + h10 * span * a.outTangent + h01 * b.value + h11 * span * b.inTangent;
}

}  // namespace engine
