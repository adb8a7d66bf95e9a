// A keyframe curve: keys of time, value and in/out slopes (value per second), evaluated as cubic
// Hermite segments between consecutive keys. Before the first key it holds the first value and
// after the last key the last value. It does not loop, wrap or sort keys added out of order.
#pragma once

#include <utility>
#include <vector>

namespace engine {

struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;   // slope arriving at this key
    float outTangent = 0;  // slope leaving this key
};

class KeyframeCurve {
public:
    KeyframeCurve() = default;
    explicit KeyframeCurve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {}

    // Appends a key; keys are expected in increasing time.
    void addKey(const Keyframe& k) { keys_.push_back(k); }
    const std::vector<Keyframe>& keys() const { return keys_; }
    int length() const { return static_cast<int>(keys_.size()); }

    // The curve's value at `time`; 0 for a curve without keys.
    float evaluate(float time) const;

private:
    std::vector<Keyframe> keys_;
};

}  // namespace engine
