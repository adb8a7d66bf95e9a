// What the renderer was asked to draw in the last frame; the headless backend stops here.
#pragma once

#include <cstddef>

namespace engine {

struct RenderStats {
    size_t cameras = 0;
    size_t meshDraws = 0;      // renderer x camera pairs that passed the layer mask
    size_t triangles = 0;
    size_t textLabels = 0;
    size_t guiCommands = 0;
    size_t drawCalls = 0;      // GPU draw calls (GL backend only)
};

}  // namespace engine
