// The sprites drawn in code: their exported descriptions import cleanly and describe what was
// drawn, and the loading screen plays its figure with a halo.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/setup.h"
#include "content/art/art.h"
#include "content/art/sprites.h"
#include "content/content.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "toolkit/anim/Animation2D.h"
#include "toolkit/anim/BlurEffect.h"

using content::art::Sprite;

namespace {

// Each test starts and ends with a full app reset, and gathers in errors the text of whatever is
// logged at Error level while it runs. A test can then require silence or one exact message.
class SpritesTest : public ::testing::Test {
protected:
    void SetUp() override {
        app::resetAll();
        engine::log::setEcho(false);
        // The lambda keeps a pointer to this fixture, so the sink must not be called once the test
        // object is gone. The message arrives as a view and is copied into a string, because the
        // view need not outlive the call.
        engine::log::setSink([this](engine::log::Level l, std::string_view m) {
            if (l == engine::log::Level::Error) errors.emplace_back(m);
        });
    }
    void TearDown() override { app::resetAll(); }
    std::vector<std::string> errors;
};

TEST_F(SpritesTest, EverySpriteImportsAndItsFramesLieInsideItsTexture) {
    for (Sprite s : {Sprite::Figure, Sprite::Flag, Sprite::Confetti, Sprite::Coin}) {
        SCOPED_TRACE(content::art::spriteName(s));
        const auto desc = nlohmann::json::parse(content::art::spriteDescription(s));
        AnimationAssetPtr a = content::art::spriteAsset(s);
        ASSERT_NE(a, nullptr);
        // A second request must return the same pointer, so callers share one asset and its
        // texture.
        EXPECT_EQ(content::art::spriteAsset(s), a) << "made once";
        ASSERT_EQ(a->Materials.size(), 1u);
        const engine::TexturePtr& tex = a->Materials[0]->texture;
        ASSERT_NE(tex, nullptr);
        // Four bytes per pixel, which the alpha lookup further down relies on when it reads offset
        // 3 of a pixel.
        EXPECT_EQ(tex->pixels.size(), static_cast<size_t>(tex->width * tex->height * 4));
        ASSERT_EQ(a->EventCount(), static_cast<int>(desc["clips"].size()));
        int mirrored = 0, opaque = 0;
        for (const Animation2DEvent& e : a->Events)
            for (const Animation2DFrame& f : e.Frames) {
                // The bool adds 1 for a frame whose quad is wound the other way, which is how a
                // mirrored frame shows up in the count.
                mirrored += f.WindingCCW();
                // A mirrored frame can have a negative width, with x as its right edge. Both ends
                // are therefore tested here, and the pixel rectangle below takes the smaller end
                // and the absolute width.
                for (float u : {f.uvRect.x, f.uvRect.xMax()}) EXPECT_TRUE(u >= 0 && u <= 1) << u;
                for (float v : {f.uvRect.y, f.uvRect.yMax()}) EXPECT_TRUE(v >= 0 && v <= 1) << v;
                // Something is drawn in the frame's rectangle.
                const int x0 = static_cast<int>(std::min(f.uvRect.x, f.uvRect.xMax()) * static_cast<float>(tex->width));
                const int y0 = static_cast<int>(f.uvRect.y * static_cast<float>(tex->height));
                const int w = static_cast<int>(std::abs(f.uvRect.width) * static_cast<float>(tex->width));
                const int h = static_cast<int>(f.uvRect.height * static_cast<float>(tex->height));
                // Sampling every second pixel both ways reads about a quarter of the rectangle.
                // The count runs on over all frames of the sprite, so the floor of 100 applies to
                // the sprite as a whole.
                for (int y = y0; y < y0 + h; y += 2)
                    for (int x = x0; x < x0 + w; x += 2)
                        opaque += tex->pixels[static_cast<size_t>((y * tex->width + x) * 4 + 3)] > 200;
            }
        EXPECT_GT(opaque, 100);
        // Comparing two bools tests both directions: the flag and the coin need at least one
        // mirrored frame, the figure and the confetti must have none.
        EXPECT_EQ(mirrored > 0, s == Sprite::Flag || s == Sprite::Coin);
    }
    // The streamed part is evaluated only when the expectation fails, so front() is never called
    // on an empty vector.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(SpritesTest, LoadingScreenWavesItsFigureWithAGlow) {
    content::registerAll();
    engine::Engine& eng = engine::Engine::get();
    eng.loadScene("loading");
    // A single frame is enough for the figure to be playing and its clones to be in place; the
    // checks below all describe that first frame.
    eng.frame(1.0 / 60);
    engine::Entity* figure = eng.find("girl/figure");
    ASSERT_NE(figure, nullptr);
    auto* anim = figure->getComponent<Animation2D>();
    ASSERT_NE(anim, nullptr);
    EXPECT_TRUE(anim->IsPlaying());
    EXPECT_TRUE(anim->CurrentEventPtr().Loop());
    auto* blur = figure->getComponent<BlurEffect>();
    ASSERT_NE(blur, nullptr);
    ASSERT_EQ(blur->clones.size(), 2u);
    // The screen lasts the frame the next scene takes to load: the halo glows on that frame.
    for (size_t i = 0; i < 2; ++i) EXPECT_FLOAT_EQ(blur->clones[i]->ownMaterial->color.a, blur->startColors[i].a);
    // The clone must show the same frame as the figure, or the halo would have a different outline
    // from the body it surrounds.
    EXPECT_EQ(blur->clones[1]->CurrentFrame, anim->CurrentFrame);
}

TEST_F(SpritesTest, AuthoredReplacementsLoadAndDamagedOnesLeaveTheBuiltInSprite) {
    const auto dir = std::filesystem::temp_directory_path() / "headlong_sprites_test";
    std::filesystem::create_directories(dir);
    // Starting from the built-in description and changing one value means that any difference seen
    // later comes from that value alone.
    auto flag = nlohmann::json::parse(content::art::spriteDescription(Sprite::Flag));
    flag["clips"][0]["fps"] = 3;
    // The temporary stream closes at the end of the statement, so the file is completely written
    // before a sprite is requested.
    std::ofstream(dir / "flag.anim.json") << flag.dump();
    auto coin = nlohmann::json::parse(content::art::spriteDescription(Sprite::Coin));
    // Element 3 of a frame is its scaleX, as the expected message below confirms. A string there
    // is valid JSON of the wrong type, so the file parses and the fault is found on import.
    coin["clips"][0]["frames"][4][3] = "wide";
    std::ofstream(dir / "coin.anim.json") << coin.dump();
    content::art::reset();  // sprites made by earlier tests are kept otherwise
    content::art::setSpriteDir(dir.string());

    AnimationAssetPtr f = content::art::spriteAsset(Sprite::Flag);
    ASSERT_NE(f, nullptr);
    EXPECT_FLOAT_EQ((*f)[0].Fps, 3);
    EXPECT_EQ(f->Materials[0]->texture, content::art::spriteTexture(Sprite::Flag)) << "the built-in atlas by name";
    EXPECT_TRUE(errors.empty());

    AnimationAssetPtr c = content::art::spriteAsset(Sprite::Coin);
    ASSERT_NE(c, nullptr) << "the game goes on with the built-in coin";
    // The built-in rate of 10 shows that nothing of the damaged file was kept.
    EXPECT_FLOAT_EQ((*c)[0].Fps, 10);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], (dir / "coin.anim.json").string() +
                             ": clip 0 \"spin\", frame 4: scaleX: expected a finite number, found \"wide\"; the built-in "
                             "coin is used");
    std::filesystem::remove_all(dir);
    // Sprites are kept once made, so without this a later test could be handed the 3 fps flag.
    content::art::reset();
}

}  // namespace
