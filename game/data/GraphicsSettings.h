// The player's picture settings as the store keeps them.
#pragma once

#include <string>
#include <string_view>

struct GraphicsSettings {
    // How large the world is drawn: "auto", or a scale from "0.5" to "1". At "1" the world is
    // drawn at the screen's own pixels, as it always was.
    static constexpr const char* kRenderScaleKey = "RenderScale";
    static constexpr const char* kRenderScaleDefault = "1";
    static constexpr const char* kRenderScaleChoices[] = {"auto", "1", "0.9", "0.8", "0.7", "0.6", "0.5"};

    // The stored render scale, or the default when none is stored or what is stored is not one
    // (said in the log, naming the value).
    static std::string renderScale();
    // Stores a render scale and draws at it from the next frame; false (nothing stored) for a
    // value that is not one.
    static bool setRenderScale(std::string_view value, std::string& error);
    // Draws at the stored render scale.
    static void applyStored();
};
