// The import step and the loader of animation assets. Assets are authored outside the game and
// exported as a JSON description: the textures the frames draw from, and per clip its rate, its
// flags and per frame the seventeen exported values in the frame constructor's order:
//
//   {"animation": 1, "textures": ["sprites/flag"],
//    "clips": [{"name": "wave", "fps": 8, "flags": 1,
//               "frames": [[materialIdx, name, opacity, scaleX, scaleY, angle, anchorX, anchorY, wavName,
//                           positionX, positionY, frameWidth, frameHeight, oryginalWidth, oryginalHeight,
//                           left, top], ...]}]}
//
// Importing runs the frame constructor on every frame and gives each texture a sprite material.
// A damaged description is refused whole, with the file and the place (clip, frame, field) named;
// nothing is half imported.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "engine/render/material.h"
#include "toolkit/anim/AnimationAsset.h"

class AnimationAssetImporter {
public:
    static constexpr int kFormatVersion = 1;
    static constexpr size_t kMaxFileBytes = size_t{16} << 20;
    static constexpr size_t kMaxClips = 1024;
    static constexpr size_t kMaxFramesPerClip = 65536;
    static constexpr float kMaxFps = 1000;
    // Sprites draw after the other see-through things of their camera (a dimming veil behind a panel).
    static constexpr int kSpriteRenderQueue = 20;
    // The exported values of a frame, in order, as messages name them.
    static const std::array<const char*, 17> kFrameFields;

    // Finds a texture by the name a description gives; the engine's resources by default.
    using TextureLookup = std::function<engine::TexturePtr(const std::string&)>;
    static engine::TexturePtr EngineTexture(const std::string& name);

    // Null with `error` set ("FILE: clip 1 \"wave\", frame 3, scaleX: ...") when refused.
    static AnimationAssetPtr Import(std::string_view text, const std::string& file, const TextureLookup& textures,
                                    std::string& error);
    // Reads the file, then imports it.
    static AnimationAssetPtr Load(const std::string& path, const TextureLookup& textures, std::string& error);

    // The material a sprite frame draws with: the texture, unlit, blended by its alpha.
    static engine::MaterialPtr SpriteMaterial(const engine::TexturePtr& texture);
};
