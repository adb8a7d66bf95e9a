// Build step: bakes the game's font atlas once, so no player's start-up spends its time on the
// distance field. headlong_bake_font OUT.atlas [FONT.ttf]; exit 1 with the reason on failure.
#include <cstdio>
#include <string>

#include "engine/render/font_atlas.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: headlong_bake_font OUT.atlas [FONT.ttf]\n");
        return 2;
    }
    const std::string font = argc == 3 ? argv[2] : std::string(HEADLONG_FONT_DIR) + "/" + engine::FontAtlas::kGameFontFile;
    engine::FontAtlas atlas;
    std::string error;
    if (!atlas.load(font, engine::FontAtlas::kGameEm, error) || !atlas.save(argv[1], error)) {
        std::fprintf(stderr, "headlong_bake_font: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
