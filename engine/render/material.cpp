/*
 * Matches a shader name exactly against the known ones and changes the material only on a match.
 */
#include "engine/render/material.h"

#include <string>

#include "engine/core/log.h"

namespace engine {

bool Material::setShader(std::string_view shaderName) {
    if (shaderName == shaders::kUnlitAlphaOpacity) {
        shader = std::string(shaderName);
        lit = false;
        fog = false;
        blend = BlendMode::Alpha;
        // Written depth would let the texture's clear parts hide things drawn later behind them.
        depthWrite = false;
        return true;
    }
    if (shaderName == shaders::kStandard) {
        shader = std::string(shaderName);
        return true;
    }
    log::error("no shader named \"" + std::string(shaderName) + "\"; material '" + name + "' keeps its own");
    return false;
}

}  // namespace engine
