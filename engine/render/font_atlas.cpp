/*
 * Turns a font into a single texture of signed distance fields with metrics per glyph, and lays
 * text out as quads over it. An atlas comes either from a font, through load and bake, or from a
 * file that save wrote and loadBaked checks; both ways fill the same glyph table and pixels, which
 * glyph and layout then read. Glyph boxes, advances and line metrics are in units of the em, so
 * layout's result is scaled by whoever draws it. The table is indexed directly by code point and
 * covers the first 256.
 */
#include "engine/render/font_atlas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <type_traits>

#include <unistd.h>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_truetype.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace engine {
namespace {
constexpr int kPadding = 5;  // atlas pixels of distance around each glyph: the widest outline

// The next code point of UTF-8 text; bad bytes read as '?'.
uint32_t nextCodePoint(std::string_view s, size_t& i) {
    // Needs i < s.size(). At least one byte is consumed per call, so a loop over the text ends
    // whatever the bytes are.
    auto b = static_cast<unsigned char>(s[i++]);
    if (b < 0x80) return b;
    int extra = (b >= 0xf0) ? 3 : (b >= 0xe0) ? 2 : (b >= 0xc0) ? 1 : -1;
    if (extra < 0) return '?';
    // The lead byte keeps 5, 4 or 3 low bits for 1, 2 or 3 following bytes. C3 A9 gives 3, then 3
    // * 64 + 0x29 = 0xE9.
    uint32_t cp = b & (0x3fu >> extra);
    for (int k = 0; k < extra; ++k) {
        // The byte that breaks the sequence is not consumed, so a newline after a cut-off
        // character still ends the line.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xc0) != 0x80) return '?';
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3fu);
    }
    return cp;
}

// Exact squared distances along one line (the lower envelope of parabolas).
void distance1d(const float* f, int n, float* d, int* v, float* z) {
    // Large but finite: subtracting one true infinity from another would give NaN in the crossing
    // below.
    constexpr float inf = 1e20f;
    int k = 0;
    v[0] = 0;
    z[0] = -inf;
    z[1] = inf;
    for (int q = 1; q < n; ++q) {
        float s = 0;
        // v holds the positions of the parabolas on the envelope, and z[k] is where the k-th
        // starts to be the lowest. A new one that crosses the last at or before that start hides
        // it completely, so the last is dropped and the one before is tried. Two zeros at 0 and 4
        // cross at 16 / 8 = 2, halfway.
        for (;;) {
            int p = v[k];
            s = ((f[q] + static_cast<float>(q * q)) - (f[p] + static_cast<float>(p * p))) / static_cast<float>(2 * q - 2 * p);
            if (s > z[k] || k == 0) break;
            --k;
        }
        if (s <= z[k]) {  // only reachable with k == 0
            v[0] = q;
            z[0] = -inf;
            z[1] = inf;
            continue;
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = inf;
    }
    // The boundaries ascend, so one sweep finds the lowest parabola for each pixel without going
    // back.
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < static_cast<float>(q)) ++k;
        float dq = static_cast<float>(q - v[k]);
        d[q] = dq * dq + f[v[k]];
    }
}

// Squared distance of every pixel to the nearest pixel where `seed` is true.
void distance2d(const std::vector<uint8_t>& seed, int w, int h, std::vector<float>& out) {
    constexpr float inf = 1e20f;
    const int n = std::max(w, h);
    // One set of buffers serves both directions, hence the longer side; z has one more entry
    // because it also holds the end of the last parabola.
    std::vector<float> f(static_cast<size_t>(n)), d(static_cast<size_t>(n)), z(static_cast<size_t>(n) + 1);
    std::vector<int> v(static_cast<size_t>(n));
    out.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (size_t i = 0; i < out.size(); ++i) out[i] = seed[i] ? 0 : inf;
    // Columns first, then rows over the result, which adds the sideways part to the squared
    // distance. A seed 3 across and 4 down counts 16 after the columns and 9 + 16 = 25 after the
    // rows.
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) f[static_cast<size_t>(y)] = out[static_cast<size_t>(y * w + x)];
        distance1d(f.data(), h, d.data(), v.data(), z.data());
        for (int y = 0; y < h; ++y) out[static_cast<size_t>(y * w + x)] = d[static_cast<size_t>(y)];
    }
    for (int y = 0; y < h; ++y) {
        std::copy_n(out.begin() + y * w, w, f.begin());
        distance1d(f.data(), w, d.data(), v.data(), z.data());
        std::copy_n(d.begin(), w, out.begin() + y * w);
    }
}

// A glyph's signed distance field: rasterised with coverage, then distances both ways. Pixels on
// the outline keep their coverage as a sub-pixel distance, so edges stay smooth when enlarged.
unsigned char* distanceField(const stbtt_fontinfo& info, int gi, float scale, int& w, int& h, int& xoff, int& yoff) {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&info, gi, scale, scale, &x0, &y0, &x1, &y1);
    // A glyph without ink, such as a space, has no field; the caller still keeps its advance.
    if (x1 <= x0 || y1 <= y0) return nullptr;
    w = x1 - x0 + 2 * kPadding;
    h = y1 - y0 + 2 * kPadding;
    xoff = x0 - kPadding;
    yoff = y0 - kPadding;
    std::vector<uint8_t> cover(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    // Drawn inside the padded box: the offset skips the top and left margins, and the stride is
    // the padded width.
    stbtt_MakeGlyphBitmap(&info, cover.data() + kPadding * w + kPadding, x1 - x0, y1 - y0, w, scale, scale, gi);
    std::vector<uint8_t> in(cover.size()), out(cover.size());
    for (size_t i = 0; i < cover.size(); ++i) {
        // Half coverage divides inside from outside, and the two seed maps are exact opposites.
        in[i] = cover[i] >= 128;
        out[i] = !in[i];
    }
    std::vector<float> toIn, toOut;
    distance2d(in, w, h, toIn);
    distance2d(out, w, h, toOut);
    // The caller owns this array and frees it with delete[].
    auto* sdf = new unsigned char[cover.size()];
    for (size_t i = 0; i < cover.size(); ++i) {
        float c = static_cast<float>(cover[i]) / 255.0f;
        float d;
        // Distances are positive inside. The edge is taken to lie half a pixel from the nearest
        // pixel centre of the other kind, hence the 0.5: a full pixel beside an empty one gets 1 -
        // 0.5 = 0.5, and an empty pixel 3 away from the shape gets 0.5 - 3 = -2.5.
        if (c > 0 && c < 1)
            d = c - 0.5f;
        else if (in[i])
            d = std::sqrt(toOut[i]) - 0.5f;
        else
            d = 0.5f - std::sqrt(toIn[i]);
        float v = static_cast<float>(FontAtlas::kOnEdge) + d * FontAtlas::kDistScale;
        // Clamped before the cast, as converting a float outside the byte's range is undefined. It
        // also absorbs the huge distances of a glyph too thin to have any inside pixel.
        sdf[i] = static_cast<unsigned char>(std::clamp(v, 0.0f, 255.0f));
    }
    return sdf;
}
}  // namespace

namespace {
// Eight characters with no terminating zero, so it is copied and compared by count.
constexpr char kMagic[8] = {'H', 'L', 'F', 'A', 'T', 'L', 'S', '2'};

// A whole file at once; false when it cannot be read.
template <class Byte>
bool readFile(const std::string& path, std::vector<Byte>& out) {
    // Opened at its end, so the first position read is the size. An empty file succeeds with an
    // empty buffer; a short read fails.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size < 0) return false;
    out.resize(static_cast<size_t>(size));
    in.seekg(0);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(out.data()), size));
}

// Serves both the format key and the checksum, so changing either constant makes atlases already
// written unreadable.
uint64_t fnv(const void* p, size_t n, uint64_t h = 1469598103934665603ull) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

// What the baked texels mean: an atlas baked with other constants reads as foreign.
uint64_t formatKey() {
    const int32_t k[3] = {kPadding, FontAtlas::kOnEdge, static_cast<int32_t>(FontAtlas::kDistScale * 1000)};
    return fnv(k, sizeof k);
}

// The file's fixed part, then 256 glyphs, the pixels, and a checksum of all before it.
struct FileHeader {
    char magic[8];
    uint64_t key;
    float em, ascent, descent, lineGap;
    int32_t width, height;
    uint32_t glyphSize, glyphCount;
};
}  // namespace

std::string FontAtlas::shippedPath() {
#if defined(__EMSCRIPTEN__)
    return std::string("/") + kShippedName;  // the web build puts it inside the game's own files
#else
    // The link names the running program, so the atlas is looked for beside it whatever the
    // current directory is. An empty path means the link could not be read.
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return "";
    return (exe.parent_path() / kShippedName).string();
#endif
}

// Nothing in the atlas changes until every check has passed, so a refused file leaves the earlier
// contents in place. The order matters: the length is checked before the header is copied, and the
// header before its sizes are used.
bool FontAtlas::loadBaked(const std::string& file, float em, std::string& error) {
    static_assert(std::is_trivially_copyable_v<Glyph>);
    std::vector<char> bytes;
    if (!readFile(file, bytes)) {
        error = "font atlas: cannot read '" + file + "'";
        return false;
    }
    auto bad = [&](const char* why) {
        error = "font atlas: '" + file + "' " + why;
        return false;
    };
    FileHeader h{};
    if (bytes.size() < sizeof h + sizeof(uint64_t)) return bad("is cut short");
    std::memcpy(&h, bytes.data(), sizeof h);
    if (!std::equal(kMagic, kMagic + 8, h.magic) || h.key != formatKey() || h.glyphSize != sizeof(Glyph))
        return bad("is not an atlas of this build's format");
    // Compared exactly, since save stores the very number that bake was given.
    if (h.em != em) return bad("is baked at another size");
    // The limits also keep the sizes computed next small: at most 4096 * 4096 = 16,777,216 bytes
    // of pixels.
    if (h.glyphCount != 256 || h.width <= 0 || h.height <= 0 || h.width > 4096 || h.height > 4096)
        return bad("has a damaged header");
    const size_t glyphBytes = static_cast<size_t>(h.glyphCount) * sizeof(Glyph);
    const size_t pixelBytes = static_cast<size_t>(h.width) * static_cast<size_t>(h.height);
    const size_t body = sizeof h + glyphBytes + pixelBytes;
    if (bytes.size() != body + sizeof(uint64_t)) return bad("has the wrong length");
    uint64_t sum = 0;
    // Copied out rather than read in place, because the checksum may start at an unaligned
    // address.
    std::memcpy(&sum, bytes.data() + body, sizeof sum);
    if (sum != fnv(bytes.data(), body)) return bad("fails its checksum");
    glyphs_.resize(256);
    std::memcpy(glyphs_.data(), bytes.data() + sizeof h, glyphBytes);
    pixels.assign(bytes.begin() + static_cast<std::ptrdiff_t>(sizeof h + glyphBytes), bytes.begin() + static_cast<std::ptrdiff_t>(body));
    width = h.width, height = h.height;
    emPixels = em, ascent = h.ascent, descent = h.descent, lineGap = h.lineGap;
    return true;
}

bool FontAtlas::save(const std::string& file, std::string& error) const {
    if (!loaded()) {
        error = "font atlas: nothing baked to write to '" + file + "'";
        return false;
    }
    FileHeader h{};
    std::copy(kMagic, kMagic + 8, h.magic);
    h.key = formatKey();
    h.em = emPixels, h.ascent = ascent, h.descent = descent, h.lineGap = lineGap;
    h.width = width, h.height = height;
    h.glyphSize = sizeof(Glyph), h.glyphCount = static_cast<uint32_t>(glyphs_.size());
    std::vector<char> bytes(sizeof h);
    std::memcpy(bytes.data(), &h, sizeof h);
    const auto* g = reinterpret_cast<const char*>(glyphs_.data());
    bytes.insert(bytes.end(), g, g + glyphs_.size() * sizeof(Glyph));
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    // Taken before the checksum itself is appended, so it covers the same bytes that loadBaked
    // hashes.
    const uint64_t sum = fnv(bytes.data(), bytes.size());
    const auto* sb = reinterpret_cast<const char*>(&sum);
    bytes.insert(bytes.end(), sb, sb + sizeof sum);
    // Written aside and renamed into place, so a reader never sees half a file.
    std::error_code ec;
    // The process id keeps two programs baking at once off each other's temporary file, and the
    // shared directory lets the rename replace the target in one step.
    const std::string tmp = file + ".tmp" + std::to_string(static_cast<unsigned long>(::getpid()));
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closed before the test, so an error that shows only when the last bytes are flushed is
        // caught too.
        out.close();
        if (!out) {
            std::filesystem::remove(tmp, ec);
            error = "font atlas: cannot write '" + file + "'";
            return false;
        }
    }
    std::filesystem::rename(tmp, file, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        error = "font atlas: cannot write '" + file + "'";
        return false;
    }
    return true;
}

bool FontAtlas::load(const std::string& path, float em, std::string& error) {
    std::vector<unsigned char> data;
    if (!readFile(path, data)) {
        error = "font: cannot read '" + path + "'";
        return false;
    }
    return bake(data, path, em, error);
}

bool FontAtlas::bake(const std::vector<unsigned char>& data, const std::string& path, float em, std::string& error) {
    // The parser trusts its input: only files that start like a font reach it.
    auto tag = [&](const char* t) { return data.size() >= 12 && std::equal(t, t + 4, data.begin()); };
    const bool looksLikeFont = tag("\x00\x01\x00\x00") || tag("true") || tag("OTTO");
    stbtt_fontinfo info;
    // `info` keeps pointing into `data`, so the font's bytes must stay put until the last glyph is
    // drawn.
    if (!looksLikeFont || !stbtt_InitFont(&info, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0))) {
        error = "font: '" + path + "' is not a TrueType font";
        return false;
    }
    emPixels = em;
    const float scale = stbtt_ScaleForMappingEmToPixels(&info, em);
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &asc, &desc, &gap);
    // Font units to pixels, then to ems. With 2048 units to the em and em = 64 the scale is 1/32,
    // so an ascent of 1900 is 59.4 pixels, or 0.93. The descent is normally negative.
    ascent = static_cast<float>(asc) * scale / em;
    descent = static_cast<float>(desc) * scale / em;
    lineGap = static_cast<float>(gap) * scale / em;

    // Printable ASCII and Latin-1, packed in rows.
    struct Baked {
        uint32_t cp;
        unsigned char* sdf;
        int w, h, xoff, yoff;
    };
    std::vector<Baked> baked;
    glyphs_.assign(256, Glyph{});
    for (uint32_t cp = 32; cp < 256; ++cp) {
        // 127 to 159 are control codes with nothing to draw.
        if (cp >= 127 && cp < 160) continue;
        int gi = stbtt_FindGlyphIndex(&info, static_cast<int>(cp));
        // Index 0 means the font lacks the character; its entry stays absent, and glyph falls back
        // to '?'.
        if (gi == 0) continue;
        int adv = 0, lsb = 0;
        stbtt_GetGlyphHMetrics(&info, gi, &adv, &lsb);
        Glyph& g = glyphs_[cp];
        g.present = true;
        g.advance = static_cast<float>(adv) * scale / em;
        Baked b{cp, nullptr, 0, 0, 0, 0};
        b.sdf = distanceField(info, gi, scale, b.w, b.h, b.xoff, b.yoff);
        if (b.sdf) baked.push_back(b);
    }
    width = 512;
    int x = 1, y = 1, rowH = 0;
    for (auto& b : baked) {
        // Glyphs fill a row from left to right with one empty texel between them, so filtering
        // does not pick up a neighbour. At x = 470 a glyph 42 wide needs 513 of the 512 columns
        // and opens a new row below the tallest glyph so far.
        if (x + b.w + 1 > width) {
            x = 1;
            y += rowH + 1;
            rowH = 0;
        }
        Glyph& g = glyphs_[b.cp];
        // Texture coordinates stay in texels for now, since the height is unknown until all glyphs
        // are placed.
        g.u0 = static_cast<float>(x);
        g.v0 = static_cast<float>(y);
        g.u1 = static_cast<float>(x + b.w);
        g.v1 = static_cast<float>(y + b.h);
        g.x0 = static_cast<float>(b.xoff) / em;
        g.x1 = static_cast<float>(b.xoff + b.w) / em;
        // With yoff = -40 and a height of 50 the box runs from 40 above the baseline to 10 below.
        // It includes the padding, so neighbouring quads may overlap while the advance stays the
        // font's own.
        g.y1 = -static_cast<float>(b.yoff) / em;  // stb's y goes down
        g.y0 = -static_cast<float>(b.yoff + b.h) / em;
        x += b.w + 1;
        rowH = std::max(rowH, b.h);
    }
    // Doubled until the last row and its gap fit: 351 rows needed gives 512.
    height = 1;
    while (height < y + rowH + 1) height *= 2;
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    for (auto& b : baked) {
        Glyph& g = glyphs_[b.cp];
        // Still whole texels here, so this copy has to come before the division below.
        int gx = static_cast<int>(g.u0), gy = static_cast<int>(g.v0);
        for (int r = 0; r < b.h; ++r)
            std::copy_n(b.sdf + r * b.w, b.w, pixels.begin() + (gy + r) * width + gx);
        delete[] b.sdf;
    }
    for (auto& g : glyphs_) {
        g.u0 /= static_cast<float>(width);
        g.u1 /= static_cast<float>(width);
        g.v0 /= static_cast<float>(height);
        g.v1 /= static_cast<float>(height);
    }
    return true;
}

// Needs a filled table. A font without '?' gives its blank entry, which has no advance and no
// picture.
const FontAtlas::Glyph& FontAtlas::glyph(uint32_t cp) const {
    if (cp < glyphs_.size() && glyphs_[cp].present) return glyphs_[cp];
    return glyphs_['?'];
}

TextBlock FontAtlas::layout(std::string_view text, float lineSpacing, int align, std::vector<GlyphQuad>& out) const {
    TextBlock block;
    if (glyphs_.empty()) return block;
    // The descent counts downwards as a negative, so subtracting it adds: 0.9 + 0.2 + 0.1 makes a
    // step of 1.2 ems.
    const float lineStep = (ascent - descent + lineGap) * lineSpacing;
    // First pass: line widths, so each line can be placed by alignment within the block.
    float widest = 0;
    int lines = 1;
    {
        float w = 0;
        for (size_t i = 0; i < text.size();) {
            uint32_t cp = nextCodePoint(text, i);
            if (cp == '\n') {
                widest = std::max(widest, w);
                w = 0;
                ++lines;
                continue;
            }
            w += glyph(cp).advance;
        }
        widest = std::max(widest, w);
    }
    size_t lineStart = 0;
    float baseline = 0;
    // The `<=` lets a trailing newline yield a last empty line, as the first pass counted it: for
    // "a\n" the second line starts at 2, the text's size.
    while (lineStart <= text.size()) {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = text.size();
        std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        float w = 0;
        for (size_t i = 0; i < line.size();) w += glyph(nextCodePoint(line, i)).advance;
        float pen = align == 1 ? (widest - w) * 0.5f : align == 2 ? widest - w : 0;
        for (size_t i = 0; i < line.size();) {
            const Glyph& g = glyph(nextCodePoint(line, i));
            // A space has no texels and only moves the pen. v1 goes with the lower edge, because
            // rows in the atlas run downwards while y runs up. Quads are appended; whatever `out`
            // already held stays.
            if (g.u1 > g.u0)
                out.push_back({pen + g.x0, baseline + g.y0, pen + g.x1, baseline + g.y1, g.u0, g.v1, g.u1, g.v0});
            pen += g.advance;
        }
        if (lineEnd == text.size()) break;
        lineStart = lineEnd + 1;
        baseline -= lineStep;
    }
    block.minX = 0;
    block.maxX = widest;
    block.maxY = ascent;
    // The block comes from the font's metrics, not the ink, so its height does not change with the
    // letters used. Three lines with a descent of -0.2 and a step of 1.2 reach down to -2.6.
    block.minY = descent - lineStep * static_cast<float>(lines - 1);
    return block;
}

}  // namespace engine
