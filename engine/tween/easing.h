// The standard easing curves (linear; quad to quint, sine, expo, circ, back, elastic and bounce,
// each in, out and in-out) and their lookup by the names game code passes to tweens.
// Pure functions of progress in [0, 1]; nothing here knows about time, objects or tweens.
#pragma once

#include <optional>
#include <string_view>

namespace engine {

enum class EaseType {
    Linear,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InSine, OutSine, InOutSine,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InBack, OutBack, InOutBack,
    InElastic, OutElastic, InOutElastic,
    InBounce, OutBounce, InOutBounce,
};

inline constexpr EaseType kDefaultEase = EaseType::OutExpo;
inline constexpr int kEaseTypeCount = static_cast<int>(EaseType::InOutBounce) + 1;

// The eased progress for t in [0, 1]; t is clamped, and 0 and 1 map exactly to 0 and 1.
// Back and elastic curves overshoot in between.
float ease(EaseType type, float t);

// "linear", "easeInQuad", "easeOutExpo", "easeInOutBounce", ...
std::string_view easeName(EaseType type);
// The curve of a name, or nothing when the name is unknown.
std::optional<EaseType> findEase(std::string_view name);
// As findEase, but an unknown name logs a warning and gives the default curve.
EaseType easeByName(std::string_view name);

}  // namespace engine
