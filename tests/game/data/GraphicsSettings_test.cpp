/*
 * Checks how the render scale setting passes between the store and engine::RenderScale.
 * applyStored() goes from store to engine and leaves the scale at 1 when the value is absent or
 * refused; setRenderScale() validates first, then changes both sides or neither. Log lines are
 * captured by the fixture so that the warning about a refused value can be checked.
 */
#include "game/data/GraphicsSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/setup.h"
#include "engine/core/log.h"
#include "engine/render/render_scale.h"
#include "engine/store/store.h"

namespace {

class GraphicsSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        app::resetAll();
        engine::log::setEcho(false);
        engine::log::setSink([this](engine::log::Level, std::string_view m) { lines.emplace_back(m); });
    }
    void TearDown() override { app::resetAll(); }
    std::vector<std::string> lines;
};

TEST_F(GraphicsSettingsTest, TheStoredRenderScaleIsDrawnAtAndABadOneIsSaidAndLeft) {
    struct Case {
        const char* stored;  // nullptr: nothing stored
        float scale;
        bool isAuto, warned;
    } cases[] = {{nullptr, 1.0f, false, false}, {"0.7", 0.7f, false, false}, {"auto", 1.0f, true, false},
                 {"0.2", 1.0f, false, true},    {"fast", 1.0f, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        // The scale is static and applyStored() leaves it alone on a bad value, so without this
        // "0.2" would still show the scale of an earlier row.
        engine::RenderScale::reset();
        engine::PlayerPrefs::deleteAll();
        lines.clear();
        if (c.stored) engine::PlayerPrefs::setString(GraphicsSettings::kRenderScaleKey, c.stored);
        GraphicsSettings::applyStored();
        EXPECT_FLOAT_EQ(engine::RenderScale::current(), c.scale);
        EXPECT_EQ(engine::RenderScale::isAuto(), c.isAuto);
        // A warning is recognised by the refused text in double quotes in the latest log line.
        EXPECT_EQ(!lines.empty() && lines.back().find(std::string("\"") + c.stored + "\"") != std::string::npos, c.warned);
    }
}

TEST_F(GraphicsSettingsTest, SettingARenderScaleStoresOnlyAGoodOne) {
    std::string error;
    EXPECT_TRUE(GraphicsSettings::setRenderScale("0.6", error));
    EXPECT_EQ(engine::PlayerPrefs::getString(GraphicsSettings::kRenderScaleKey), "0.6");
    EXPECT_FLOAT_EQ(engine::RenderScale::current(), 0.6f);
    // A refusal names the value in the error and touches neither side: store and live scale both
    // stay at 0.6.
    EXPECT_FALSE(GraphicsSettings::setRenderScale("1.5", error));
    EXPECT_NE(error.find("\"1.5\""), std::string::npos) << error;
    EXPECT_EQ(engine::PlayerPrefs::getString(GraphicsSettings::kRenderScaleKey), "0.6") << "nothing stored";
    EXPECT_FLOAT_EQ(engine::RenderScale::current(), 0.6f);
    // Each choice offered to the player has to pass the same validation as any other text.
    for (const char* choice : GraphicsSettings::kRenderScaleChoices)
        EXPECT_TRUE(GraphicsSettings::setRenderScale(choice, error)) << choice;
}

}  // namespace
