/*
 * Bakes a real font into a glyph atlas and checks the quads that layout() makes from text, the
 * errors load() reports, and the cache on disk. A load must succeed before layout() has glyphs to
 * place, so the fixture loads the font afresh for each test, without a cache directory. The cache
 * test passes one directory to all its loads: the first fills it, and the later ones read, repair
 * or add to what is there.
 */
#include "engine/platform/sdl/font_atlas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace engine;

namespace {

class FontAtlasTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A fatal failure in SetUp() keeps the test body from running on an atlas with no glyphs.
        ASSERT_TRUE(font.load(std::string(HEADLONG_FONT_DIR) + "/DejaVuSans-Bold.ttf", 40, error)) << error;
    }
    FontAtlas font;
};

TEST_F(FontAtlasTest, LinesStackDownwardAndAlignWithinTheWidestLine) {
    std::vector<GlyphQuad> left, centre, right;
    // The newline makes no quad, so indices 0 and 1 are the first line and 2 is the second. The
    // third argument selects left, centre or right.
    TextBlock b = font.layout("MM\nM", 1, 0, left);
    font.layout("MM\nM", 1, 1, centre);
    font.layout("MM\nM", 1, 2, right);
    ASSERT_EQ(left.size(), 3u);
    const GlyphQuad& l = left[2];  // the second line's M
    EXPECT_LT(l.y1, left[0].y0 + 0.5f) << "the second line is below the first";
    // Both quads show the same letter, so its inner offset cancels and the pen's advance remains.
    // The lines are two and one advances wide, so the short one has one advance to spare: centring
    // shifts it by half of that, right alignment by all of it.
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
    // Three bytes but one character, so one question mark is expected and not three.
    font.layout("\xe2\x98\x83", 1, 0, q);  // a snowman: not in the atlas
    font.layout("\xc3", 1, 0, broken);     // a cut UTF-8 sequence
    ASSERT_EQ(known.size(), 1u);
    ASSERT_EQ(q.size(), 1u);
    ASSERT_EQ(broken.size(), 1u);
    // The left texture coordinate tells which glyph in the atlas was used.
    EXPECT_EQ(q[0].u0, known[0].u0);
    EXPECT_EQ(broken[0].u0, known[0].u0);
    std::vector<GlyphQuad> e;
    // The bytes C3 A9 decode to E9, inside the Latin-1 range.
    font.layout("\xc3\xa9", 1, 0, e);  // é is Latin-1: its own glyph
    ASSERT_EQ(e.size(), 1u);
    EXPECT_NE(e[0].u0, known[0].u0);
}

TEST(FontAtlasLoadTest, NamesTheFileThatIsMissingOrNotAFont) {
    FontAtlas f;
    std::string error;
    EXPECT_FALSE(f.load("/nonexistent/font.ttf", 40, error));
    EXPECT_NE(error.find("/nonexistent/font.ttf"), std::string::npos);
    // Typically a readable file with no font in it, so this reaches the parsing failure and not
    // the opening one.
    EXPECT_FALSE(f.load("/etc/hostname", 40, error));
    EXPECT_NE(error.find("/etc/hostname"), std::string::npos);
    EXPECT_FALSE(f.loaded());
}

}  // namespace

// The baked atlas is kept on disk and read back identical; a damaged or foreign cache file is
// baked over, never trusted.
TEST(FontAtlasCacheTest, ReadsBackWhatItBakedAndBakesOverADamagedFile) {
    const std::string font = std::string(HEADLONG_FONT_DIR) + "/DejaVuSans-Bold.ttf";
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("headlong-atlas-" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left. The directory is not created
    // again here, so load() has to make it.
    std::filesystem::remove_all(dir);
    std::string error;
    FontAtlas baked, cached, again;
    ASSERT_TRUE(baked.load(font, 40, error, dir.string())) << error;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u) << "one cache file, no temporaries left";

    ASSERT_TRUE(cached.load(font, 40, error, dir.string())) << error;
    std::vector<GlyphQuad> a, b;
    baked.layout("Headlong 123", 1, 1, a);
    cached.layout("Headlong 123", 1, 1, b);
    EXPECT_EQ(cached.pixels, baked.pixels);
    EXPECT_EQ(cached.width, baked.width);
    EXPECT_EQ(cached.ascent, baked.ascent);
    ASSERT_EQ(a.size(), b.size());
    // Compared byte for byte, so the glyph metrics must survive the cache exactly and not just
    // closely.
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(std::memcmp(&a[i], &b[i], sizeof a[i]), 0) << "glyph " << i;

    for (const char* damage : {"flip", "cut", "empty"}) {
        {
            // The inner block closes the stream, so the change is written out before the file is
            // loaded again. Opening for both reading and writing keeps the existing contents.
            std::fstream f(files[0], std::ios::in | std::ios::out | std::ios::binary);
            if (std::string(damage) == "flip") {  // a pixel near the end
                const auto at = static_cast<std::streamoff>(std::filesystem::file_size(files[0])) - 100;
                f.seekg(at);
                const int was = f.get();
                // Reading moved the position on by one, and a stream needs a seek between a read
                // and a write.
                f.seekp(at);
                // Inverting all eight bits guarantees a different byte while the length stays the
                // same, so only a check of the contents can notice.
                f.put(static_cast<char>(~was));
            }
        }
        if (std::string(damage) == "cut") std::filesystem::resize_file(files[0], 1000);
        if (std::string(damage) == "empty") std::filesystem::resize_file(files[0], 0);
        FontAtlas redone;
        ASSERT_TRUE(redone.load(font, 40, error, dir.string())) << damage;
        EXPECT_EQ(redone.pixels, baked.pixels) << damage;
        FontAtlas fromFixed;  // the damaged file was replaced by a good one
        ASSERT_TRUE(fromFixed.load(font, 40, error, dir.string()));
        EXPECT_EQ(fromFixed.pixels, baked.pixels) << damage;
    }
    // It shares the directory with the size 40 atlas, so the cache has to tell sizes apart or this
    // load would get the wrong pixels.
    FontAtlas other;  // another size is another file
    ASSERT_TRUE(other.load(font, 24, error, dir.string()));
    EXPECT_NE(other.pixels, baked.pixels);
    std::filesystem::remove_all(dir);
}
