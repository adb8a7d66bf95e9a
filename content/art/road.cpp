#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "content/art/art_util.h"
#include "engine/core/engine.h"

namespace content::art {

namespace {
using detail::Hash;
using detail::hex;
using detail::MeshBuilder;
using detail::mix;
using engine::Quat;

constexpr float kHalfLen = kRoadPieceLength * 0.5f;
constexpr int kSegments = 24;  // surfaces are split along z so per-vertex light and fog stay smooth
constexpr float kSeg = kRoadPieceLength / kSegments;

// Quad rotations: a quad faces +y; these turn it to face a side.
const Quat kFaceMinusX = Quat::euler(0, 0, 90);
const Quat kFacePlusX = Quat::euler(0, 0, -90);
const Quat kFacePlusZ = Quat::euler(90, 0, 0);

struct Palette {
    Color asphalt, line, centre, shoulder, ground, groundFar;
};

Palette palette(Theme t) {
    switch (t) {
        case Theme::City: return {hex(0x3a3b40), hex(0xf2f2f2), hex(0xf2f2f2), hex(0x9c9a96), hex(0x7b7a78), hex(0x6d7064)};
        case Theme::Jungle: return {hex(0x2b2f2d), hex(0xe9e6da), hex(0xf0c23a), hex(0x4a4a3c), hex(0x2f5a2a), hex(0x24461f)};
        case Theme::Snow: return {hex(0x6d7177), hex(0xf4f4f4), hex(0xf4f4f4), hex(0xe9eef5), hex(0xf3f6fa), hex(0xe4ebf3)};
        case Theme::Dry: return {hex(0x8d8378), hex(0xefe6d0), hex(0xe8c25a), hex(0xb98b5a), hex(0xd0a064), hex(0xc48a50)};
        case Theme::Bridge: return {hex(0x46484d), hex(0xf2f2f2), hex(0xf2f2f2), hex(0x9da3aa), hex(0x2f78b8), hex(0x2a6aa6)};
    }
    return {};
}

// Half-width of the asphalt: the car's centre may go to roadHalfWidth, its side a bit further.
float surfaceHalf(Theme t) { return look(t).roadHalfWidth + 1.4f; }

// Lines between lanes (x positions) and whether they are dashed.
void laneLines(Theme t, std::vector<float>& xs) {
    switch (t) {
        case Theme::City: xs = {-4.62f, 0, 4.62f}; break;
        case Theme::Jungle:
        case Theme::Snow: xs = {-2.6f, 2.6f}; break;
        case Theme::Dry:
        case Theme::Bridge: xs = {0}; break;
    }
}

void stripZ(MeshBuilder& b, float x, float y, float width, Color c) {
    for (int i = 0; i < kSegments; ++i) b.quad({x, y, -kHalfLen + kSeg * (static_cast<float>(i) + 0.5f)}, width, kSeg, c);
}

void dashed(MeshBuilder& b, float x, float width, float dash, float gap, Color c) {
    for (float z = -kHalfLen + gap * 0.5f; z + dash <= kHalfLen; z += dash + gap) b.quad({x, 0.02f, z + dash * 0.5f}, width, dash, c);
}

engine::MeshPtr roadMesh(Theme t) {
    const Palette p = palette(t);
    const float hw = surfaceHalf(t);
    MeshBuilder b(std::string("road/") + themeName(t));
    for (int i = 0; i < kSegments; ++i) {
        float z = -kHalfLen + kSeg * (static_cast<float>(i) + 0.5f);
        // Slight tone steps along the road so speed reads even on a plain surface.
        Color a = (i % 2) ? p.asphalt : p.asphalt * 0.96f;
        b.quad({0, 0, z}, hw * 2, kSeg, a);
    }
    std::vector<float> xs;
    laneLines(t, xs);
    for (float x : xs) {
        Color c = (t == Theme::Jungle || (t == Theme::Dry && x == 0)) ? p.centre : p.line;
        if (t == Theme::Jungle) {
            dashed(b, x - 0.12f, 0.14f, 7, 5, c);
            dashed(b, x + 0.12f, 0.14f, 7, 5, c);
        } else {
            dashed(b, x, 0.2f, 6, 6, c);
        }
    }
    // Solid edge lines.
    for (float s : {-1.0f, 1.0f}) stripZ(b, s * (hw - 0.35f), 0.02f, 0.2f, p.line);
    return b.build();
}

// ---- roadside, one builder per theme; `side` is +1 (x > 0) or -1 ----

struct Side {
    MeshBuilder& lit;
    MeshBuilder& glow;
    Hash& rng;
};

void ground(MeshBuilder& b, float fromX, float toX, Color c, float y = -0.02f) {
    for (float s : {-1.0f, 1.0f}) {
        float cx = s * (fromX + toX) * 0.5f;
        for (int i = 0; i < kSegments; ++i)
            b.quad({cx, y, -kHalfLen + kSeg * (static_cast<float>(i) + 0.5f)}, toX - fromX, kSeg, c);
    }
}

void tree(MeshBuilder& b, Vec3 at, float h, Color leaf, Hash& r) {
    b.cylinder(at + Vec3{0, h * 0.2f, 0}, h * 0.04f, h * 0.4f, 5, hex(0x6b4a2f));
    b.cone(at + Vec3{0, h * 0.55f, 0}, h * 0.28f, h * 0.12f, h * 0.4f, 6, leaf);
    b.cone(at + Vec3{0, h * 0.82f, 0}, h * 0.2f, 0, h * 0.3f, 6, leaf * r.range(1.0f, 1.15f));
}

void cityside(Side& s, Theme t) {
    const float hw = surfaceHalf(t);
    MeshBuilder& b = s.lit;
    // Kerb and pavement.
    for (float sd : {-1.0f, 1.0f}) {
        for (int i = 0; i < kSegments; ++i) {
            float z = -kHalfLen + kSeg * (static_cast<float>(i) + 0.5f);
            b.box({sd * (hw + 0.15f), 0.1f, z}, {0.3f, 0.2f, kSeg}, (i % 2) ? hex(0xd8d6d0) : hex(0xc9c6bf));
            b.quad({sd * (hw + 2.3f), 0.2f, z}, 4.0f, kSeg, hex(0xa9a69f));
        }
    }
    ground(b, hw + 4.3f, 220, hex(0x6f6d6a), 0.0f);
    static const Color kWalls[] = {hex(0xd9cbb3), hex(0xb8b2a8), hex(0x9aa6b3), hex(0xc98f6a), hex(0x8e8a84), hex(0xe3ddd0)};
    for (float sd : {-1.0f, 1.0f}) {
        float z = -kHalfLen + 2;
        while (z < kHalfLen - 8) {
            float depth = s.rng.range(10, 18), width = s.rng.range(12, 22), h = s.rng.range(10, 46);
            width = std::min(width, kHalfLen - 1 - z);
            float x = sd * (hw + 5 + depth * 0.5f);
            float zc = z + width * 0.5f;
            Color wall = kWalls[s.rng.pick(6)];
            b.box({x, h * 0.5f, zc}, {depth, h, width}, wall);
            b.box({x, h + 0.4f, zc}, {depth * 0.9f, 0.8f, width * 0.9f}, wall * 0.8f);  // parapet
            if (s.rng.unit() < 0.4f) b.box({x, h + 1.8f, zc}, {3, 2.2f, 3}, hex(0x8a8a8a));  // roof unit
            // Window bands on the road side and the side facing the camera; some lit.
            int floors = static_cast<int>(h / 3.4f);
            float faceX = x - sd * (depth * 0.5f + 0.02f);
            for (int f = 0; f < floors; ++f) {
                float y = 2.4f + 3.4f * static_cast<float>(f);
                if (y + 1 > h) break;
                bool lit = s.rng.unit() < 0.35f;
                MeshBuilder& m = lit ? s.glow : b;
                Color c = lit ? hex(0xffd98a) : hex(0x2d3b4f);
                m.quad({faceX, y, zc}, 1.6f, width * 0.86f, c, sd > 0 ? kFaceMinusX : kFacePlusX);
                m.quad({x, y, zc + width * 0.5f + 0.02f}, depth * 0.84f, 1.6f, c, kFacePlusZ);
            }
            z += width + s.rng.range(0.5f, 4);
        }
        // Street lamps and trees in pits along the pavement.
        for (float lz = -kHalfLen + 20; lz < kHalfLen; lz += 43) {
            float lx = sd * (hw + 0.8f);
            b.cylinder({lx, 4.2f, lz}, 0.12f, 8, 5, hex(0x4a4d52));
            b.box({lx - sd * 1.0f, 8.1f, lz}, {2.2f, 0.18f, 0.3f}, hex(0x4a4d52));
            s.glow.box({lx - sd * 1.9f, 7.95f, lz}, {0.6f, 0.14f, 0.4f}, hex(0xfff1c4));
            float tz = lz + 21.5f;
            b.box({sd * (hw + 2.6f), 0.22f, tz}, {1.6f, 0.06f, 1.6f}, hex(0x5a4630));
            tree(b, {sd * (hw + 2.6f), 0.2f, tz}, s.rng.range(6, 8), hex(0x4f8a3a), s.rng);
        }
    }
}

// Arching fronds, each a thin leaf seen from both sides.
void fern(MeshBuilder& b, Vec3 at, float size, float turn) {
    const Color leaf = hex(0x4fa04a), under = hex(0x3b8238);
    for (int k = 0; k < 5; ++k) {
        float a = (turn + static_cast<float>(k) * 72) * engine::kDeg2Rad;
        Vec3 dir{std::cos(a), 0, std::sin(a)}, side{-dir.z, 0, dir.x};
        Vec3 base = at + Vec3{0, 0.05f, 0};
        Vec3 tip = at + dir * (1.4f * size) + Vec3{0, 0.5f * size, 0};
        Vec3 mid = at + dir * (0.7f * size) + Vec3{0, 0.8f * size, 0};
        Vec3 l = mid + side * (0.28f * size), r = mid - side * (0.28f * size);
        b.triangle(base, l, tip, leaf).triangle(base, tip, r, leaf);
        b.triangle(base, tip, l, under).triangle(base, r, tip, under);
    }
}

void jungleside(Side& s, Theme t) {
    const float hw = surfaceHalf(t);
    MeshBuilder& b = s.lit;
    ground(b, hw, 14, hex(0x3c5a2c));
    ground(b, 14, 220, hex(0x24461f));
    static const Color kLeaf[] = {hex(0x2f7a34), hex(0x3b8c3a), hex(0x24682c), hex(0x4a9a40)};
    for (float sd : {-1.0f, 1.0f}) {
        // Tall trees with layered canopies, staggered in two rows.
        for (float z = -kHalfLen + 5; z < kHalfLen; z += 16) {
            for (int row = 0; row < 2; ++row) {
                if (row == 1 && s.rng.unit() < 0.35f) continue;
                float x = sd * (hw + 5 + static_cast<float>(row) * 9 + s.rng.range(0, 4));
                // Canopies stay inside the piece, so neighbouring pieces never overlap.
                float zz = std::clamp(z + static_cast<float>(row) * 8 + s.rng.range(-2, 2), -kHalfLen + 4.5f, kHalfLen - 4.5f);
                float h = s.rng.range(16, 26);
                Color leaf = kLeaf[s.rng.pick(4)];
                b.cylinder({x, h * 0.35f, zz}, 0.45f, h * 0.7f, 5, hex(0x5a4330));
                b.cone({x, h * 0.62f, zz}, 4.2f, 1.5f, 2.6f, 6, leaf * 0.85f);
                b.cone({x, h * 0.8f, zz}, 3.4f, 1.2f, 2.4f, 6, leaf);
                b.cone({x, h * 0.96f, zz}, 2.4f, 0, 2.6f, 6, leaf * 1.1f);
            }
        }
        // A dark wall of far canopy so the fog has something to hide.
        for (float z = -kHalfLen + 12; z < kHalfLen; z += 24)
            b.cone({sd * (hw + 32), 9, z}, 12, 4, 18, 6, hex(0x1e4a22));
        // Ferns and rocks at the verge.
        for (float z = -kHalfLen + 3; z < kHalfLen; z += 9) {
            float x = sd * (hw + 1.5f + s.rng.range(0, 2));
            if (s.rng.unit() < 0.75f) {
                fern(b, {x, 0, z}, s.rng.range(0.8f, 1.4f), s.rng.range(0, 72));
            } else {
                b.ball({x, 0.3f, z}, s.rng.range(0.6f, 1.1f), 5, hex(0x6a6a62));
            }
        }
    }
}

void pine(MeshBuilder& b, Vec3 at, float h, Hash& r) {
    Color g = hex(0x2e5d46) * r.range(0.9f, 1.1f);
    Color w = hex(0xf4f8fc);
    b.box(at + Vec3{0, h * 0.1f, 0}, {0.5f, h * 0.2f, 0.5f}, hex(0x5b4431));
    b.cone(at + Vec3{0, h * 0.35f, 0}, h * 0.26f, h * 0.1f, h * 0.32f, 6, g);
    b.cone(at + Vec3{0, h * 0.6f, 0}, h * 0.2f, h * 0.06f, h * 0.28f, 6, g);
    b.cone(at + Vec3{0, h * 0.86f, 0}, h * 0.13f, 0, h * 0.28f, 6, w);  // snow cap
}

void snowside(Side& s, Theme t) {
    const float hw = surfaceHalf(t);
    MeshBuilder& b = s.lit;
    ground(b, hw, 220, hex(0xf3f6fa));
    for (float sd : {-1.0f, 1.0f}) {
        // Snow banks at the road edge, with grey slush on the asphalt side.
        for (int i = 0; i < kSegments; ++i) {
            float z = -kHalfLen + kSeg * (static_cast<float>(i) + 0.5f);
            float h = s.rng.range(0.8f, 1.4f);
            b.taperedBox({sd * (hw + 1.2f), h * 0.5f, z}, {2.4f, h, kSeg + 0.5f}, 0.5f, 0.9f, hex(0xf7fafd));
            b.quad({sd * (hw - 0.1f), 0.015f, z}, 0.6f, kSeg, hex(0xcfd5dc));
        }
        for (float z = -kHalfLen + 5; z < kHalfLen; z += 11) {
            for (int row = 0; row < 2; ++row) {
                if (row == 1 && s.rng.unit() < 0.4f) continue;
                float x = sd * (hw + 6 + static_cast<float>(row) * 10 + s.rng.range(0, 4));
                pine(b, {x, 0, z + s.rng.range(-3, 3)}, s.rng.range(9, 15), s.rng);
            }
        }
        // A few cabins set back from the road.
        for (float z = -kHalfLen + 60 + s.rng.range(0, 40); z < kHalfLen - 20; z += 150) {
            float x = sd * (hw + 24);
            b.box({x, 2, z}, {7, 4, 9}, hex(0x8a5a3a));
            b.taperedBox({x, 5.2f, z}, {8, 2.4f, 10}, 0.05f, 1, hex(0xf5f8fb));
            s.glow.quad({x - sd * 3.52f, 2.2f, z}, 1.2f, 1.6f, hex(0xffd27a), sd > 0 ? kFaceMinusX : kFacePlusX);
            b.box({x + sd * 2, 6.5f, z + 3}, {0.8f, 2.4f, 0.8f}, hex(0x6a6a6a));
        }
    }
}

void dryside(Side& s, Theme t) {
    const float hw = surfaceHalf(t);
    MeshBuilder& b = s.lit;
    // Cracked, sun-bleached shoulders.
    ground(b, hw, hw + 3, hex(0xc9a574), -0.01f);
    ground(b, hw + 3, 260, hex(0xd0a064));
    static const Color kRock[] = {hex(0xb5533a), hex(0xc7743e), hex(0xa4472f), hex(0xd18b4f)};
    for (float sd : {-1.0f, 1.0f}) {
        for (float z = -kHalfLen + 4; z < kHalfLen; z += 7)
            b.quad({sd * (hw + s.rng.range(0.4f, 2.6f)), 0.0f, z}, 0.12f, s.rng.range(1, 3), hex(0x8c6a46),
                   Quat::euler(0, s.rng.range(-50, 50), 0));
        // Mesas: layered, flat-topped, far out.
        for (float z = -kHalfLen + s.rng.range(20, 60); z < kHalfLen - 30; z += s.rng.range(120, 170)) {
            float x = sd * s.rng.range(70, 130), w = s.rng.range(40, 70), h = s.rng.range(22, 40);
            Color c = kRock[s.rng.pick(4)];
            b.taperedBox({x, h * 0.3f, z}, {w, h * 0.6f, w * 0.8f}, 0.8f, 0.8f, c);
            b.taperedBox({x, h * 0.75f, z}, {w * 0.75f, h * 0.3f, w * 0.6f}, 0.85f, 0.85f, c * 0.92f);
            b.box({x, h * 0.91f, z}, {w * 0.62f, h * 0.02f, w * 0.5f}, c * 1.08f);
        }
        // Rocks, cacti and now and then a dead tree.
        for (float z = -kHalfLen + 6; z < kHalfLen; z += 16) {
            float x = sd * (hw + s.rng.range(4, 18));
            float kind = s.rng.unit();
            if (kind < 0.45f) {
                float h = s.rng.range(2.5f, 4.5f);
                Color g = hex(0x5d8a3a);
                b.cylinder({x, h * 0.5f, z}, 0.35f, h, 6, g);
                b.cylinder({x + 0.7f, h * 0.55f, z}, 0.22f, h * 0.35f, 5, g);
                b.box({x + 0.45f, h * 0.4f, z}, {0.6f, 0.3f, 0.3f}, g);
                b.cylinder({x - 0.6f, h * 0.7f, z}, 0.2f, h * 0.3f, 5, g);
                b.box({x - 0.4f, h * 0.58f, z}, {0.5f, 0.28f, 0.28f}, g);
            } else if (kind < 0.9f) {
                float r = s.rng.range(0.8f, 2.2f);
                b.ball({x, r * 0.5f, z}, r, 6, kRock[s.rng.pick(4)]);
            } else {
                Color wood = hex(0x7a6350);
                b.cylinder({x, 2, z}, 0.25f, 4, 5, wood);
                b.box({x + 0.8f, 3.6f, z}, {1.8f, 0.2f, 0.2f}, wood, Quat::euler(0, 0, 35));
                b.box({x - 0.6f, 3.2f, z}, {1.4f, 0.18f, 0.18f}, wood, Quat::euler(0, 0, -40));
            }
        }
    }
}

void bridgeside(Side& s, Theme t) {
    const float hw = surfaceHalf(t);
    MeshBuilder& b = s.lit;
    Color steel = hex(0xb5bcc4), dark = hex(0x6e7780), tower = hex(0xc2463a);
    // The deck slab and its girders.
    for (int i = 0; i < kSegments; ++i) {
        float z = -kHalfLen + kSeg * (static_cast<float>(i) + 0.5f);
        b.box({0, -0.65f, z}, {hw * 2 + 2.4f, 1.2f, kSeg}, hex(0x8d939a));  // top just under the asphalt
        for (float sd : {-1.0f, 1.0f}) {
            b.box({sd * (hw + 1.0f), 0.2f, z}, {0.5f, 0.4f, kSeg}, hex(0xd6d9dd));  // kerb
            b.box({sd * (hw + 1.1f), 1.1f, z}, {0.18f, 0.18f, kSeg}, steel);          // rail
            b.box({sd * (hw + 1.1f), 0.65f, z - kSeg * 0.5f + 0.1f}, {0.16f, 0.9f, 0.16f}, steel);  // post
            b.box({sd * (hw * 0.6f), -1.9f, z}, {0.6f, 1.4f, kSeg}, dark);            // girder
        }
    }
    // Water far below the deck (the piece sits at the road height, so go down to sea level).
    const float sea = -14;
    for (int i = 0; i < kSegments; ++i) {
        float z = -kHalfLen + kSeg * (static_cast<float>(i) + 0.5f);
        b.quad({0, sea, z}, 80, kSeg, hex(0x2f78b8));
        for (float sd : {-1.0f, 1.0f}) b.quad({sd * 170, sea, z}, 260, kSeg, hex(0x2a6aa6));
    }
    // Towers with stay cables, one pair per piece, and a pier under each.
    float tz = s.rng.range(-40, 40);
    float th = 38;
    for (float sd : {-1.0f, 1.0f}) {
        float x = sd * (hw + 2.2f);
        b.box({x, th * 0.5f - 2, tz}, {1.6f, th, 2.2f}, tower);
        b.box({x, (sea - 2) * 0.5f, tz}, {2.4f, -sea + 2, 3}, hex(0x8d939a));
        for (int k = 1; k <= 6; ++k) {
            for (float dz : {-1.0f, 1.0f}) {
                float reach = 14.0f * static_cast<float>(k);
                Vec3 top{x, th - 4 - static_cast<float>(k) * 0.8f, tz};
                Vec3 deck{x, 1.0f, tz + dz * reach};
                Vec3 mid = (top + deck) * 0.5f;
                Vec3 d = deck - top;
                float len = d.length();
                float pitch = std::atan2(-d.y, std::abs(d.z)) * engine::kRad2Deg;
                b.box(mid, {0.08f, 0.08f, len}, hex(0xe8e8e8), Quat::euler(dz > 0 ? pitch : -pitch, 0, 0));
            }
        }
    }
    for (float y : {th - 6.0f, th * 0.45f}) b.box({0, y, tz}, {hw * 2 + 5.6f, 1.2f, 1.6f}, tower);
}

// Roadside scenery without the level faces the driving camera can never see: a face that looks
// straight up from above the eye, or straight down from below it, turns its back on every place
// the camera goes. The rasteriser would drop them, but only after shading and setting up each.
engine::MeshPtr withoutUnseenFaces(const engine::Mesh& m) {
    constexpr float kLevel = 0.999f;   // |normal.y| of a level face
    constexpr float kMargin = 0.05f;   // metres of doubt either side of the eye
    auto out = std::make_shared<engine::Mesh>();
    out->name = m.name;
    std::vector<uint32_t> remap(m.positions.size(), UINT32_MAX);
    for (size_t k = 0; k + 2 < m.indices.size(); k += 3) {
        const uint32_t tri[3] = {m.indices[k], m.indices[k + 1], m.indices[k + 2]};
        if (tri[0] < m.normals.size()) {
            const float ny = m.normals[tri[0]].y;  // flat shading: the face's own normal
            float lo = 1e30f, hi = -1e30f;
            for (uint32_t i : tri) lo = std::min(lo, m.positions[i].y), hi = std::max(hi, m.positions[i].y);
            if ((ny > kLevel && lo > kDrivingEyeHeight + kMargin) || (ny < -kLevel && hi < kDrivingEyeHeight - kMargin)) continue;
        }
        for (uint32_t i : tri) {
            if (remap[i] == UINT32_MAX) {
                remap[i] = static_cast<uint32_t>(out->positions.size());
                out->positions.push_back(m.positions[i]);
                if (i < m.normals.size()) out->normals.push_back(m.normals[i]);
                if (i < m.colors.size()) out->colors.push_back(m.colors[i]);
                if (i < m.uvs.size()) out->uvs.push_back(m.uvs[i]);
            }
            out->indices.push_back(remap[i]);
        }
    }
    return out;
}

struct PieceMeshes {
    engine::MeshPtr road, side, glow;
};

// A theme's pieces are shared by every piece of a level while it is built and played, and go
// with the level: the cache only sees them, so twenty levels hold no more than the one in play.
struct SeenPieces {
    std::weak_ptr<engine::Mesh> road, side, glow;
    bool hasGlow = false;
};

std::map<std::pair<int, int>, SeenPieces>& cache() {
    static std::map<std::pair<int, int>, SeenPieces> c;
    return c;
}

PieceMeshes pieceMeshes(Theme t, int variant) {
    auto key = std::make_pair(static_cast<int>(t), variant);
    auto& c = cache();
    if (auto it = c.find(key); it != c.end()) {
        PieceMeshes p{it->second.road.lock(), it->second.side.lock(), it->second.glow.lock()};
        if (p.road && p.side && (p.glow || !it->second.hasGlow)) return p;
    }
    PieceMeshes p;
    p.road = roadMesh(t);
    MeshBuilder lit(std::string("roadside/") + themeName(t)), glow(std::string("roadglow/") + themeName(t));
    Hash rng(static_cast<uint32_t>(static_cast<int>(t) * 31 + variant * 7 + 1));
    Side s{lit, glow, rng};
    switch (t) {
        case Theme::City: cityside(s, t); break;
        case Theme::Jungle: jungleside(s, t); break;
        case Theme::Snow: snowside(s, t); break;
        case Theme::Dry: dryside(s, t); break;
        case Theme::Bridge: bridgeside(s, t); break;
    }
    p.side = withoutUnseenFaces(lit.mesh());
    if (!glow.mesh().indices.empty()) p.glow = withoutUnseenFaces(glow.mesh());
    c[key] = SeenPieces{p.road, p.side, p.glow, p.glow != nullptr};
    return p;
}

}  // namespace

engine::Entity* buildRoadPiece(Theme t, std::string name, engine::Entity* parent) {
    // Two looks per theme, chosen by name, so neighbouring pieces do not repeat exactly.
    uint32_t h = 2166136261u;
    for (char ch : name) h = (h ^ static_cast<uint8_t>(ch)) * 16777619u;
    int variant = static_cast<int>(h & 1u);
    const PieceMeshes m = pieceMeshes(t, variant);
    engine::Entity* root = detail::emptyEntity(std::move(name), parent);
    detail::meshEntity("road", root, m.road, shapes::litMaterial());
    detail::meshEntity("roadside", root, m.side, shapes::litMaterial());
    if (m.glow) detail::meshEntity("lights", root, m.glow, detail::glowMaterial());
    return root;
}

namespace detail {
void resetRoad() { cache().clear(); }
}  // namespace detail

}  // namespace content::art
