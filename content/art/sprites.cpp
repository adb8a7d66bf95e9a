#include "content/art/sprites.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "content/art/art_util.h"
#include "content/art/canvas.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "toolkit/anim/Animation2D.h"
#include "toolkit/anim/AnimationAssetImporter.h"

namespace content::art {
namespace {

using detail::hex;
using engine::kPi;
using engine::Vec2;

constexpr Color kInk = hex(0x1a1430);  // the outline

// A picture with y down, drawn with signed distances so edges are smooth without supersampling:
// a shape is a distance function, negative inside. Untouched pixels are clear ink, so the soft
// edges filter toward the outline's colour.
class Canvas : public detail::Canvas {
public:
    Canvas(int w, int h) : detail::Canvas(w, h, kInk.withAlpha(0)) {}

    // The shape in `fill` with an outline `outline` pixels wide round it, inside the box.
    template <class Dist>
    void shape(float x0, float y0, float x1, float y1, const Dist& d, Color fill, float outline = 2.2f) {
        const float pad = outline + 1.5f;
        const int ix0 = std::max(0, static_cast<int>(std::floor(x0 - pad)));
        const int iy0 = std::max(0, static_cast<int>(std::floor(y0 - pad)));
        const int ix1 = std::min(width() - 1, static_cast<int>(std::ceil(x1 + pad)));
        const int iy1 = std::min(height() - 1, static_cast<int>(std::ceil(y1 + pad)));
        for (int y = iy0; y <= iy1; ++y)
            for (int x = ix0; x <= ix1; ++x) {
                const float dist = d(Vec2{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f});
                if (dist - outline >= 0.5f) continue;  // outside the shape and its outline
                if (outline > 0) blend(x, y, kInk.withAlpha(fill.a), std::clamp(0.5f - (dist - outline), 0.0f, 1.0f));
                blend(x, y, fill, std::clamp(0.5f - dist, 0.0f, 1.0f));
            }
    }
    void circle(Vec2 c, float r, Color fill, float outline = 2.2f) {
        shape(c.x - r, c.y - r, c.x + r, c.y + r, [=](Vec2 p) { return (p - c).length() - r; }, fill, outline);
    }
    // A rounded stroke from a to b, radius r: limbs.
    void capsule(Vec2 a, Vec2 b, float r, Color fill, float outline = 2.2f) {
        shape(std::min(a.x, b.x) - r, std::min(a.y, b.y) - r, std::max(a.x, b.x) + r, std::max(a.y, b.y) + r,
              [=](Vec2 p) {
                  const Vec2 ab = b - a, ap = p - a;
                  const float t = std::clamp((ap.x * ab.x + ap.y * ab.y) / std::max(ab.sqrMagnitude(), 1e-6f), 0.0f, 1.0f);
                  return (ap - ab * t).length() - r;
              },
              fill, outline);
    }
    // A box centred on c, half size h, corner radius r, turned by `deg`.
    void box(Vec2 c, Vec2 h, float r, float deg, Color fill, float outline = 2.2f) {
        const float a = deg * kPi / 180, cs = std::cos(a), sn = std::sin(a);
        const float ext = h.length() + r;
        shape(c.x - ext, c.y - ext, c.x + ext, c.y + ext,
              [=](Vec2 p) {
                  const Vec2 d = p - c;
                  const Vec2 q{std::abs(cs * d.x + sn * d.y) - h.x + r, std::abs(-sn * d.x + cs * d.y) - h.y + r};
                  const Vec2 qo{std::max(q.x, 0.0f), std::max(q.y, 0.0f)};
                  return qo.length() + std::min(std::max(q.x, q.y), 0.0f) - r;
              },
              fill, outline);
    }
    // A convex polygon, corners in either order.
    void polygon(const std::vector<Vec2>& pts, Color fill, float outline = 1.2f) {
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        float area = 0;
        for (size_t i = 0; i < pts.size(); ++i) {
            const Vec2 a = pts[i], b = pts[(i + 1) % pts.size()];
            area += a.x * b.y - b.x * a.y;
            x0 = std::min(x0, a.x), y0 = std::min(y0, a.y), x1 = std::max(x1, a.x), y1 = std::max(y1, a.y);
        }
        const float sign = area < 0 ? -1.0f : 1.0f;
        shape(x0, y0, x1, y1,
              [&pts, sign](Vec2 p) {
                  float d = -1e9f;
                  for (size_t i = 0; i < pts.size(); ++i) {
                      const Vec2 a = pts[i], e = pts[(i + 1) % pts.size()] - a;
                      const float len = std::max(e.length(), 1e-6f);
                      d = std::max(d, sign * ((p.x - a.x) * e.y - (p.y - a.y) * e.x) / len);
                  }
                  return d;
              },
              fill, outline);
    }

    engine::TexturePtr texture(const std::string& name) const { return detail::Canvas::texture(name, true); }
};

// One picture of an atlas and how a frame shows it.
struct Cell {
    int picture;          // index of the drawn picture
    float scaleX = 1;     // -1: the picture mirrored
};
struct SpriteArt {
    const char* name;
    int cellW, cellH, columns, pictures;
    Vec2 anchor;  // pixels from a picture's top-left
    std::function<void(Canvas&, int picture, Vec2 origin)> draw;
    struct Clip {
        const char* name;
        float fps;
        AnimationFlags flags;
        std::vector<Cell> frames;
    };
    std::vector<Clip> clips;
};

// ---- the pictures ----

// The menu's racing driver (the same suit, belt, gloves and white helmet), waving.
void drawFigure(Canvas& c, int pic, Vec2 o) {
    const Color suit = hex(0xff5a1f), trim = hex(0xffffff), navy = hex(0x1e2a78), skin = hex(0xf1c27d);
    const Color hair = hex(0x4a2a17), boot = hex(0x22232b), helmet = hex(0xf4f4f4), visor = hex(0x1b2230);
    auto P = [o](float x, float y) { return Vec2{o.x + x, o.y + y}; };
    // Her waving arm behind the body first, so the shoulder joins under the suit.
    const float waves[] = {25, 5, -15, -35};  // forearm lean from upright, degrees
    const float a = waves[pic] * kPi / 180;
    const Vec2 shoulder = P(84, 82), elbow = P(102, 62), hand = elbow + Vec2{std::sin(a) * 24, -std::cos(a) * 24};
    c.capsule(shoulder, elbow, 7, suit);
    c.capsule(elbow, hand, 6, suit);
    c.circle(hand, 7.5f, navy);  // gloved
    for (float sx : {54.0f, 74.0f}) {
        const float out = sx < 64 ? -1.0f : 1.0f;
        c.capsule(P(sx, 118), P(sx + 3 * out, 170), 8, suit);
        c.capsule(P(sx + 6.5f * out, 122), P(sx + 9 * out, 166), 1.2f, trim, 0);  // the side stripe
        c.box(P(sx + 5 * out, 176), {11, 6}, 4, 0, boot);
    }
    c.box(P(64, 98), {21, 30}, 10, 0, suit);
    c.box(P(64, 98), {3, 28}, 1.5f, 0, trim, 0);           // the zip stripe
    c.box(P(55, 90), {5, 3}, 1, 0, hex(0xffd54a), 0);      // a sponsor patch
    c.box(P(64, 120), {21, 3.5f}, 1.5f, 0, navy, 0);       // belt
    c.box(P(64, 70), {9, 3}, 1.5f, 0, navy, 0);            // collar
    c.circle(P(64, 50), 18, hair);  // hair behind the face
    c.capsule(P(78, 44), P(90, 66), 6, hair);  // ponytail
    c.circle(P(63, 54), 15.5f, skin);
    c.box(P(63, 40), {15, 5}, 4, 0, hair, 0);  // fringe
    for (float ex : {57.0f, 69.0f}) c.circle(P(ex, 54), 2.2f, kInk, 0);
    c.capsule(P(59, 62), P(67, 62), 1.2f, hex(0xc0504a), 0);  // smile
    // The other arm holds the helmet at her hip.
    c.capsule(P(44, 82), P(36, 110), 7, suit);
    c.circle(P(32, 124), 16, helmet);
    c.box(P(26, 124), {9, 6}, 4, 0, visor, 1.2f);          // the visor faces us
    c.box(P(36, 110), {2.5f, 6}, 1, 0, suit, 0);           // a stripe over the crown
    c.circle(P(40, 112), 6.5f, navy);
}

void drawFlag(Canvas& c, int pic, Vec2 o) {
    auto P = [o](float x, float y) { return Vec2{o.x + x, o.y + y}; };
    c.capsule(P(14, 8), P(14, 92), 3.5f, hex(0xc9ccd6));
    c.circle(P(14, 7), 4.5f, hex(0xffd54a));
    constexpr int kCols = 6, kRows = 4;
    const float x0 = 18, x1 = 88, y0 = 12, y1 = 58;
    const float phase = static_cast<float>(pic) * kPi / 2;
    auto at = [&](int i, int j) {
        const float u = static_cast<float>(i) / kCols, v = static_cast<float>(j) / kRows;
        const float x = x0 + (x1 - x0) * u;
        const float wave = std::sin(u * 2 * kPi - phase) * 6 * u;  // the free end flutters most
        return P(x - std::abs(wave) * 0.3f, y0 + (y1 - y0) * v + wave);
    };
    // A dark rim round each column of the cloth, then the squares over it.
    for (int i = 0; i < kCols; ++i) c.polygon({at(i, 0), at(i + 1, 0), at(i + 1, kRows), at(i, kRows)}, kInk, 2.2f);
    for (int i = 0; i < kCols; ++i)
        for (int j = 0; j < kRows; ++j)
            c.polygon({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)}, (i + j) % 2 ? hex(0x16161c) : hex(0xf7f7f7),
                      0.6f);
}

void drawConfetti(Canvas& c, int pic, Vec2 o) {
    static const Color kColours[] = {hex(0xff4d6d), hex(0xffd54a), hex(0x3fb6ff), hex(0x7ee06a), hex(0xc77dff),
                                     hex(0xff8c42)};
    detail::Hash rng(7);
    const float t = static_cast<float>(pic) / 7.0f;  // 0..1 over the burst
    const Vec2 from{o.x + 80, o.y + 112};
    for (int i = 0; i < 34; ++i) {
        const float ang = rng.range(-2.6f, -0.55f);  // upward fan
        const float speed = rng.range(70, 150);
        const float spin = rng.range(-400, 400);
        const Color col = kColours[rng.pick(6)];
        const float time = 0.12f + t * 0.9f;
        const Vec2 p{from.x + std::cos(ang) * speed * time, from.y + std::sin(ang) * speed * time + 90 * time * time};
        const float fade = t < 0.7f ? 1.0f : 1.0f - (t - 0.7f) / 0.3f;
        if (p.x < o.x + 4 || p.x > o.x + 156 || p.y < o.y + 4 || p.y > o.y + 124) continue;
        c.box(p, {4.5f, 2.5f}, 1, spin * time, col.withAlpha(std::max(fade, 0.0f)), 1.2f);
    }
}

void drawCoin(Canvas& c, int pic, Vec2 o) {
    const float widths[] = {1.0f, 0.72f, 0.36f, 0.1f};
    const float w = widths[pic];
    const Vec2 ctr{o.x + 32, o.y + 32};
    const float r = 26;
    auto ellipse = [ctr, w, r](Vec2 p) {
        const Vec2 d{(p.x - ctr.x) / std::max(w, 0.05f), p.y - ctr.y};
        return (d.length() - r) * std::min(w, 1.0f);
    };
    c.shape(ctr.x - r, ctr.y - r, ctr.x + r, ctr.y + r, ellipse, hex(0xf2b01e));
    if (pic < 3) {
        // A rim and a star on the face, squeezed with it; the star's long point is left of centre
        // so that a mirrored frame reads as the coin's far side.
        c.shape(ctr.x - r, ctr.y - r, ctr.x + r, ctr.y + r,
                [ctr, w](Vec2 p) {
                    const Vec2 d{(p.x - ctr.x) / std::max(w, 0.05f), p.y - ctr.y};
                    return (std::abs(d.length() - 20) - 1.5f) * w;
                },
                hex(0xffe07a), 0);
        std::vector<Vec2> star;
        for (int k = 0; k < 10; ++k) {
            const float a = -kPi / 2 + static_cast<float>(k) * kPi / 5 - 0.35f;
            const float rr = (k % 2 ? 6.0f : 14.0f) * (k == 0 ? 1.15f : 1.0f);
            star.push_back({ctr.x + std::cos(a) * rr * w, ctr.y + std::sin(a) * rr});
        }
        // A star is not convex: its five points as triangles round the centre.
        for (int k = 0; k < 10; ++k) c.polygon({ctr, star[static_cast<size_t>(k)], star[static_cast<size_t>((k + 1) % 10)]}, hex(0xfff3b0), 0);
    }
}

const SpriteArt& art(Sprite s) {
    static const std::array<SpriteArt, 4> kArt = {{
        {"figure", 128, 192, 4, 4, {66, 150}, drawFigure,  // anchored low: her halo grows up and out, not into the road
         {{"wave", 8, EVENT_LOOP, {{0}, {1}, {2}, {3}, {2}, {1}}}}},
        {"flag", 96, 96, 4, 4, {50, 50}, drawFlag,
         {{"wave", 8, EVENT_LOOP, {{0}, {1}, {2}, {3}}},
          {"wave mirrored", 8, EVENT_LOOP, {{0, -1}, {1, -1}, {2, -1}, {3, -1}}}}},
        {"confetti", 160, 128, 4, 8, {80, 64}, drawConfetti,
         {{"burst", 12, EVENT_HIDE_AFTER_STOPPED, {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}}}}},
        {"coin", 64, 64, 4, 4, {32, 32}, drawCoin,
         {{"spin", 10, EVENT_LOOP, {{0}, {1}, {2}, {3}, {2, -1}, {1, -1}, {0, -1}, {1, -1}, {2, -1}, {3}, {2}, {1}}}}},
    }};
    return kArt[static_cast<size_t>(s)];
}

Vec2 textureDims(const SpriteArt& a) {
    const int rows = (a.pictures + a.columns - 1) / a.columns;
    return {static_cast<float>(a.cellW * a.columns), static_cast<float>(a.cellH * rows)};
}

Vec2 cellOrigin(const SpriteArt& a, int picture) {
    return {static_cast<float>((picture % a.columns) * a.cellW), static_cast<float>((picture / a.columns) * a.cellH)};
}

struct Cached {
    bool tried = false;
    AnimationAssetPtr asset;
};
struct Store {
    std::map<Sprite, Cached> assets;
    std::map<Sprite, engine::TexturePtr> textures;
    std::string dir;
};
Store& store() {
    static Store s;
    return s;
}

// Texture names in descriptions: the built-in atlases by "sprites/NAME", else the engine's resources.
engine::TexturePtr findTexture(const std::string& name) {
    for (Sprite s : kAllSprites)
        if (name == std::string("sprites/") + spriteName(s)) return spriteTexture(s);
    return AnimationAssetImporter::EngineTexture(name);
}

}  // namespace

const char* spriteName(Sprite s) { return art(s).name; }

std::string spriteDescription(Sprite s) {
    const SpriteArt& a = art(s);
    const Vec2 tex = textureDims(a);
    nlohmann::json clips = nlohmann::json::array();
    for (const SpriteArt::Clip& clip : a.clips) {
        nlohmann::json frames = nlohmann::json::array();
        for (size_t i = 0; i < clip.frames.size(); ++i) {
            const Cell& cell = clip.frames[i];
            const Vec2 at = cellOrigin(a, cell.picture);
            frames.push_back({0, std::string(a.name) + "_" + std::to_string(cell.picture), 255, cell.scaleX, 1, 0,
                              static_cast<int>(a.anchor.x), static_cast<int>(a.anchor.y), "", 240, 160,
                              static_cast<int>(tex.x), static_cast<int>(tex.y), a.cellW, a.cellH, at.x, at.y});
        }
        clips.push_back({{"name", clip.name}, {"fps", clip.fps}, {"flags", static_cast<int>(clip.flags)}, {"frames", frames}});
    }
    nlohmann::json d = {{"animation", AnimationAssetImporter::kFormatVersion},
                        {"textures", {std::string("sprites/") + a.name}},
                        {"clips", clips}};
    return d.dump(1);
}

engine::TexturePtr spriteTexture(Sprite s) {
    engine::TexturePtr& t = store().textures[s];
    if (t) return t;
    const SpriteArt& a = art(s);
    const Vec2 dims = textureDims(a);
    Canvas canvas(static_cast<int>(dims.x), static_cast<int>(dims.y));
    for (int p = 0; p < a.pictures; ++p) a.draw(canvas, p, cellOrigin(a, p));
    t = canvas.texture(std::string("sprites/") + a.name);
    return t;
}

void setSpriteDir(std::string dir) { store().dir = std::move(dir); }

AnimationAssetPtr spriteAsset(Sprite s) {
    Cached& c = store().assets[s];
    if (c.tried) return c.asset;
    c.tried = true;
    const std::string file = std::string(spriteName(s)) + ".anim.json";
    std::string error;
    if (!store().dir.empty()) {
        const std::string path = store().dir + "/" + file;
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) {
            if ((c.asset = AnimationAssetImporter::Load(path, findTexture, error))) return c.asset;
            engine::log::error(error + "; the built-in " + spriteName(s) + " is used");
        }
    }
    c.asset = AnimationAssetImporter::Import(spriteDescription(s), "sprites/" + file, findTexture, error);
    if (!c.asset) engine::log::error(error);
    return c.asset;
}

engine::Entity* buildSprite(Sprite s, std::string name, engine::Entity* parent, int clip, int layer) {
    AnimationAssetPtr asset = spriteAsset(s);
    if (!asset || clip < 0 || clip >= asset->EventCount()) return nullptr;
    engine::Entity* e = engine::Engine::get().create(std::move(name), parent);
    e->layer = layer;
    auto* anim = e->addComponent<Animation2D>();
    anim->EventsAsset = asset;
    anim->CurrentEvent = clip;
    anim->InitAnimationMesh();
    anim->SetFrame();
    return e;
}

namespace detail {
void resetSprites() { store() = Store{}; }
}  // namespace detail

}  // namespace content::art
