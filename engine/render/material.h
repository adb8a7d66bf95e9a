// Textures and materials as data. Textures are RGBA8 pixel buffers made in code; a GPU
// backend uploads them when `version` changes. Materials are shared until a renderer writes one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace engine {

struct Texture {
    std::string name;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // RGBA8, row 0 at the bottom
    bool filter = true;           // bilinear; false for pixel art
    bool repeat = false;
    uint32_t version = 1;
    void touch() { ++version; }
};
using TexturePtr = std::shared_ptr<Texture>;

enum class BlendMode { Opaque, Alpha, Additive };

struct Material {
    std::string name;     // the resource path it was made under, e.g. "mats/Duskholm"
    // The GL backend draws "2D/UnlitAlpha Opacity" with a program of its own, and any other
    // shader from the flags below.
    std::string shader;
    Color color{1, 1, 1, 1};
    TexturePtr texture;
    BlendMode blend = BlendMode::Opaque;
    bool lit = true;          // false: colour only, no light
    bool vertexColors = true; // multiply by the mesh's vertex colours
    bool fog = true;
    bool depthWrite = true;
    bool depthTest = true;
    bool doubleSided = false;
    int renderQueue = 0;      // draw order within a camera: opaque first, then ascending

    std::shared_ptr<Material> clone() const { return std::make_shared<Material>(*this); }
    // Switches to a shader the backends know by name and takes on the state it draws with;
    // false (logged) for a name no backend has, leaving the material as it was.
    bool setShader(std::string_view shaderName);
};
using MaterialPtr = std::shared_ptr<Material>;

// The shaders a material can name.
namespace shaders {
constexpr std::string_view kStandard = "Standard";
// The texture tinted by the material colour (and the vertex colours), its alpha the opacity;
// no light, no fog, drawn in the transparent pass without writing depth.
constexpr std::string_view kUnlitAlphaOpacity = "2D/UnlitAlpha Opacity";
}  // namespace shaders

}  // namespace engine
