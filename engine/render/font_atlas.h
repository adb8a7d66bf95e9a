// A signed-distance font atlas, baked from a TrueType file by the build and read back by the game,
// and text layout in ems. One atlas serves 3D labels and the GUI at any size, with outlines from
// the same texels. It knows nothing of GL: the renderer uploads `pixels` as a one-channel texture.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct GlyphQuad {
    float x0, y0, x1, y1;  // ems, y up, the first line's baseline at y = 0
    float u0, v0, u1, v1;  // atlas coordinates, v = 0 at the first pixel row
};

struct TextBlock {
    float minX = 0, maxX = 0;  // ems: the widest line's extent
    float minY = 0, maxY = 0;  // ems: from the last line's descent to the first line's ascent
};

class FontAtlas {
public:
    // Texel value at the glyph outline and texels per atlas pixel of distance (for the shader).
    static constexpr int kOnEdge = 180;
    static constexpr float kDistScale = 36.0f;

    // The game's font and size. The build bakes them once into kShippedName beside the game.
    static constexpr const char* kGameFontFile = "DejaVuSans-Bold.ttf";  // in HEADLONG_FONT_DIR
    static constexpr float kGameEm = 40;                                 // atlas pixels per em
    static constexpr const char* kShippedName = "headlong-font.atlas";

    // Bakes from a TrueType file. False with `error` naming the file when it is missing or not a font.
    bool load(const std::string& path, float emPixels, std::string& error);
    // Writes the baked atlas (the build's step); false with `error` naming the file.
    bool save(const std::string& file, std::string& error) const;
    // Reads an atlas written by save, checked whole (format, size, checksum) before any of it is
    // used. False with `error` saying what is wrong with the file, and nothing loaded.
    bool loadBaked(const std::string& file, float emPixels, std::string& error);
    // The shipped atlas beside the running program, or "" when the program's folder is unknown.
    static std::string shippedPath();
    bool loaded() const { return !pixels.empty(); }

    // Appends one quad per visible glyph. `align`: 0 left, 1 centre, 2 right within the block.
    TextBlock layout(std::string_view utf8, float lineSpacing, int align, std::vector<GlyphQuad>& out) const;

    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // row 0 first
    float emPixels = 0;           // atlas pixels per em
    float ascent = 0, descent = 0, lineGap = 0;  // ems (descent negative)

private:
    struct Glyph {
        float advance = 0;                  // ems
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // ems, y up, from the pen position
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
        bool present = false;
    };
    const Glyph& glyph(uint32_t cp) const;
    bool bake(const std::vector<unsigned char>& data, const std::string& path, float em, std::string& error);
    std::vector<Glyph> glyphs_;  // code points 0..255
};

}  // namespace engine
