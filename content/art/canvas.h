// The pixels under the textures drawn in code (menu icons, the backdrop, sprite atlases): RGBA in
// floats while drawing, each paint composited "over" what is there. How shapes are measured and
// filled is the drawer's own; this keeps the picture and turns it into a texture.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/material.h"

namespace content::art::detail {

class Canvas {
public:
    // `clear` is the colour of the untouched pixels; its alpha is normally 0.
    Canvas(int w, int h, engine::Color clear = {0, 0, 0, 0})
        : w_(w), h_(h), px_(static_cast<size_t>(w * h), clear) {}

    int width() const { return w_; }
    int height() const { return h_; }

    // `c` over the pixel at (x, y), its alpha scaled by `cover` (0..1).
    void blend(int x, int y, engine::Color c, float cover) {
        const float a = c.a * cover;
        if (a <= 0) return;
        engine::Color& d = px_[static_cast<size_t>(y * w_ + x)];
        const float out = a + d.a * (1 - a);
        auto mixc = [&](float s, float t) { return (s * a + t * d.a * (1 - a)) / out; };
        d = {mixc(c.r, d.r), mixc(c.g, d.g), mixc(c.b, d.b), out};
    }

    // The picture as a texture. The engine keeps row 0 at the bottom: a picture drawn with y down
    // has its rows flipped, one drawn with y up is written as it stands.
    engine::TexturePtr texture(const std::string& name, bool yDown) const {
        auto t = std::make_shared<engine::Texture>();
        t->name = name;
        t->width = w_;
        t->height = h_;
        t->pixels.resize(px_.size() * 4);
        auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                const engine::Color& c = px_[static_cast<size_t>(y * w_ + x)];
                uint8_t* o = &t->pixels[static_cast<size_t>(((yDown ? h_ - 1 - y : y) * w_ + x) * 4)];
                o[0] = byte(c.r);
                o[1] = byte(c.g);
                o[2] = byte(c.b);
                o[3] = byte(c.a);
            }
        return t;
    }

private:
    int w_, h_;
    std::vector<engine::Color> px_;
};

}  // namespace content::art::detail
