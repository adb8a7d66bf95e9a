/*
 * Copies bottom-up RGBA rows into a flipped buffer and hands that to stb_image_write, whose
 * implementation is compiled here as static so its symbols stay inside this translation unit.
 */
#include "engine/render/png.h"

#include <algorithm>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace engine {

bool writePngBottomUp(const std::string& path, int w, int h, const uint8_t* rgba, std::string& error) {
    const size_t row = static_cast<size_t>(w) * 4;
    std::vector<uint8_t> flipped(row * static_cast<size_t>(h));
    // Source row y lands in row h - 1 - y: with h = 3, row 0 goes to 2 and row 1 stays.
    for (int y = 0; y < h; ++y)
        std::copy_n(rgba + static_cast<size_t>(y) * row, row, flipped.begin() + static_cast<long>(static_cast<size_t>(h - 1 - y) * row));
    if (!stbi_write_png(path.c_str(), w, h, 4, flipped.data(), static_cast<int>(row))) {
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

}  // namespace engine
