// Build step for the web app: draws the home-screen icons from the game's own art.
// headlong_make_icons DIR writes DIR/icon-192.png and DIR/icon-512.png; exit 1 with the reason
// on failure.
#include <cstdio>
#include <string>

#include "content/art/art.h"
#include "engine/render/png.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: headlong_make_icons DIR\n");
        return 2;
    }
    for (int side : {192, 512}) {
        const engine::TexturePtr t = content::art::appIconTexture(side);
        const std::string path = std::string(argv[1]) + "/icon-" + std::to_string(side) + ".png";
        std::string error;
        if (!engine::writePngBottomUp(path, side, side, t->pixels.data(), error)) {
            std::fprintf(stderr, "headlong_make_icons: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
