// PNG files from RGBA pixels, as the screenshots and the build's pictures write them.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

// Writes w x h RGBA pixels whose first row is the bottom one (GL's order, and a texture's) as a
// PNG, which runs top down. False with `error` naming the file when it cannot be written.
bool writePngBottomUp(const std::string& path, int w, int h, const uint8_t* rgba, std::string& error);

}  // namespace engine
