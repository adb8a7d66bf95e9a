#include "engine/platform/sdl/font_atlas.h"

#include <gtest/gtest.h>

#include <vector>

using namespace engine;

namespace {

class FontAtlasTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(font.load(std::string(HEADLONG_FONT_DIR) + "/DejaVuSans-Bold.ttf", 40, error)) << error;
    }
    FontAtlas font;
};

TEST_F(FontAtlasTest, LinesStackDownwardAndAlignWithinTheWidestLine) {
    std::vector<GlyphQuad> left, centre, right;
    TextBlock b = font.layout("MM\nM", 1, 0, left);
    font.layout("MM\nM", 1, 1, centre);
    font.layout("MM\nM", 1, 2, right);
    ASSERT_EQ(left.size(), 3u);
    const GlyphQuad& l = left[2];  // the second line's M
    EXPECT_LT(l.y1, left[0].y0 + 0.5f) << "the second line is below the first";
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
    ASSERT_EQ(q.size(), 1u);
    ASSERT_EQ(broken.size(), 1u);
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
