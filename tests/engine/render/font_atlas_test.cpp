/*
 * Tests the two ways to get a font atlas: load makes one from a TrueType file, and loadBaked reads
 * one that save has written. Layout is judged by how the glyph quads lie relative to each other,
 * so no glyph measurements are written into the tests. The file test bakes a reference atlas,
 * compares the shipped and the saved copy with it byte for byte, then damages the saved bytes in
 * one way at a time and expects an error naming the path and the fault.
 */
#include "engine/render/font_atlas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

using namespace engine;

namespace {

class FontAtlasTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A fatal failure in SetUp keeps the test body from running, so no test lays out text with
        // a font that did not load.
        ASSERT_TRUE(font.load(std::string(HEADLONG_FONT_DIR) + "/DejaVuSans-Bold.ttf", 40, error)) << error;
    }
    FontAtlas font;
};

TEST_F(FontAtlasTest, LinesStackDownwardAndAlignWithinTheWidestLine) {
    std::vector<GlyphQuad> left, centre, right;
    TextBlock b = font.layout("MM\nM", 1, 0, left);
    font.layout("MM\nM", 1, 1, centre);
    font.layout("MM\nM", 1, 2, right);
    // The newline makes no quad: two for the first line, one for the second.
    ASSERT_EQ(left.size(), 3u);
    const GlyphQuad& l = left[2];  // the second line's M
    EXPECT_LT(l.y1, left[0].y0 + 0.5f) << "the second line is below the first";
    // Both are the same letter, so the distance between their left edges is one advance. The
    // second line is one advance shorter than the first, so it moves by half of that when centred
    // and by all of it when aligned right.
    float advance = left[1].x0 - left[0].x0;
    EXPECT_NEAR(centre[2].x0 - l.x0, advance / 2, 1e-4f);
    EXPECT_NEAR(right[2].x0 - l.x0, advance, 1e-4f);
    EXPECT_NEAR(b.maxX - b.minX, 2 * advance, 1e-4f);
    EXPECT_GT(b.maxY, 0.5f);
    EXPECT_LT(b.minY, -1.0f) << "two lines deep";
}

TEST_F(FontAtlasTest, UnknownAndBrokenTextDrawsQuestionMarks) {
    std::vector<GlyphQuad> q, known, broken;
    font.layout("?", 1, 0, known);
    font.layout("\xe2\x98\x83", 1, 0, q);  // a snowman: not in the atlas
    font.layout("\xc3", 1, 0, broken);     // a cut UTF-8 sequence
    ASSERT_EQ(known.size(), 1u);
    // Three bytes but one character, so one question mark and not three.
    ASSERT_EQ(q.size(), 1u);
    ASSERT_EQ(broken.size(), 1u);
    // u0 is where the glyph lies in the texture, so equal values mean that the same glyph is
    // drawn.
    EXPECT_EQ(q[0].u0, known[0].u0);
    EXPECT_EQ(broken[0].u0, known[0].u0);
    std::vector<GlyphQuad> e;
    font.layout("\xc3\xa9", 1, 0, e);  // é is Latin-1: its own glyph
    ASSERT_EQ(e.size(), 1u);
    EXPECT_NE(e[0].u0, known[0].u0);
}

TEST(FontAtlasLoadTest, NamesTheFileThatIsMissingOrNotAFont) {
    FontAtlas f;
    std::string error;
    EXPECT_FALSE(f.load("/nonexistent/font.ttf", 40, error));
    EXPECT_NE(error.find("/nonexistent/font.ttf"), std::string::npos);
    EXPECT_FALSE(f.load("/etc/hostname", 40, error));
    EXPECT_NE(error.find("/etc/hostname"), std::string::npos);
    EXPECT_FALSE(f.loaded());
}

}  // namespace

// What the build bakes is what a bake here gives, and the game's copy beside this program is it.
// A damaged or foreign file is refused whole, with the file and the fault named.
TEST(FontAtlasFileTest, ShippedAtlasMatchesABakeAndDamagedFilesAreRefused) {
    const std::string font = std::string(HEADLONG_FONT_DIR) + "/" + FontAtlas::kGameFontFile;
    std::string error;
    FontAtlas baked;
    ASSERT_TRUE(baked.load(font, FontAtlas::kGameEm, error)) << error;
    // Compares an atlas with the reference without any tolerance. The ASSERT_EQ on the sizes
    // returns from this lambda only, which keeps the loop from indexing past the shorter list
    // while the test itself goes on.
    auto same = [&](const FontAtlas& f, const char* what) {
        std::vector<GlyphQuad> a, b;
        baked.layout("Headlong 123", 1, 1, a);
        f.layout("Headlong 123", 1, 1, b);
        EXPECT_EQ(f.pixels, baked.pixels) << what;
        EXPECT_EQ(f.width, baked.width) << what;
        EXPECT_EQ(f.ascent, baked.ascent) << what;
        ASSERT_EQ(a.size(), b.size()) << what;
        for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(std::memcmp(&a[i], &b[i], sizeof a[i]), 0) << what << " glyph " << i;
    };
    FontAtlas shipped;
    ASSERT_TRUE(shipped.loadBaked(FontAtlas::shippedPath(), FontAtlas::kGameEm, error)) << error;
    same(shipped, "shipped");

    // The process id in the name keeps test processes that run side by side from overwriting each
    // other's file.
    const std::filesystem::path file = std::filesystem::temp_directory_path() / ("headlong-atlas-" + std::to_string(::getpid()));
    ASSERT_TRUE(baked.save(file.string(), error)) << error;
    FontAtlas back;
    ASSERT_TRUE(back.loadBaked(file.string(), FontAtlas::kGameEm, error)) << error;
    same(back, "saved");
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> good{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();

    struct Case {
        const char* label;
        size_t at;     // byte to flip, or SIZE_MAX
        size_t keep;   // bytes kept, or SIZE_MAX
        // The size asked for, which must match the one in the file: an intact atlas is refused
        // when 24 is requested.
        float em;
        const char* fault;
    } cases[] = {
        {"a pixel flipped", good.size() - 100, SIZE_MAX, FontAtlas::kGameEm, "checksum"},
        {"cut short", SIZE_MAX, 1000, FontAtlas::kGameEm, "length"},
        {"empty", SIZE_MAX, 0, FontAtlas::kGameEm, "cut short"},
        {"another format", 7, SIZE_MAX, FontAtlas::kGameEm, "format"},
        {"another size asked for", SIZE_MAX, SIZE_MAX, 24, "size"},
    };
    for (const Case& c : cases) {
        // Each case starts again from the undamaged bytes, so faults do not add up.
        std::vector<char> bytes = good;
        // The complement changes all eight bits, so the byte is sure to differ whatever it held.
        if (c.at != SIZE_MAX) bytes[c.at] = static_cast<char>(~bytes[c.at]);
        if (c.keep != SIZE_MAX) bytes.resize(c.keep);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before loadBaked opens it.
        std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        FontAtlas f;
        EXPECT_FALSE(f.loadBaked(file.string(), c.em, error)) << c.label;
        EXPECT_FALSE(f.loaded()) << c.label;
        EXPECT_NE(error.find(file.string()), std::string::npos) << c.label << ": " << error;
        EXPECT_NE(error.find(c.fault), std::string::npos) << c.label << ": " << error;
    }
    std::filesystem::remove(file);
    FontAtlas none;
    // The file has just been removed, so this fails on reading, before there is any content to
    // check.
    EXPECT_FALSE(none.loadBaked(file.string(), FontAtlas::kGameEm, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}
