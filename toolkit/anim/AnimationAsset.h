// An animation asset: the clips and the materials their frames draw with. Assets are made by the
// import step (AnimationAssetImporter) from an exported description; the game only reads them.
#pragma once

#include <memory>
#include <vector>

#include "engine/render/material.h"
#include "toolkit/anim/Animation2DEvent.h"
#include "toolkit/anim/AnimationEnums.h"

class AnimationAsset {
public:
    Animation2DImportSettings ImportSettings = Animation2DImportSettings::Simple;
    std::vector<engine::MaterialPtr> Materials;
    std::vector<Animation2DEvent> Events;

    Animation2DEvent& operator[](int evt) { return Events[static_cast<size_t>(evt)]; }
    const Animation2DEvent& operator[](int evt) const { return Events[static_cast<size_t>(evt)]; }
    int EventCount() const { return static_cast<int>(Events.size()); }
};
using AnimationAssetPtr = std::shared_ptr<AnimationAsset>;
