/*
 * Computes eased progress from a curve type and a linear progress, and translates between curve
 * types and their names. ease() settles both ends before it picks a formula, so the formulas only
 * see values strictly between 0 and 1. Names and types are matched by position in one table, which
 * must follow the order of the enum. Nothing is kept between calls.
 */
#include "engine/tween/easing.h"

#include <array>
#include <cmath>
#include <string>

#include "engine/core/log.h"
#include "engine/core/math.h"

namespace engine {

namespace {

float powIn(float t, int n) { return dm::pow(t, static_cast<float>(n)); }
float powOut(float t, int n) { return 1 - dm::pow(1 - t, static_cast<float>(n)); }
// The factor 2^(n-1) makes the halves meet at 0.5: for n = 3 it is 4, and 4 * 0.125 = 0.5, the
// same as 1 - 1/2 from the other branch.
float powInOut(float t, int n) {
    float k = dm::pow(2.0f, static_cast<float>(n - 1));
    return t < 0.5f ? k * dm::pow(t, static_cast<float>(n))
                    : 1 - dm::pow(-2 * t + 2, static_cast<float>(n)) / 2;
}

// Four parabolas of equal steepness, each shifted to its own low point. As n is d squared, the
// first reaches 1 at t = 1/d; the second bottoms out at 0.75 and is back at 1 at t = 2/d, since
// 7.5625 * (0.5/2.75)^2 = 0.25. Changing n or d alone would open gaps between the pieces.
float bounceOut(float t) {
    constexpr float n = 7.5625f, d = 2.75f;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

// Sets the depth of the overshoot: InBack dips to about -0.1 near t = 0.42, and OutBack peaks at
// about 1.1.
constexpr float kBack = 1.70158f;
// The in-out form halves its output, so a larger constant is needed to keep the dip at about 0.1.
constexpr float kBackInOut = kBack * 1.525f;
// With the factor 10 on t, one swing takes 0.3 of the progress; the in-out constant with its
// factor 20 gives 0.225.
constexpr float kElastic = 2 * kPi / 3;
constexpr float kElasticInOut = 2 * kPi / 4.5f;

// Indexed by the enum's value, so the order must match it: entry 17 is "easeOutExpo", as OutExpo
// is 17. A missing name would still compile and leave an empty one at the end.
constexpr std::array<std::string_view, kEaseTypeCount> kNames = {
    "linear",
    "easeInQuad", "easeOutQuad", "easeInOutQuad",
    "easeInCubic", "easeOutCubic", "easeInOutCubic",
    "easeInQuart", "easeOutQuart", "easeInOutQuart",
    "easeInQuint", "easeOutQuint", "easeInOutQuint",
    "easeInSine", "easeOutSine", "easeInOutSine",
    "easeInExpo", "easeOutExpo", "easeInOutExpo",
    "easeInCirc", "easeOutCirc", "easeInOutCirc",
    "easeInBack", "easeOutBack", "easeInOutBack",
    "easeInElastic", "easeOutElastic", "easeInOutElastic",
    "easeInBounce", "easeOutBounce", "easeInOutBounce",
};

}  // namespace

float ease(EaseType type, float t) {
    if (!(t > 0)) return 0;  // also NaN
    // Several formulas miss their ends, such as OutExpo, which gives 1 - 2^-10, about 0.999, at t
    // = 1. Returning here makes the end exact.
    if (t >= 1) return 1;
    switch (type) {
        case EaseType::Linear: return t;
        case EaseType::InQuad: return powIn(t, 2);
        case EaseType::OutQuad: return powOut(t, 2);
        case EaseType::InOutQuad: return powInOut(t, 2);
        case EaseType::InCubic: return powIn(t, 3);
        case EaseType::OutCubic: return powOut(t, 3);
        case EaseType::InOutCubic: return powInOut(t, 3);
        case EaseType::InQuart: return powIn(t, 4);
        case EaseType::OutQuart: return powOut(t, 4);
        case EaseType::InOutQuart: return powInOut(t, 4);
        case EaseType::InQuint: return powIn(t, 5);
        case EaseType::OutQuint: return powOut(t, 5);
        case EaseType::InOutQuint: return powInOut(t, 5);
        case EaseType::InSine: return 1 - dm::cos(t * kPi / 2);
        case EaseType::OutSine: return dm::sin(t * kPi / 2);
        case EaseType::InOutSine: return -(dm::cos(kPi * t) - 1) / 2;
        case EaseType::InExpo: return dm::pow(2.0f, 10 * t - 10);
        case EaseType::OutExpo: return 1 - dm::pow(2.0f, -10 * t);
        case EaseType::InOutExpo:
            // Both halves give 0.5 in the middle: 2^0 / 2 and (2 - 2^0) / 2.
            return t < 0.5f ? dm::pow(2.0f, 20 * t - 10) / 2 : (2 - dm::pow(2.0f, -20 * t + 10)) / 2;
        case EaseType::InCirc: return 1 - std::sqrt(1 - t * t);
        case EaseType::OutCirc: return std::sqrt(1 - (t - 1) * (t - 1));
        case EaseType::InOutCirc:
            return t < 0.5f ? (1 - std::sqrt(1 - 4 * t * t)) / 2
                            : (std::sqrt(1 - (-2 * t + 2) * (-2 * t + 2)) + 1) / 2;
        case EaseType::InBack: return (kBack + 1) * t * t * t - kBack * t * t;
        case EaseType::OutBack: {
            float u = t - 1;
            return 1 + (kBack + 1) * u * u * u + kBack * u * u;
        }
        case EaseType::InOutBack: {
            constexpr float c = kBackInOut;
            if (t < 0.5f) return (4 * t * t * ((c + 1) * 2 * t - c)) / 2;
            float u = 2 * t - 2;
            return (u * u * ((c + 1) * u + c) + 2) / 2;
        }
        case EaseType::InElastic:
            return -dm::pow(2.0f, 10 * t - 10) * dm::sin((10 * t - 10.75f) * kElastic);
        case EaseType::OutElastic:
            return dm::pow(2.0f, -10 * t) * dm::sin((10 * t - 0.75f) * kElastic) + 1;
        case EaseType::InOutElastic:
            return t < 0.5f
                       ? -(dm::pow(2.0f, 20 * t - 10) * dm::sin((20 * t - 11.125f) * kElasticInOut)) / 2
                       : dm::pow(2.0f, -20 * t + 10) * dm::sin((20 * t - 11.125f) * kElasticInOut) / 2 + 1;
        // The in form is the out form turned round in both time and value.
        case EaseType::InBounce: return 1 - bounceOut(1 - t);
        case EaseType::OutBounce: return bounceOut(t);
        case EaseType::InOutBounce:
            return t < 0.5f ? (1 - bounceOut(1 - 2 * t)) / 2 : (1 + bounceOut(2 * t - 1)) / 2;
    }
    // Reached only by a value outside the enum, which runs as linear, in line with the name
    // easeName gives it.
    return t;
}

std::string_view easeName(EaseType type) {
    // A negative value becomes a huge index here, so the one bound check covers both sides.
    auto i = static_cast<size_t>(type);
    return i < kNames.size() ? kNames[i] : std::string_view("linear");
}

std::optional<EaseType> findEase(std::string_view name) {
    // The match is exact and case-sensitive; the index found is the enum value.
    for (size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name) return static_cast<EaseType>(i);
    return std::nullopt;
}

EaseType easeByName(std::string_view name) {
    if (auto e = findEase(name)) return *e;
    log::warning("unknown ease type '" + std::string(name) + "'; using " + std::string(easeName(kDefaultEase)));
    return kDefaultEase;
}

}  // namespace engine
