// Sprite animations made in code: each sprite's frames are drawn into a texture atlas, and the
// same list of frames is exported as an animation description that goes through the import step
// like any authored asset. Flat colours and a dark outline, a few frames a second.
#pragma once

#include <string>

#include "engine/core/entity.h"
#include "engine/render/material.h"
#include "toolkit/anim/AnimationAsset.h"

namespace content::art {

enum class Sprite {
    Figure,    // clip 0 "wave": the racing driver waving, helmet under her arm (loops)
    Flag,      // clip 0 "wave" (loops), clip 1 "wave mirrored": a chequered flag flying
    Confetti,  // clip 0 "burst": a burst of confetti that plays once and hides
    Coin,      // clip 0 "spin": a gold coin turning, its far side mirrored frames (loops)
};

constexpr Sprite kAllSprites[] = {Sprite::Figure, Sprite::Flag, Sprite::Confetti, Sprite::Coin};

// "figure", "flag", "confetti", "coin".
const char* spriteName(Sprite s);
// The exported description, as JSON text (file name "sprites/<name>.anim.json").
std::string spriteDescription(Sprite s);
// The imported asset, made on first use and kept; null (logged) when the import refuses it.
// With a sprite folder set, a file NAME.anim.json there is loaded instead; its textures are named
// "sprites/NAME" after the built-in atlases. A file the loader refuses is logged with its place,
// and the built-in sprite is used.
AnimationAssetPtr spriteAsset(Sprite s);
// The folder of authored replacements ("" for none); takes effect for sprites not yet made.
void setSpriteDir(std::string dir);
// The atlas a sprite's frames are drawn into, made on first use and kept.
engine::TexturePtr spriteTexture(Sprite s);

// An object `name` under `parent` showing the first frame of clip `clip` on a quad of its own, in
// design units (0.1 a pixel: scale the parent to size it). Null when the asset is missing, so a
// screen goes on without the animation.
engine::Entity* buildSprite(Sprite s, std::string name, engine::Entity* parent, int clip = 0, int layer = 0);

}  // namespace content::art
