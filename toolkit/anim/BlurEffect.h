// A glow halo round a sprite: a few larger copies of it behind, each with a tinted material of its
// own, that show the sprite's clip and frame and pulse between invisible and faintly visible.
// The copies are siblings of the sprite, made once by the start step; they do not follow the
// sprite's later movement.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

class Animation2D;

class BlurEffect : public engine::Component {
public:
    int32_t BackgroundClones = 3;
    float Speed = 3.0f;  // half-pulses a second
    engine::Ref<Animation2D> SourceAnimation2D;
    std::vector<engine::Ref<Animation2D>> clones;  // 0 innermost
    std::vector<engine::Color> startColors;        // visible
    std::vector<engine::Color> endColors;          // the same, alpha 0
    const std::vector<engine::Color>* currentStart = nullptr;
    const std::vector<engine::Color>* currentEnd = nullptr;
    float elapsed = 0;

    bool IsFadeIn() const { return currentStart == &startColors; }
    void ShowBlur();
    void HideBlur();
    void DestroyBlur();

    void start() override;
    // After every update, so the copies show the frame the sprite's pass has just set.
    void lateUpdate() override;

private:
    void PrepareClones();
    void Reset();
    void SetCloneColor(size_t i, engine::Color c);
};
