#include <map>
#include <memory>

#include "content/art/art_util.h"
#include "engine/core/engine.h"

namespace content::art {

namespace {
using detail::hex;
using detail::MeshBuilder;
using engine::Quat;

// The shape of one car, in metres; the car faces -z.
struct CarShape {
    float length, width;
    float clearance;       // underside above the road
    float sillH, shoulderH; // lower body and the shoulder on top of it
    float endTaper;        // shoulder top length as a share of the bottom (sloped ends)
    float cabinLen, cabinH, cabinZ;  // cabinZ: centre offset, negative toward the front
    float cabinTopX, cabinTopZ;      // taper of the glasshouse
    float wheelR, wheelW, wheelBase; // wheelBase as a share of the length
    Color body, accent;
    bool spoiler = false, scoop = false, stripes = false, open = false, wing = false;
    bool sideStripe = false, roofSign = false, bandWindows = false, sleek = false;
};

constexpr Color kGlass = {0.10f, 0.13f, 0.19f, 1};
constexpr Color kTyre = {0.09f, 0.09f, 0.10f, 1};
constexpr Color kHub = {0.72f, 0.74f, 0.78f, 1};
constexpr Color kTrim = {0.16f, 0.16f, 0.18f, 1};
constexpr Color kHead = {1.0f, 0.97f, 0.82f, 1};
constexpr Color kTail = {0.95f, 0.08f, 0.08f, 1};

CarShape playerShape(int i) {
    switch (i) {
        case 0:  // compact hatchback: short, tall, glasshouse to the tail
            return {3.8f, 1.72f, 0.22f, 0.42f, 0.30f, 0.80f, 1.8f, 0.62f, 0.55f, 0.86f, 0.80f, 0.32f, 0.22f, 0.66f,
                    hex(0x4fa3e0), hex(0xf2f2f2)};
        case 1:  // city sedan: three boxes
            return {4.4f, 1.80f, 0.22f, 0.42f, 0.28f, 0.86f, 2.0f, 0.56f, 0.1f, 0.86f, 0.66f, 0.33f, 0.22f, 0.62f,
                    hex(0xb8242c), hex(0xd9d9d9)};
        case 2: {  // estate: long roof with rails
            CarShape s{4.7f, 1.82f, 0.22f, 0.44f, 0.28f, 0.90f, 2.8f, 0.58f, 0.55f, 0.86f, 0.86f, 0.33f, 0.22f, 0.64f,
                       hex(0x2f8a57), hex(0x303030)};
            s.sideStripe = true;
            return s;
        }
        case 3: {  // coupe: lower, short glasshouse set back
            CarShape s{4.5f, 1.82f, 0.18f, 0.38f, 0.26f, 0.84f, 1.7f, 0.46f, 0.25f, 0.80f, 0.60f, 0.34f, 0.24f, 0.62f,
                       hex(0xf08a24), hex(0x222222)};
            s.sideStripe = true;
            return s;
        }
        case 4: {  // hot hatch: hatch, squat, spoiler, stripes
            CarShape s{4.0f, 1.80f, 0.16f, 0.40f, 0.28f, 0.82f, 1.8f, 0.54f, 0.55f, 0.84f, 0.74f, 0.34f, 0.26f, 0.66f,
                       hex(0xf4f4f4), hex(0xd7262e)};
            s.spoiler = s.stripes = true;
            return s;
        }
        case 5: {  // muscle car: long hood, scoop, twin stripes
            CarShape s{4.8f, 1.95f, 0.18f, 0.44f, 0.26f, 0.88f, 1.9f, 0.44f, 0.40f, 0.84f, 0.64f, 0.36f, 0.28f, 0.62f,
                       hex(0x1c3f94), hex(0xf5f5f5)};
            s.scoop = s.stripes = true;
            return s;
        }
        case 6: {  // sports car: low, set-back cabin, spoiler
            CarShape s{4.5f, 1.90f, 0.14f, 0.34f, 0.22f, 0.78f, 1.6f, 0.40f, 0.30f, 0.76f, 0.56f, 0.35f, 0.28f, 0.62f,
                       hex(0xf7c919), hex(0x151515)};
            s.spoiler = s.sideStripe = s.sleek = true;
            return s;
        }
        case 7: {  // roadster: open top, low screen
            CarShape s{4.2f, 1.80f, 0.14f, 0.36f, 0.22f, 0.80f, 1.2f, 0.30f, 0.25f, 0.90f, 0.50f, 0.34f, 0.26f, 0.62f,
                       hex(0xd8202a), hex(0xd9b98a)};
            s.open = true;
            return s;
        }
        case 8: {  // grand tourer: long hood, fastback
            CarShape s{4.9f, 1.94f, 0.15f, 0.36f, 0.24f, 0.84f, 2.0f, 0.44f, 0.50f, 0.78f, 0.46f, 0.36f, 0.28f, 0.64f,
                       hex(0x1e5e4a), hex(0xc8ccd2)};
            s.sideStripe = s.sleek = true;
            return s;
        }
        default: {  // supercar: very low and wide, cabin forward, big wing
            CarShape s{4.7f, 2.02f, 0.12f, 0.30f, 0.22f, 0.70f, 1.7f, 0.36f, -0.10f, 0.70f, 0.44f, 0.36f, 0.32f, 0.60f,
                       hex(0x9bd41f), hex(0x141414)};
            s.wing = s.stripes = s.sleek = true;
            return s;
        }
    }
}

constexpr Color kTrafficColours[kTrafficColourCount] = {
    hex(0xc9372c), hex(0x2c5fb0), hex(0xe6e6e6), hex(0x3a3a3f), hex(0x5f9e4a), hex(0x8c5fb5),
};

CarShape trafficShape(int model, int colour) {
    Color body = kTrafficColours[((colour % kTrafficColourCount) + kTrafficColourCount) % kTrafficColourCount];
    switch (model) {
        case 0:  // family car
            return {4.5f, 1.82f, 0.22f, 0.44f, 0.28f, 0.86f, 2.1f, 0.60f, 0.15f, 0.86f, 0.70f, 0.33f, 0.22f, 0.62f,
                    body, hex(0xcfcfcf)};
        case 1: {  // taxi: always yellow, with a roof sign
            CarShape s{4.6f, 1.84f, 0.22f, 0.44f, 0.28f, 0.86f, 2.1f, 0.60f, 0.15f, 0.86f, 0.70f, 0.33f, 0.22f, 0.62f,
                       hex(0xf6c417), hex(0x1a1a1a)};
            s.roofSign = s.sideStripe = true;
            return s;
        }
        case 2: {  // van: one tall box with a window band
            CarShape s{5.0f, 2.0f, 0.26f, 0.90f, 0.0f, 1.0f, 4.7f, 0.65f, 0.05f, 1.0f, 0.97f, 0.36f, 0.26f, 0.64f,
                       body, hex(0x2a2a2a)};
            s.bandWindows = true;
            return s;
        }
        default: {  // bus
            CarShape s{10.0f, 2.5f, 0.32f, 1.10f, 0.0f, 1.0f, 9.9f, 1.75f, 0.0f, 1.0f, 1.0f, 0.52f, 0.34f, 0.70f,
                       body, hex(0xf2f2f2)};
            s.bandWindows = s.sideStripe = true;
            return s;
        }
    }
}

struct CarMeshes {
    engine::MeshPtr body, lights, wheel;
    CarShape shape;
};

engine::MeshPtr wheelMesh(const CarShape& s) {
    MeshBuilder b("wheel");
    Quat axle = Quat::euler(0, 0, 90);  // cylinder y axis onto x
    b.cylinder({}, s.wheelR, s.wheelW, 10, kTyre, axle);
    // Hubs on both faces, so one mesh serves either side of the car.
    float hubW = 0.04f;
    b.cylinder({s.wheelW * 0.5f + hubW * 0.5f, 0, 0}, s.wheelR * 0.55f, hubW, 6, kHub, axle);
    b.cylinder({-s.wheelW * 0.5f - hubW * 0.5f, 0, 0}, s.wheelR * 0.55f, hubW, 6, kHub, axle);
    return b.build();
}

CarMeshes makeMeshes(const CarShape& s, const std::string& name) {
    MeshBuilder b(name + "/body");
    const float L = s.length, W = s.width, hl = L * 0.5f;
    const float y0 = s.clearance;
    const float ySill = y0 + s.sillH;
    const float yShoulder = ySill + s.shoulderH;
    // Lower body, with dark bumpers at both ends.
    b.box({0, y0 + s.sillH * 0.5f, 0}, {W, s.sillH, L - 0.24f}, s.body);
    b.box({0, y0 + 0.12f, -hl + 0.12f}, {W * 0.96f, 0.24f, 0.24f}, kTrim);
    b.box({0, y0 + 0.12f, hl - 0.12f}, {W * 0.96f, 0.24f, 0.24f}, kTrim);
    b.box({0, y0 + s.sillH * 0.5f + 0.12f, -hl + 0.12f}, {W * 0.98f, s.sillH - 0.24f, 0.24f}, s.body);
    b.box({0, y0 + s.sillH * 0.5f + 0.12f, hl - 0.12f}, {W * 0.98f, s.sillH - 0.24f, 0.24f}, s.body);
    if (s.shoulderH > 0)
        b.taperedBox({0, ySill + s.shoulderH * 0.5f, 0}, {W * 0.98f, s.shoulderH, L * 0.97f}, 0.94f, s.endTaper, s.body);

    const float cw = W * 0.88f;
    if (s.bandWindows) {
        // Van and bus: the glasshouse is the upper body, windows as a dark band all round.
        float bandH = s.cabinH * 0.55f;
        float yb = yShoulder + bandH * 0.5f;
        b.box({0, yb, 0}, {W * 1.01f, bandH, L - 0.16f}, kGlass);
        b.box({0, yShoulder + bandH + (s.cabinH - bandH) * 0.5f, 0}, {W, s.cabinH - bandH, L}, s.body);
        // Pillars between the side windows.
        int pillars = static_cast<int>(L / 1.6f);
        for (int i = 1; i < pillars; ++i) {
            float z = -hl + L * static_cast<float>(i) / static_cast<float>(pillars);
            b.box({0, yb, z}, {W * 1.03f, bandH, 0.14f}, s.body);
        }
    } else if (s.open) {
        // Roadster: a raked screen, two seats and a rear deck.
        float zs = s.cabinZ - s.cabinLen * 0.5f;
        b.box({0, yShoulder + 0.16f, zs}, {cw * 0.95f, 0.32f, 0.05f}, kGlass, Quat::euler(-30, 0, 0));
        b.box({0, yShoulder + 0.02f, s.cabinZ + 0.05f}, {cw, 0.06f, s.cabinLen * 0.9f}, kTrim);
        for (float sx : {-0.38f, 0.38f})
            b.box({sx, yShoulder + 0.25f, s.cabinZ + s.cabinLen * 0.3f}, {0.5f, 0.5f, 0.14f}, s.accent);
    } else {
        float yc = yShoulder + s.cabinH * 0.5f;
        b.taperedBox({0, yc, s.cabinZ}, {cw, s.cabinH, s.cabinLen}, s.cabinTopX, s.cabinTopZ, kGlass);
        // The roof in body colour, a touch inside the glass top so the window edge shows.
        b.box({0, yShoulder + s.cabinH + 0.03f, s.cabinZ},
              {cw * s.cabinTopX * 0.94f, 0.06f, s.cabinLen * s.cabinTopZ * 0.9f}, s.body);
    }
    const float yTop = yShoulder + (s.open ? 0 : s.cabinH);
    if (s.roofSign) b.box({0, yTop + 0.18f, s.cabinZ}, {0.7f, 0.24f, 0.28f}, hex(0xfff6c0));
    if (s.stripes) {
        // Twin stripes over hood and roof.
        float hoodLen = (s.cabinZ - s.cabinLen * 0.5f) + hl;
        for (float sx : {-0.22f, 0.22f}) {
            b.quad({sx, yShoulder + 0.005f, -hl + hoodLen * 0.5f}, 0.18f, hoodLen * 0.9f, s.accent);
            if (!s.open) b.quad({sx, yTop + 0.065f, s.cabinZ}, 0.18f, s.cabinLen * s.cabinTopZ * 0.85f, s.accent);
        }
    }
    if (s.sideStripe) {
        float ys = ySill + (s.bandWindows ? -s.sillH * 0.35f : -0.05f);
        b.box({0, ys, 0}, {W + 0.02f, 0.09f, L * 0.8f}, s.accent);
    }
    if (s.sleek && !s.open) {
        // The hood rises from a low nose to the screen.
        float hoodEnd = s.cabinZ - s.cabinLen * 0.5f;
        float hoodLen = hoodEnd + hl - 0.1f;
        b.wedge({0, yShoulder + 0.06f, hoodEnd - hoodLen * 0.5f}, {W * 0.86f, 0.12f, hoodLen}, s.body, Quat::euler(0, 180, 0));
    }
    if (s.scoop) b.taperedBox({0, yShoulder + 0.07f, -hl + L * 0.22f}, {0.6f, 0.14f, 0.9f}, 0.8f, 0.7f, s.accent);
    if (s.spoiler) b.box({0, yTop + 0.02f, s.cabinZ + s.cabinLen * 0.5f + 0.02f}, {cw * 0.8f, 0.05f, 0.25f}, s.accent);
    if (s.wing) {
        float zw = hl - 0.3f;
        b.box({0, yShoulder + 0.42f, zw}, {W * 0.92f, 0.05f, 0.4f}, s.accent);
        for (float sx : {-0.55f, 0.55f}) b.box({sx, yShoulder + 0.2f, zw}, {0.06f, 0.4f, 0.2f}, s.accent);
    }
    // Mirrors, dark.
    if (!s.bandWindows)
        for (float sx : {-1.0f, 1.0f})
            b.box({sx * (W * 0.5f + 0.08f), yShoulder + 0.08f, s.cabinZ - s.cabinLen * 0.4f}, {0.14f, 0.1f, 0.12f}, kTrim);

    // Lamps glow, so they live in their own mesh with an unlit material.
    MeshBuilder l(name + "/lights");
    float ly = y0 + s.sillH * 0.7f;
    float lh = std::min(0.16f, s.sillH * 0.4f);
    for (float sx : {-1.0f, 1.0f}) {
        l.box({sx * W * 0.32f, ly, -hl - 0.01f}, {W * 0.22f, lh, 0.04f}, kHead);
        l.box({sx * W * 0.36f, ly, hl + 0.01f}, {W * 0.18f, lh, 0.04f}, kTail);
    }
    return {b.build(), l.build(), wheelMesh(s), s};
}

std::map<int, CarMeshes>& cache() {
    static std::map<int, CarMeshes> c;
    return c;
}

const CarMeshes& meshesFor(int key, const CarShape& s, const std::string& name) {
    auto& c = cache();
    auto it = c.find(key);
    if (it == c.end()) it = c.emplace(key, makeMeshes(s, name)).first;
    return it->second;
}

engine::Entity* assemble(std::string name, const CarMeshes& m) {
    const CarShape& s = m.shape;
    engine::Entity* root = detail::emptyEntity(std::move(name), nullptr);
    detail::meshEntity("body", root, m.body, shapes::litMaterial());
    detail::meshEntity("lights", root, m.lights, detail::glowMaterial());
    float wx = s.width * 0.5f - s.wheelW * 0.5f + 0.04f;
    float wz = s.length * s.wheelBase * 0.5f;
    struct W {
        const char* n;
        float x, z;
    } wheels[4] = {{"wheel_fl", 1, -1}, {"wheel_fr", -1, -1}, {"wheel_rl", 1, 1}, {"wheel_rr", -1, 1}};
    // +x is the driver's left when facing -z.
    for (auto& w : wheels) detail::meshEntity(w.n, root, m.wheel, shapes::litMaterial(), {w.x * wx, s.wheelR, w.z * wz});
    return root;
}

}  // namespace

engine::Entity* buildPlayerCar(int index) {
    index = std::clamp(index, 0, kPlayerCarCount - 1);
    std::string name = std::string("playercar0") + static_cast<char>('0' + index);
    return assemble(name, meshesFor(index, playerShape(index), name));
}

engine::Entity* buildTrafficCar(int model, int colour) {
    model = std::clamp(model, 0, kTrafficModelCount - 1);
    int c = ((colour % kTrafficColourCount) + kTrafficColourCount) % kTrafficColourCount;
    if (model == 1) c = 0;  // the taxi is always yellow
    static constexpr const char* kNames[] = {"car", "taxi", "van", "bus"};
    std::string name = std::string("traffic_") + kNames[model];
    return assemble(name, meshesFor(100 + model * 10 + c, trafficShape(model, c), name));
}

namespace detail {
void resetCars() { cache().clear(); }
}  // namespace detail

}  // namespace content::art
