// The front end's look: the racing driver, the big tyre and its glow, the backdrop, the round
// icon faces, the Play and more-games faces and the splash logo. Icons are drawn into textures
// with signed distances, so their edges stay smooth at any screen size; the backdrop is painted
// in vertex colours.
#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "content/art/art_util.h"
#include "content/art/canvas.h"
#include "engine/core/engine.h"

namespace content::art {

namespace {
using detail::hex;
using detail::MeshBuilder;
using engine::Quat;

// ---------------------------------------------------------------- a small canvas

// A shape as a signed distance in pixels (negative inside) and the box outside which it is
// surely empty, so a fill only visits the pixels it can touch.
struct Shape {
    std::function<float(float, float)> d;
    float x0, y0, x1, y1;
};

// Shapes filled by their signed distance; y runs up, as the texture's rows do.
class Canvas : public detail::Canvas {
public:
    using detail::Canvas::Canvas;

    // Paints `c` where the shape is, with a one-pixel soft edge.
    void fill(const Shape& shape, Color c) {
        const int x0 = std::max(0, static_cast<int>(std::floor(shape.x0)) - 1), y0 = std::max(0, static_cast<int>(std::floor(shape.y0)) - 1);
        const int x1 = std::min(width(), static_cast<int>(std::ceil(shape.x1)) + 1), y1 = std::min(height(), static_cast<int>(std::ceil(shape.y1)) + 1);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const float d = shape.d(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
                const float cov = std::clamp(0.5f - d, 0.0f, 1.0f);
                if (cov > 0) blend(x, y, c, cov);
            }
    }
    engine::TexturePtr texture(const std::string& name) const { return detail::Canvas::texture(name, false); }
};

namespace sdf {
inline Shape circle(float cx, float cy, float r) {
    return {[=](float x, float y) { return std::hypot(x - cx, y - cy) - r; }, cx - r, cy - r, cx + r, cy + r};
}
inline Shape ring(float cx, float cy, float r, float halfWidth) {
    const float o = r + halfWidth;
    return {[=](float x, float y) { return std::abs(std::hypot(x - cx, y - cy) - r) - halfWidth; }, cx - o, cy - o, cx + o, cy + o};
}
inline Shape roundRect(float cx, float cy, float hw, float hh, float r) {
    return {[=](float x, float y) {
                const float qx = std::abs(x - cx) - (hw - r), qy = std::abs(y - cy) - (hh - r);
                return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
            },
            cx - hw, cy - hh, cx + hw, cy + hh};
}
inline Shape segment(float ax, float ay, float bx, float by, float halfWidth) {
    return {[=](float x, float y) {
                const float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
                const float t = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
                return std::hypot(px - dx * t, py - dy * t) - halfWidth;
            },
            std::min(ax, bx) - halfWidth, std::min(ay, by) - halfWidth, std::max(ax, bx) + halfWidth, std::max(ay, by) + halfWidth};
}
// Any simple polygon (even-odd inside test), points in order.
inline Shape polygon(std::vector<engine::Vec2> p) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (auto v : p) {
        x0 = std::min(x0, v.x), y0 = std::min(y0, v.y), x1 = std::max(x1, v.x), y1 = std::max(y1, v.y);
    }
    return {[p = std::move(p)](float x, float y) {
                float d = 1e9f;
                bool inside = false;
                for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
                    const engine::Vec2 a = p[j], b = p[i];
                    const float ex = b.x - a.x, ey = b.y - a.y, wx = x - a.x, wy = y - a.y;
                    const float t = std::clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
                    d = std::min(d, std::hypot(wx - ex * t, wy - ey * t));
                    if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) / (b.y - a.y) * ex) inside = !inside;
                }
                return inside ? -d : d;
            },
            x0, y0, x1, y1};
}
// What lies in both.
inline Shape both(Shape a, Shape b) {
    return {[a = a.d, b = b.d](float x, float y) { return std::max(a(x, y), b(x, y)); }, std::max(a.x0, b.x0),
            std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}
}  // namespace sdf

constexpr Color kFace = hex(0x4a3a9e);       // the panels' button face
constexpr Color kFaceRim = hex(0x8a7ae0);
constexpr Color kFaceDark = hex(0x2a2160);
constexpr Color kIconWhite = hex(0xfdfcff);
constexpr Color kGold = hex(0xffc53d);
constexpr Color kRed = hex(0xff4d5e);

// The round button every icon sits on: a rim, the face and a soft top sheen.
void roundFace(Canvas& c) {
    const float s = static_cast<float>(c.width()), m = s * 0.5f;
    c.fill(sdf::circle(m, m - s * 0.02f, s * 0.47f), kFaceDark);
    c.fill(sdf::circle(m, m, s * 0.47f), kFaceRim);
    c.fill(sdf::circle(m, m, s * 0.43f), kFace);
    c.fill(sdf::roundRect(m, m + s * 0.24f, s * 0.24f, s * 0.07f, s * 0.07f), Color{1, 1, 1, 0.14f});
}

void drawIcon(Canvas& c, MenuIcon icon) {
    const float s = static_cast<float>(c.width());
    auto P = [s](float x, float y) { return engine::Vec2{x * s, y * s}; };  // unit square, y up
    switch (icon) {
        case MenuIcon::Sound:
        case MenuIcon::SoundOff: {
            c.fill(sdf::polygon({P(0.27f, 0.42f), P(0.27f, 0.58f), P(0.37f, 0.58f), P(0.5f, 0.7f), P(0.5f, 0.3f),
                                 P(0.37f, 0.42f)}),
                   kIconWhite);
            if (icon == MenuIcon::Sound) {
                // Two waves: arcs of rings cut to the speaker's right.
                const Shape right = sdf::polygon({P(0.54f, 0.2f), P(0.9f, 0.2f), P(0.9f, 0.8f), P(0.54f, 0.8f)});
                c.fill(sdf::both(sdf::ring(0.5f * s, 0.5f * s, 0.1f * s, 0.025f * s), right), kIconWhite);
                c.fill(sdf::both(sdf::ring(0.5f * s, 0.5f * s, 0.19f * s, 0.025f * s), right), kIconWhite);
            } else {
                c.fill(sdf::segment(0.25f * s, 0.25f * s, 0.75f * s, 0.75f * s, 0.05f * s), kFace);
                c.fill(sdf::segment(0.26f * s, 0.27f * s, 0.74f * s, 0.73f * s, 0.03f * s), kRed);
            }
            break;
        }
        case MenuIcon::Trophy: {
            c.fill(sdf::ring(0.32f * s, 0.6f * s, 0.07f * s, 0.022f * s), kGold);  // handles
            c.fill(sdf::ring(0.68f * s, 0.6f * s, 0.07f * s, 0.022f * s), kGold);
            c.fill(sdf::polygon({P(0.33f, 0.72f), P(0.67f, 0.72f), P(0.62f, 0.5f), P(0.54f, 0.44f), P(0.46f, 0.44f),
                                 P(0.38f, 0.5f)}),
                   kGold);
            c.fill(sdf::roundRect(0.5f * s, 0.38f * s, 0.035f * s, 0.06f * s, 0.01f * s), kGold);
            c.fill(sdf::roundRect(0.5f * s, 0.29f * s, 0.13f * s, 0.035f * s, 0.015f * s), kGold);
            c.fill(sdf::roundRect(0.44f * s, 0.63f * s, 0.025f * s, 0.06f * s, 0.02f * s), Color{1, 1, 1, 0.45f});
            break;
        }
        case MenuIcon::Info: {
            c.fill(sdf::circle(0.5f * s, 0.68f * s, 0.055f * s), kIconWhite);
            c.fill(sdf::roundRect(0.5f * s, 0.44f * s, 0.05f * s, 0.15f * s, 0.02f * s), kIconWhite);
            c.fill(sdf::roundRect(0.47f * s, 0.57f * s, 0.07f * s, 0.025f * s, 0.01f * s), kIconWhite);
            c.fill(sdf::roundRect(0.5f * s, 0.3f * s, 0.1f * s, 0.025f * s, 0.01f * s), kIconWhite);
            break;
        }
        case MenuIcon::Star: {
            std::vector<engine::Vec2> pts;
            for (int i = 0; i < 10; ++i) {
                const float a = engine::kPi * 0.5f + static_cast<float>(i) * engine::kPi / 5;
                const float r = (i % 2 == 0 ? 0.27f : 0.11f) * s;
                pts.push_back({0.5f * s + r * std::cos(a), 0.48f * s + r * std::sin(a)});
            }
            c.fill(sdf::polygon(pts), kGold);
            break;
        }
        case MenuIcon::Grid: {
            for (int gy = 0; gy < 2; ++gy)
                for (int gx = 0; gx < 2; ++gx)
                    c.fill(sdf::roundRect((0.39f + 0.22f * static_cast<float>(gx)) * s, (0.39f + 0.22f * static_cast<float>(gy)) * s,
                                          0.085f * s, 0.085f * s, 0.025f * s),
                           gx == gy ? kIconWhite : kGold);
            break;
        }
        case MenuIcon::Gear: {
            // Eight square teeth round a wheel with a hole: the settings.
            for (int i = 0; i < 8; ++i) {
                const float a = static_cast<float>(i) * engine::kPi / 4, w = 0.2f;
                auto at = [&](float r, float da) {
                    return engine::Vec2{(0.5f + r * std::cos(a + da)) * s, (0.5f + r * std::sin(a + da)) * s};
                };
                c.fill(sdf::polygon({at(0.16f, -w), at(0.28f, -w * 0.6f), at(0.28f, w * 0.6f), at(0.16f, w)}), kIconWhite);
            }
            c.fill(sdf::circle(0.5f * s, 0.5f * s, 0.2f * s), kIconWhite);
            c.fill(sdf::circle(0.5f * s, 0.5f * s, 0.08f * s), kFace);
            break;
        }
        case MenuIcon::Shield: {
            auto shield = sdf::polygon({P(0.5f, 0.75f), P(0.7f, 0.68f), P(0.69f, 0.47f), P(0.62f, 0.34f), P(0.5f, 0.25f),
                                        P(0.38f, 0.34f), P(0.31f, 0.47f), P(0.3f, 0.68f)});
            c.fill(shield, kIconWhite);
            // A tick on the shield.
            c.fill(sdf::segment(0.41f * s, 0.5f * s, 0.48f * s, 0.42f * s, 0.03f * s), kFace);
            c.fill(sdf::segment(0.48f * s, 0.42f * s, 0.6f * s, 0.6f * s, 0.03f * s), kFace);
            break;
        }
    }
}

const char* iconName(MenuIcon i) {
    switch (i) {
        case MenuIcon::Sound: return "sound";
        case MenuIcon::SoundOff: return "soundoff";
        case MenuIcon::Trophy: return "trophy";
        case MenuIcon::Info: return "info";
        case MenuIcon::Star: return "star";
        case MenuIcon::Grid: return "grid";
        case MenuIcon::Shield: return "shield";
        case MenuIcon::Gear: return "gear";
    }
    return "icon";
}

std::map<std::string, engine::TexturePtr, std::less<>>& textures() {
    static std::map<std::string, engine::TexturePtr, std::less<>> t;
    return t;
}
engine::TexturePtr cached(const std::string& name, const std::function<engine::TexturePtr()>& make) {
    auto& t = textures();
    if (auto it = t.find(name); it != t.end()) return it->second;
    return t.emplace(name, make()).first->second;
}

}  // namespace

// ---------------------------------------------------------------- textures

engine::TexturePtr menuIconTexture(MenuIcon icon) {
    return cached(std::string("menu/icon_") + iconName(icon), [icon] {
        Canvas c(128, 128);
        roundFace(c);
        drawIcon(c, icon);
        return c.texture(std::string("menu/icon_") + iconName(icon));
    });
}

engine::TexturePtr menuPillTexture() {
    return cached("menu/pill", [] {
        Canvas c(256, 112);
        const float w = 256, h = 112;
        c.fill(sdf::roundRect(w * 0.5f, h * 0.5f - 2, w * 0.48f, h * 0.44f, h * 0.42f), kFaceDark);
        c.fill(sdf::roundRect(w * 0.5f, h * 0.5f, w * 0.48f, h * 0.44f, h * 0.42f), kFaceRim);
        c.fill(sdf::roundRect(w * 0.5f, h * 0.5f, w * 0.45f, h * 0.36f, h * 0.34f), kFace);
        // The grid of squares at the left end; the label sits to its right.
        for (int gy = 0; gy < 2; ++gy)
            for (int gx = 0; gx < 2; ++gx)
                c.fill(sdf::roundRect(34 + 18 * static_cast<float>(gx), 47 + 18 * static_cast<float>(gy), 7, 7, 2),
                       gx == gy ? kIconWhite : kGold);
        return c.texture("menu/pill");
    });
}

namespace {
// A tyre track forming an H, laid out on a board of side `s` (the logo's is 256) and moved up by
// `lift` pixels: two upright tread strips and a crossing one, chevron blocks in the rubber.
void tyreTrackH(Canvas& c, float s, float lift) {
    const float k = s / 256;
    const Color rubber = hex(0xffd54a), groove = hex(0x1d1b3c);
    auto strip = [&](float cx, float y0, float y1, bool upright) {
        if (upright) {
            c.fill(sdf::roundRect(cx, (y0 + y1) * 0.5f, 20 * k, (y1 - y0) * 0.5f, 6 * k), rubber);
            for (float y = y0 + 12 * k; y < y1 - 6 * k; y += 17 * k)
                c.fill(sdf::polygon({{cx - 16 * k, y}, {cx, y + 7 * k}, {cx + 16 * k, y}, {cx + 16 * k, y + 4 * k},
                                     {cx, y + 11 * k}, {cx - 16 * k, y + 4 * k}}),
                       groove);
        } else {
            c.fill(sdf::roundRect((y0 + y1) * 0.5f, cx, (y1 - y0) * 0.5f, 16 * k, 5 * k), rubber);
            for (float x = y0 + 8 * k; x < y1 - 6 * k; x += 15 * k)
                c.fill(sdf::polygon({{x, cx - 12 * k}, {x + 6 * k, cx}, {x, cx + 12 * k}, {x + 4 * k, cx + 12 * k},
                                     {x + 10 * k, cx}, {x + 4 * k, cx - 12 * k}}),
                       groove);
        }
    };
    strip(s * 0.32f, s * 0.32f + lift, s * 0.86f + lift, true);
    strip(s * 0.68f, s * 0.32f + lift, s * 0.86f + lift, true);
    strip(s * 0.59f + lift, s * 0.32f + 20 * k, s * 0.68f - 20 * k, false);
}
}  // namespace

engine::TexturePtr logoTexture() {
    return cached("menu/logo", [] {
        Canvas c(256, 256);
        const float s = 256;
        c.fill(sdf::roundRect(s * 0.5f, s * 0.5f, s * 0.48f, s * 0.48f, s * 0.09f), hex(0x8a7ae0));
        c.fill(sdf::roundRect(s * 0.5f, s * 0.5f, s * 0.46f, s * 0.46f, s * 0.08f), hex(0x1d1b3c));
        tyreTrackH(c, s, 0);
        return c.texture("menu/logo");
    });
}

engine::TexturePtr appIconTexture(int side) {
    // The logo's H on its dusk board, filling the square (a home screen rounds or masks it) and
    // centred, so it stays inside the middle circle a masking launcher keeps.
    Canvas c(side, side, hex(0x1d1b3c));
    const float s = static_cast<float>(side);
    tyreTrackH(c, s, -0.09f * s);
    return c.texture("app/icon_" + std::to_string(side));
}

// ---------------------------------------------------------------- meshes

// The backdrop in vertex colours, in the plane's own (u, v) from 0 to 1 (v up the screen): a sky
// from dusk blue to violet with a warm glow along the horizon, faint diagonal speed streaks, and a
// road narrowing to the horizon. Painted back to front with no depth, so each layer covers only
// the pixels of its shapes; a texture over the whole screen costs a software rasteriser several
// times more.
namespace {

constexpr float kHorizon = 0.45f;

Color skyAt(float v) {
    const Color top = hex(0x141a4a), mid = hex(0x3b2470), low = hex(0x6a2f7e);
    Color c = v > kHorizon ? engine::lerp(mid, top, (v - kHorizon) / (1 - kHorizon)) : engine::lerp(low, mid, v / kHorizon);
    const float glow = std::exp(-std::pow((v - kHorizon) / 0.05f, 2.0f));
    return engine::lerp(c, hex(0xff8a6a), 0.35f * glow);
}

class Painter {
public:
    explicit Painter(float side) : side_(side) {}
    engine::Mesh m;
    // A four-cornered shape by its corners in (u, v), counter-clockwise from the bottom left, each
    // with its own colour.
    void quad(const engine::Vec2 (&p)[4], const Color (&c)[4]) {
        const auto base = static_cast<uint32_t>(m.positions.size());
        // In the plane's x-z the face must wind as the builder's quads do to face +y.
        const int order[4] = {0, 3, 2, 1};
        for (int k : order) {
            m.positions.push_back({(p[k].x - 0.5f) * side_, 0, (p[k].y - 0.5f) * side_});
            m.normals.push_back({0, 1, 0});
            m.colors.push_back(c[k]);
            m.uvs.push_back(p[k]);
        }
        for (uint32_t t : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + t);
    }
    void flat(const engine::Vec2 (&p)[4], Color c) { quad(p, {c, c, c, c}); }

private:
    float side_;
};

}  // namespace

engine::MeshPtr menuBackdropMesh(float side) {
    Painter paint(side);
    paint.m.name = "mainbg";
    // The sky in rows, finer round the horizon's glow.
    const float rows[] = {0, 0.15f, 0.3f, 0.38f, 0.42f, 0.44f, 0.45f, 0.46f, 0.48f, 0.52f, 0.6f, 0.75f, 1};
    for (size_t r = 0; r + 1 < std::size(rows); ++r) {
        const float v0 = rows[r], v1 = rows[r + 1];
        paint.quad({{0, v0}, {1, v0}, {1, v1}, {0, v1}}, {skyAt(v0), skyAt(v0), skyAt(v1), skyAt(v1)});
    }
    // Speed streaks: thin slanted bands, a shade lighter than the sky under them.
    const Color streak = hex(0xb9a8ff);
    for (int i = 0; i < 9; ++i) {
        const float u0 = -0.3f + 0.17f * static_cast<float>(i), w = 0.0015f + 0.001f * static_cast<float>(i % 3);
        const float vb = 0.22f, vt = 1.0f, slope = -0.55f;  // leaning back toward the top left
        const float ub = u0, ut = u0 + slope * (vt - vb);
        const Color cb = engine::lerp(skyAt(vb), streak, 0.05f), ct = engine::lerp(skyAt(vt), streak, 0.12f);
        paint.quad({{ub, vb}, {ub + w, vb}, {ut + w, vt}, {ut, vt}}, {cb, cb, ct, ct});
    }
    // The road: dark, edged, with a dashed centre line, from the bottom to the vanishing point.
    const Color road = hex(0x221c3c), edge = hex(0xd8c8ff), dash = hex(0xfff2c0);
    auto half = [](float v) { return 0.012f + 0.42f * (kHorizon - v) / kHorizon; };
    const Color rb = engine::lerp(skyAt(0), road, 0.55f), rt = engine::lerp(skyAt(kHorizon), road, 0.1f);
    paint.quad({{0.5f - half(0), 0}, {0.5f + half(0), 0}, {0.5f + half(kHorizon), kHorizon}, {0.5f - half(kHorizon), kHorizon}},
               {rb, rb, rt, rt});
    for (float side : {-1.0f, 1.0f}) {
        const Color eb = engine::lerp(rb, edge, 0.35f);
        const float w0 = 0.012f, w1 = 0.001f;
        const float a0 = 0.5f + side * half(0), a1 = 0.5f + side * half(kHorizon);
        paint.quad({{a0 - w0, 0}, {a0 + w0, 0}, {a1 + w1, kHorizon}, {a1 - w1, kHorizon}}, {eb, eb, rt, rt});
    }
    for (int i = 0; i < 7; ++i) {
        // Dashes shorten and thin toward the horizon, as they would in perspective.
        const float k0 = std::pow(0.62f, static_cast<float>(i)), k1 = k0 * 0.8f;  // 1 at the bottom, 0 at the horizon
        const float v0 = kHorizon * (1 - k0), v1 = kHorizon * (1 - k1);
        const float w0 = 0.001f + 0.004f * k0, w1 = 0.001f + 0.004f * k1;
        const Color c = engine::lerp(rb, dash, 0.3f + 0.2f * k0);
        paint.flat({{0.5f - w0, v0}, {0.5f + w0, v0}, {0.5f + w1, v1}, {0.5f - w1, v1}}, c);
    }
    return std::make_shared<engine::Mesh>(std::move(paint.m));
}

engine::MeshPtr texturedQuad(float width, float height, std::string name) {
    auto m = std::make_shared<engine::Mesh>();
    m->name = std::move(name);
    const float hw = width * 0.5f, hh = height * 0.5f;
    // Seen from a camera looking along +z: bottom-left, top-left, top-right, bottom-right.
    m->positions = {{-hw, -hh, 0}, {-hw, hh, 0}, {hw, hh, 0}, {hw, -hh, 0}};
    m->normals.assign(4, {0, 0, -1});
    m->colors.assign(4, Color{1, 1, 1, 1});
    m->uvs = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    m->indices = {0, 1, 2, 0, 2, 3};
    return m;
}

engine::MaterialPtr flatMaterial(std::string name, Color c) {
    auto m = std::make_shared<engine::Material>();
    m->name = std::move(name);
    m->lit = false;
    m->fog = false;
    m->color = c;
    return m;
}

engine::MaterialPtr texturedMaterial(std::string name, engine::TexturePtr tex) {
    auto m = flatMaterial(std::move(name));
    m->texture = std::move(tex);
    m->blend = engine::BlendMode::Alpha;
    m->depthWrite = false;
    m->renderQueue = 20;
    return m;
}

engine::Entity* buildGirl(engine::Entity* parent, Vec3 figureOffset) {
    const Color suit = hex(0xff5a1f), trim = hex(0xffffff), navy = hex(0x1e2a78), skin = hex(0xf1c27d);
    const Color hair = hex(0x4a2a17), boot = hex(0x22232b), glove = hex(0x1e2a78), visor = hex(0x1b2230);
    MeshBuilder b("girl");
    // Boots and legs.
    for (float sx : {-0.2f, 0.2f}) {
        b.box({sx, -1.93f, -0.04f}, {0.3f, 0.24f, 0.46f}, boot);
        b.taperedBox({sx, -1.1f, 0}, {0.32f, 1.5f, 0.34f}, 1.15f, 1.1f, suit);
        b.box({sx + (sx < 0 ? -0.165f : 0.165f), -1.1f, 0}, {0.03f, 1.4f, 0.2f}, trim);  // the side stripe
    }
    b.box({0, -0.3f, 0}, {0.74f, 0.22f, 0.4f}, navy);                        // belt
    b.taperedBox({0, 0.28f, 0}, {0.7f, 0.95f, 0.4f}, 1.3f, 1.05f, suit);      // torso, broad at the shoulders
    b.box({0, 0.3f, -0.205f}, {0.14f, 0.9f, 0.02f}, trim);                    // the zip stripe
    b.box({-0.2f, 0.45f, -0.205f}, {0.16f, 0.1f, 0.02f}, hex(0xffd54a));      // a sponsor patch
    b.box({0, 0.82f, 0}, {0.2f, 0.14f, 0.2f}, navy);                          // collar
    // Head: face, hair over and behind it, and a ponytail.
    b.ball({0, 1.2f, 0}, 0.33f, 8, skin);
    b.ball({0, 1.3f, 0.05f}, 0.35f, 8, hair);
    b.box({0, 1.05f, 0.22f}, {0.62f, 0.5f, 0.2f}, hair);
    b.box({0, 1.05f, 0.42f}, {0.16f, 0.55f, 0.16f}, hair, Quat::euler(-20, 0, 0));
    for (float ex : {-0.11f, 0.11f}) b.box({ex, 1.2f, -0.31f}, {0.07f, 0.08f, 0.02f}, hex(0x222222));
    b.box({0, 1.06f, -0.31f}, {0.14f, 0.03f, 0.02f}, hex(0xc0504a));  // a smile
    // Her right arm (our left) hangs down to the helmet she holds at her hip.
    b.box({-0.5f, 0.3f, 0}, {0.2f, 0.9f, 0.22f}, suit, Quat::euler(0, 0, -12));
    b.box({-0.6f, -0.2f, -0.04f}, {0.2f, 0.2f, 0.2f}, glove);
    b.ball({-0.78f, -0.35f, -0.12f}, 0.4f, 10, hex(0xf4f4f4));
    b.box({-0.78f, -0.16f, -0.5f}, {0.5f, 0.26f, 0.06f}, visor);             // the visor faces us
    b.box({-0.78f, 0.04f, -0.42f}, {0.1f, 0.2f, 0.1f}, suit);                // a stripe over the crown
    // Her left arm (our right) bent, hand on the hip.
    b.box({0.5f, 0.45f, 0}, {0.2f, 0.55f, 0.22f}, suit, Quat::euler(0, 0, 30));
    b.box({0.55f, 0.02f, 0}, {0.2f, 0.5f, 0.22f}, suit, Quat::euler(0, 0, -35));
    b.box({0.4f, -0.2f, -0.02f}, {0.2f, 0.18f, 0.2f}, glove);
    engine::Entity* girl = detail::emptyEntity("girl", parent);
    detail::meshEntity("figure", girl, b, flatMaterial("menu/figure"), figureOffset);
    return girl;
}

engine::Entity* buildTyre(engine::Entity* parent) {
    const Color rubber = hex(0x1e1e24), tread = hex(0x2b2b33), wall = hex(0x34343e);
    MeshBuilder b("tyre");
    b.cylinder({}, 0.9f, 0.46f, 32, rubber);
    b.cylinder({0, 0.01f, 0}, 0.8f, 0.46f, 32, wall);  // the sidewall, a shade lighter
    // Chunky tread blocks just proud of the rubber, staggered across the tread.
    constexpr int kBlocks = 22;
    for (int i = 0; i < kBlocks; ++i) {
        const float a = static_cast<float>(i) * 360.0f / kBlocks;
        const Quat r = Quat::euler(0, a, 0);
        const float off = (i % 2 == 0) ? 0.08f : -0.08f;
        b.box(r * Vec3{0, off, 0.905f}, {0.17f, 0.3f, 0.11f}, tread, r);
    }
    b.cylinder({0, 0.03f, 0}, 0.54f, 0.46f, 24, hex(0xb8bcc6));  // rim
    b.cylinder({0, 0.05f, 0}, 0.46f, 0.46f, 24, hex(0x8d929e));  // its dish
    b.cylinder({0, 0.07f, 0}, 0.13f, 0.46f, 10, hex(0x55585f));  // hub
    for (int i = 0; i < 5; ++i)
        b.box({0, 0.3f, 0}, {0.1f, 0.02f, 0.86f}, hex(0xd6d9e0), Quat::euler(0, 36.0f * static_cast<float>(i), 0));
    // Its up axis is the axle and points at a camera looking along +z.
    return detail::meshEntity("tyremain", parent, b, flatMaterial("menu/tyre"), {}, Quat::euler(-90, 0, 0));
}

engine::Entity* buildTyreGlow(engine::Entity* parent) {
    // A sunburst round the tyre, in the disc plane of its own x-z: a ring fading out to its edge
    // and rays. Its middle is left open, since the tyre covers it, so nothing is blended twice there.
    auto m = std::make_shared<engine::Mesh>();
    m->name = "tyreglow";
    const Color core = hex(0xffa23a).withAlpha(0.95f), edge = hex(0xff6a1a).withAlpha(0.0f), ray = hex(0xffc46a).withAlpha(0.55f);
    auto add = [&](Vec3 p, Color c) {
        m->positions.push_back(p);
        m->normals.push_back({0, 1, 0});
        m->colors.push_back(c);
        m->uvs.push_back({0, 0});
        return static_cast<uint32_t>(m->positions.size() - 1);
    };
    constexpr int kSides = 40;
    constexpr float kInner = 0.8f;  // inside the tyre's tread
    for (int i = 0; i < kSides; ++i) {
        const float a0 = static_cast<float>(i) * 2 * engine::kPi / kSides, a1 = static_cast<float>(i + 1) * 2 * engine::kPi / kSides;
        const uint32_t i0 = add({kInner * std::cos(a0), 0, kInner * std::sin(a0)}, core);
        const uint32_t i1 = add({kInner * std::cos(a1), 0, kInner * std::sin(a1)}, core);
        const uint32_t o0 = add({std::cos(a0), 0, std::sin(a0)}, edge), o1 = add({std::cos(a1), 0, std::sin(a1)}, edge);
        m->indices.insert(m->indices.end(), {i0, o0, o1, i0, o1, i1});
    }
    constexpr int kRays = 12;
    for (int i = 0; i < kRays; ++i) {
        const float a = static_cast<float>(i) * 2 * engine::kPi / kRays, w = 0.07f;
        const uint32_t r0 = add({0.86f * std::cos(a - w), 0, 0.86f * std::sin(a - w)}, ray);
        const uint32_t r1 = add({0.86f * std::cos(a + w), 0, 0.86f * std::sin(a + w)}, ray);
        const uint32_t tip = add({1.45f * std::cos(a), 0, 1.45f * std::sin(a)}, ray.withAlpha(0));
        m->indices.insert(m->indices.end(), {r0, tip, r1});
    }
    auto mat = flatMaterial("menu/glow");
    mat->blend = engine::BlendMode::Alpha;
    mat->depthWrite = false;
    mat->doubleSided = true;
    mat->renderQueue = 10;
    return detail::meshEntity("tyreglow", parent, m, mat, {}, Quat::euler(-90, 0, 0));
}

namespace detail {
void resetMenu() { textures().clear(); }
}  // namespace detail

}  // namespace content::art
