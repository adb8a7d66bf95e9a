/*
 * Feeds JSON descriptions of animations to AnimationAssetImporter and checks both outcomes: a
 * complete asset, or a null result with a message in the error string. One small valid description
 * is the base; the refusal tests change a single place in a copy of it, so the message can be tied
 * to that damage. Texture names resolve through the engine, which is why the fixture registers
 * "test/sheet" after the shared set-up. Most cases go through text in memory, and the last test
 * also covers reading from disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/toolkit/anim/anim_fixture.h"

using nlohmann::json;

namespace {

// Builds the 17 values of one frame; the importer reads them by position, so their order is the
// format. The damage cases below rely on these indexes: 0 materialIdx, 3 scaleX, 4 scaleY, 6
// anchorX, 9 positionX, 11 frameWidth, 13 and 14 the original size. Frame k differs from its
// neighbours only in positionX, 100 + 10k, and in the value at index 15, 4k.
json frameValues(int k, float scaleX = 1) {
    return json::array({0, "f", 255, scaleX, 1, 0, 10, 5, "", 100 + 10 * k, 100, 64, 64, 20, 10,
                        k * 4, 0});
}

// The smallest description that exercises several features: two clips with different rates and
// flags, and one frame mirrored by a scaleX of -1. It is built anew on each call, so callers may
// damage their copy freely.
json description() {
    json d = {{"animation", 1}, {"textures", {"test/sheet"}}};
    d["clips"] = json::array({{{"name", "wave"}, {"fps", 8}, {"flags", EVENT_LOOP}, {"frames", {frameValues(0), frameValues(1, -1)}}},
                              {{"name", "bow"}, {"fps", 12.5}, {"flags", EVENT_HIDE_AFTER_STOPPED}, {"frames", {frameValues(2)}}}});
    return d;
}

class ImporterTest : public AnimFixture {
public:
    void SetUp() override {
        // The base set-up has to come first, because the texture is added to the engine it
        // prepares.
        AnimFixture::SetUp();
        engine::Engine::get().addResource<engine::Texture>("test/sheet", testTexture());
    }
    // Passes a fixed file name, which the importer uses only to label its messages here; the tests
    // expect to find "figure.anim.json" in front of the reason.
    AnimationAssetPtr import(const std::string& text, std::string& error) {
        return AnimationAssetImporter::Import(text, "figure.anim.json", AnimationAssetImporter::EngineTexture, error);
    }
};

TEST_F(ImporterTest, RunsTheFrameConstructorOnEveryExportedFrame) {
    std::string error;
    AnimationAssetPtr a = import(description().dump(), error);
    ASSERT_NE(a, nullptr) << error;
    ASSERT_EQ(a->EventCount(), 2);
    ASSERT_EQ(a->Materials.size(), 1u);
    EXPECT_EQ(a->Materials[0]->texture, engine::Engine::get().resource<engine::Texture>("test/sheet"));
    EXPECT_EQ(a->Materials[0]->blend, engine::BlendMode::Alpha);
    EXPECT_FLOAT_EQ((*a)[1].Fps, 12.5f);
    EXPECT_EQ((*a)[0].Flags, EVENT_LOOP);
    EXPECT_TRUE((*a)[1].HideAfterStop());
    ASSERT_EQ((*a)[0].FrameCount(), 2);
    // The mirrored frame is the one compared: its scaleX of -1 must give the same geometry as the
    // fixture's testFrame(1, true) and the WindingCCW flag.
    const Animation2DFrame& got = (*a)[0].Frames[1];
    const Animation2DFrame want = testFrame(1, true);
    EXPECT_EQ(got.FramePos, want.FramePos);
    EXPECT_EQ(got.Correct, want.Correct);
    EXPECT_EQ(got.uvRect, want.uvRect);
    EXPECT_EQ(got.ptRect, want.ptRect);
    EXPECT_EQ(got.Flags, WindingCCW);
}

// Each damaged description is refused whole, with the file and the place in the message.
TEST_F(ImporterTest, RefusesDamagedDescriptionsNamingThePlace) {
    struct Case {
        // Label names the case in a failure trace, damage edits the valid description in place,
        // and message is a part of the expected error, not the whole of it.
        const char* label;
        std::function<void(json&)> damage;
        const char* message;
    };
    // Several limits come from float arithmetic. A rate of 2e-39 is above 0, yet 1 / 2e-39 is
    // 5e38, past the largest float of about 3.4e38. An index that is valid JSON can still be out
    // of range: with one texture, materialIdx may only be 0.
    const Case cases[] = {
        {"no format version", [](json& d) { d.erase("animation"); }, "figure.anim.json: missing \"animation\""},
        {"a later format", [](json& d) { d["animation"] = 2; }, "format version 2 is not known"},
        {"unknown texture", [](json& d) { d["textures"][0] = "nope"; },
         "figure.anim.json: textures[0]: no texture named \"nope\""},
        {"no clips", [](json& d) { d["clips"] = json::array(); }, "clips: expected a list of clips"},
        {"zero rate", [](json& d) { d["clips"][1]["fps"] = 0; }, "clip 1 \"bow\": fps: must be above 0"},
        {"a rate no screen shows", [](json& d) { d["clips"][1]["fps"] = 1e9; }, "and at most 1000"},
        // Above 0 as a float, but a frame of 1/fps seconds would be longer than any float holds.
        {"a rate whose frame never ends", [](json& d) { d["clips"][1]["fps"] = 2e-39; }, "fps: must be above 0, large enough"},
        {"rate as text", [](json& d) { d["clips"][0]["fps"] = "8"; }, "clip 0 \"wave\": fps: expected a finite number"},
        {"unknown flag bit", [](json& d) { d["clips"][0]["flags"] = 32; }, "clip 0 \"wave\": flags: 32"},
        {"clip without frames", [](json& d) { d["clips"][1]["frames"] = json::array(); },
         "clip 1 \"bow\": frames: expected a list of frames"},
        {"a frame with 16 values", [](json& d) { d["clips"][0]["frames"][1].erase(16); },
         "clip 0 \"wave\", frame 1: expected 17 values, found 16"},
        {"scale as text", [](json& d) { d["clips"][0]["frames"][1][3] = "x"; }, "clip 0 \"wave\", frame 1: scaleX:"},
        {"fractional anchor", [](json& d) { d["clips"][1]["frames"][0][6] = 1.5; },
         "clip 1 \"bow\", frame 0: anchorX: expected a whole number"},
        {"material out of range", [](json& d) { d["clips"][0]["frames"][0][0] = 1; },
         "clip 0 \"wave\", frame 0: materialIdx: 1 is outside 0 to 0"},
        {"zero texture width", [](json& d) { d["clips"][0]["frames"][0][11] = 0; }, "frameWidth: 0 is outside 1"},
        {"a negative original width", [](json& d) { d["clips"][1]["frames"][0][13] = -4; },
         "clip 1 \"bow\", frame 0: oryginalWidth and oryginalHeight must not be negative"},
        {"a negative original height", [](json& d) { d["clips"][0]["frames"][1][14] = -0.5; },
         "clip 0 \"wave\", frame 1: oryginalWidth and oryginalHeight must not be negative"},
        {"a value past any float", [](json& d) { d["clips"][0]["frames"][0][4] = 1e300; }, "scaleY: expected a finite"},
        {"values that overflow when drawn", [](json& d) {
             // Each 1e30 fits a float by itself, but scale times width is 1e60, so only a check on
             // the combined values can catch this.
             d["clips"][0]["frames"][0][3] = 1e30;
             d["clips"][0]["frames"][0][13] = 1e30;
         },
         "frame 0: the values are too large to draw"},
        {"a long value is cut short in the message", [](json& d) { d["clips"][0]["frames"][0][4] = std::string(500, 'x'); },
         "scaleY: expected a finite number, found \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx..."},
        {"whole number beyond 32 bits", [](json& d) { d["clips"][0]["frames"][0][9] = 1ll << 40; },
         "positionX: expected a whole number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh copy for each case keeps one damage from hiding the next, as the importer
        // reports a single place.
        json d = description();
        c.damage(d);
        std::string error;
        EXPECT_EQ(import(d.dump(), error), nullptr);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// Outside text in a refusal is quoted and cut short: the message stays one short line (inputs the
// fuzz target found: a 1,600-digit number, and names with control bytes).
TEST_F(ImporterTest, RefusalsStayOneShortLine) {
    struct Case {
        const char* label;
        std::string text;
        const char* message;
    };
    json longName = description();
    // A name is quoted only when its clip is refused, so the rate of 0 is there to bring the 3,000
    // characters into the message.
    longName["clips"][1]["name"] = std::string(3000, 'n');
    longName["clips"][1]["fps"] = 0;
    json controlTexture = description();
    // The explicit length of 7 keeps the NUL inside the string; without it the literal would end
    // after "sheet".
    controlTexture["textures"][0] = std::string("sheet\0\n", 7) + std::string(3000, 't');
    json controlClip = description();
    controlClip["clips"][0]["name"] = std::string("wa\0ve\r\n", 7);
    // With a single texture, index 5 is out of range, which makes the importer name the clip and
    // so quote its control bytes.
    controlClip["clips"][0]["frames"][0][0] = 5;
    const Case cases[] = {
        {"a number of 1,600 digits", "{\"animation\": " + std::string(1600, '9') + "}",
         "figure.anim.json: not readable JSON: a number too large to hold"},
        {"a long clip name", longName.dump(), "clip 1 \"nnnnnnnn"},
        {"a texture name with control bytes", controlTexture.dump(), "textures[0]: no texture named \"sheet\\u0000\\n"},
        {"a clip name with control bytes", controlClip.dump(), "clip 0 \"wa\\u0000ve\\r\\n\", frame 0: materialIdx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string error;
        EXPECT_EQ(import(c.text, error), nullptr);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // The limit is far below the 1,600 and 3,000 characters put in, so a value passed through
        // uncut fails here.
        EXPECT_LT(error.size(), 200u) << error;
        EXPECT_EQ(error.find_first_of(std::string("\0\r\n", 3)), std::string::npos) << error;
    }
}

TEST_F(ImporterTest, BrokenJsonAndUnreadableFilesNameTheFileAndLine) {
    std::string error;
    EXPECT_EQ(import("{\n  \"animation\": 1,\n  \"textures\": [\"a\" \"b\"]\n}", error), nullptr);
    EXPECT_EQ(error, "figure.anim.json: line 3, column 22: not valid JSON");
    EXPECT_EQ(import(R"({"animation": 1, "textures": ["test/sheet"], "clips": [{"fps": 1e999}]})", error), nullptr);
    // A match at position 0 means the message starts with this text; what follows it is left open.
    EXPECT_EQ(error.rfind("figure.anim.json: not readable JSON", 0), 0u) << error;
    // The JSON reader would take a NUL for the end of the text and import what comes before it.
    EXPECT_EQ(import(description().dump() + std::string("\0\n{", 3), error), nullptr);
    EXPECT_EQ(error, "figure.anim.json: line 1, column " + std::to_string(description().dump().size() + 1) + ": a NUL byte");

    EXPECT_EQ(AnimationAssetImporter::Load("/nonexistent/x.json", AnimationAssetImporter::EngineTexture, error), nullptr);
    EXPECT_EQ(error, "\"/nonexistent/x.json\": cannot be read: no such file");

    const auto path = std::filesystem::temp_directory_path() / "headlong_anim_test.json";
    // The temporary stream closes at the end of this statement, so the text is on disk before Load
    // opens the file. An indent of 1 spreads it over many lines.
    std::ofstream(path) << description().dump(1);
    AnimationAssetPtr a = AnimationAssetImporter::Load(path.string(), AnimationAssetImporter::EngineTexture, error);
    // Removed ahead of the assertions, so a failed import does not leave the file behind.
    std::filesystem::remove(path);
    ASSERT_NE(a, nullptr) << error;
    EXPECT_EQ(a->EventCount(), 2);
}

}  // namespace
