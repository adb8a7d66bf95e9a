/*
 * Builds the small scene objects of the game from primitive shapes in code: floating pickups, a
 * finish banner, an airplane, a car crash burst and falling snow or rain. The public builders fill
 * a MeshBuilder, hang the result on a fresh root entity and return that root for the caller to
 * place. The burst and the weather also put an animator on the root, and the builder must hand it
 * the transforms of the child pieces, which it then moves on each update. Airplane textures sit in
 * one cache until resetProps empties it. Two helpers at the end measure a finished entity tree.
 */
#include <map>

#include "content/art/art_util.h"
#include "engine/core/engine.h"
#include "engine/core/time.h"

namespace content::art {

namespace {
using detail::Hash;
using detail::hex;
using detail::MeshBuilder;
using engine::Quat;

// Turns the model so its own z axis points up (see buildCollectible).
const Quat kUpright = Quat::euler(-90, 0, 0);

// The root stays at ground level and the model hangs hover units above it, so callers position a
// pickup by the ground point below it.
engine::Entity* pickup(const char* name, const MeshBuilder& b, const engine::MaterialPtr& mat, float hover) {
    engine::Entity* root = detail::emptyEntity(name, nullptr);
    // The mesh is built y-up; the child's rotation puts its z up, so undo that in the mesh.
    MeshBuilder m(b.mesh().name);
    // Baking in the inverse here and setting kUpright on the child cancel out, so vertices show up
    // as they were modelled. Changing one without the other tips every pickup over by 90 degrees.
    m.append(b.mesh(), {}, kUpright.inverse());
    detail::meshEntity("model", root, m, mat, {0, hover, 0}, kUpright);
    return root;
}

// Shapes are modelled y-up around the origin, with one-sided detail on the -z face. A kind that
// matches no case gives an empty, unnamed mesh, so buildCollectible clamps first.
MeshBuilder collectibleMesh(int kind) {
    MeshBuilder b;
    switch (static_cast<Collectible>(kind)) {
        case Collectible::Apple:
            b = MeshBuilder("apple");
            b.ball({0, 0, 0}, 0.8f, 8, hex(0xd42a2a));
            b.cylinder({0, 0.85f, 0}, 0.06f, 0.4f, 4, hex(0x5a3a22));
            b.box({0.25f, 0.95f, 0}, {0.45f, 0.05f, 0.22f}, hex(0x3fa83a), Quat::euler(0, 0, 25));
            break;
        case Collectible::Cake: {
            b = MeshBuilder("cake");
            // A slice: a wedge in plan (wide at -z), sponge, cream, sponge, icing and a cherry.
            const Quat flat = Quat::euler(0, 0, 90);
            // The quarter turn about z makes the first size the thickness and the second the
            // width. The layers meet exactly: sponge from -0.47 to -0.13, cream to -0.03, sponge
            // to 0.31, icing to 0.39. Changing one thickness means moving every layer above it.
            b.wedge({0, -0.3f, 0}, {0.34f, 1.3f, 1.5f}, hex(0xe9c27f), flat);
            b.wedge({0, -0.08f, 0}, {0.1f, 1.32f, 1.52f}, hex(0xfaf3ea), flat);
            b.wedge({0, 0.14f, 0}, {0.34f, 1.3f, 1.5f}, hex(0xe9c27f), flat);
            b.wedge({0, 0.35f, 0}, {0.08f, 1.34f, 1.54f}, hex(0xf3a9c0), flat);
            b.ball({0, 0.52f, -0.5f}, 0.16f, 6, hex(0xc8102e));
            break;
        }
        case Collectible::Kiwi:
            b = MeshBuilder("kiwi");
            b.cylinder({0, 0, 0}, 0.75f, 0.4f, 10, hex(0x7a5a34), Quat::euler(90, 0, 0));
            // The body's front is at z = -0.2. Flesh, core and seeds each reach a little further
            // out, to -0.22, -0.235 and -0.245, so no two visible faces share a plane and flicker.
            b.cylinder({0, 0, -0.21f}, 0.68f, 0.02f, 10, hex(0x8cc63f), Quat::euler(90, 0, 0));
            b.cylinder({0, 0, -0.225f}, 0.22f, 0.02f, 8, hex(0xf0f2c8), Quat::euler(90, 0, 0));
            for (int i = 0; i < 8; ++i) {
                // Eight seeds 45 degrees apart, on a ring between the core's radius of 0.22 and
                // the flesh's 0.68.
                float a = static_cast<float>(i) * engine::kPi / 4;
                b.box({0.38f * std::cos(a), 0.38f * std::sin(a), -0.235f}, {0.06f, 0.06f, 0.02f}, hex(0x1a1a1a));
            }
            break;
        case Collectible::Pizza: {
            b = MeshBuilder("pizza");
            // A slice pointing +z with the crust along its wide end.
            b.wedge({0, 0, 0}, {0.16f, 1.5f, 1.7f}, hex(0xf2c14e), Quat::euler(0, 0, 90));
            b.box({0, 0.02f, -0.85f}, {1.55f, 0.26f, 0.28f}, hex(0xc98a3a));
            // The slice's top is at y = 0.08 and the toppings span 0.07 to 0.11, so they are sunk
            // in slightly rather than floating.
            for (Vec3 p : {Vec3{-0.3f, 0.09f, -0.35f}, Vec3{0.3f, 0.09f, -0.4f}, Vec3{0, 0.09f, 0.2f}})
                b.cylinder(p, 0.15f, 0.04f, 6, hex(0xb3242a));
            break;
        }
        case Collectible::Soda:
            b = MeshBuilder("soda");
            b.cylinder({0, 0, 0}, 0.42f, 1.3f, 10, hex(0xd01f2f));
            // The label is 0.01 wider than the can, just enough to cover it without the surfaces
            // coinciding.
            b.cylinder({0, 0, 0}, 0.43f, 0.3f, 10, hex(0xf4f4f4));
            b.cone({0, 0.72f, 0}, 0.42f, 0.34f, 0.14f, 10, hex(0xc9ccd1));
            break;
        case Collectible::Coin:
            b = MeshBuilder("coin");
            b.cylinder({0, 0, 0}, 0.8f, 0.16f, 14, hex(0xf0c02a), Quat::euler(90, 0, 0));
            // The inner disc and the bar are each 0.04 deeper than the part around them, so the
            // relief shows on both faces of the coin.
            b.cylinder({0, 0, 0}, 0.55f, 0.2f, 14, hex(0xffd95a), Quat::euler(90, 0, 0));
            b.box({0, 0, 0}, {0.16f, 0.6f, 0.24f}, hex(0xd9a21a));
            break;
    }
    return b;
}

// ---- animators ----

// Pieces fly out from the centre, fall and shrink; after `life` seconds they are hidden.
class Burst : public engine::Component {
public:
    // The sign of spin also tells the kind of piece: positive is fire, which falls, and anything
    // else is smoke, which rises and swells.
    struct Piece {
        // Not owned and not checked for null, so the piece must live as long as the Burst.
        // buildExplosion makes the pieces children of the same root.
        engine::Transform* t;
        Vec3 velocity;
        float spin;
        float size;
    };
    std::vector<Piece> pieces;
    // Used as a divisor, so it must stay above zero.
    float life = 1.2f;

    void update() override {
        t_ += engine::Time::deltaTime;
        // Fraction of life left: 1 at the start, 0.5 after 0.6 s of the default 1.2 s, then held
        // at 0. That zero scale is what hides the pieces; their entities remain.
        float k = std::clamp(1 - t_ / life, 0.0f, 1.0f);
        for (Piece& p : pieces) {
            p.velocity.y -= 9.8f * engine::Time::deltaTime * (p.spin > 0 ? 1.0f : -0.15f);  // smoke rises
            p.t->setLocalPosition(p.t->localPosition() + p.velocity * engine::Time::deltaTime);
            p.t->rotate({p.spin * engine::Time::deltaTime, 0, 0});
            // Fire shrinks in step with k. Smoke first swells to about 1.04 times its size, is
            // still at 0.875 when k is 0.5, and then drops to 0 along with the fire.
            float s = p.size * (p.spin > 0 ? k : (1 + (1 - k) * 1.5f) * k);
            p.t->setLocalScale({s, s, s});
        }
    }

private:
    float t_ = 0;
};

// Layers of streaks or flakes falling through a box round the entity, wrapping at the bottom.
class Fall : public engine::Component {
public:
    std::vector<engine::Transform*> layers;
    // Speed is in units per second and drift is how far the layers sway to either side. Height is
    // the distance fallen before wrapping and must not be zero, as fmod divides by it.
    float speed = 10, height = 20, drift = 0;

    void update() override {
        t_ += engine::Time::deltaTime;
        for (size_t i = 0; i < layers.size(); ++i) {
            // Spreads the layers evenly over the fall so they do not wrap together: four layers at
            // height 18 start 0, 4.5, 9 and 13.5 units apart from the first.
            float phase = static_cast<float>(i) / static_cast<float>(layers.size()) * height;
            float y = height - std::fmod(t_ * speed + phase, height);
            // Our own sine: the layers are in the state a replay is checked against.
            float x = drift * engine::dm::sin(t_ * 0.7f + static_cast<float>(i));
            // The position is worked out afresh from the elapsed time, so no error builds up.
            // Taking off half the height centres the fall on the entity, from 9 down to -9 for a
            // height of 18.
            layers[i]->setLocalPosition({x, y - height * 0.5f, 0});
        }
    }

private:
    float t_ = 0;
};

// Created on first use and shared by airplaneTexture and resetProps.
std::map<int, engine::TexturePtr>& textures() {
    static std::map<int, engine::TexturePtr> t;
    return t;
}

}  // namespace

engine::Entity* buildCollectible(int kind) {
    kind = std::clamp(kind, 0, kCollectibleCount - 1);
    // Indexed by the same number that collectibleMesh casts to Collectible, so the order must
    // follow that enum, with a name for every kind below kCollectibleCount.
    static constexpr const char* kNames[] = {"collectibles_apple", "collectibles_cake", "collectibles_kiwi",
                                             "collectibles_pizza", "collectibles_sodacan", "collectibles_coin"};
    return pickup(kNames[kind], collectibleMesh(kind), shapes::litMaterial(), 1.2f);
}

engine::Entity* buildTimePower() {
    MeshBuilder b("timepower");
    Color blue = hex(0x3fb6ff), light = hex(0xbfe9ff);
    b.cylinder({0, 0, 0}, 1.2f, 0.3f, 14, blue, Quat::euler(90, 0, 0));
    // The face disc ends at z = -0.18, which is where the hands begin, so they lie on it.
    b.cylinder({0, 0, -0.16f}, 0.95f, 0.04f, 14, light, Quat::euler(90, 0, 0));
    b.box({0, 1.35f, 0}, {0.35f, 0.3f, 0.3f}, blue);   // crown
    b.box({0, 1.55f, 0}, {0.7f, 0.14f, 0.3f}, blue);
    b.box({0.8f, 0.95f, 0}, {0.22f, 0.22f, 0.22f}, blue, Quat::euler(0, 0, -45));
    b.box({0, 0.35f, -0.2f}, {0.1f, 0.7f, 0.04f}, hex(0x0d3b66));                          // hands
    b.box({0.25f, 0.0f, -0.2f}, {0.5f, 0.1f, 0.04f}, hex(0x0d3b66), Quat::euler(0, 0, 0));
    // The body's radius is 1.2, so a hover of 1.6 leaves its rim 0.4 above the ground, the same
    // gap as the coin with radius 0.8 at 1.2.
    return pickup("collectibles_timepower", b, detail::glowMaterial(), 1.6f);
}

engine::Entity* buildFinishLine(float roadHalfWidth) {
    float half = std::max(roadHalfWidth, 1.0f) + 2.4f;  // posts stand beyond the asphalt
    MeshBuilder b("finishline");
    Color post = hex(0xe8e8e8), dark = hex(0x111111), white = hex(0xf7f7f7);
    for (float sd : {-1.0f, 1.0f}) b.cylinder({sd * half, 3.5f, 0}, 0.22f, 7, 6, post);
    // Banner: two rows of squares facing the camera (+z).
    const int cols = std::max(8, static_cast<int>(half * 2 / 0.9f));
    // Dividing the full width by a whole number of columns makes the squares end exactly at the
    // posts. A road half-width of 7.6 gives half = 10, so 22 columns of about 0.91.
    const float cw = half * 2 / static_cast<float>(cols), ch = 0.6f;
    const Quat face = Quat::euler(90, 0, 0);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < cols; ++c) {
            Color col = ((r + c) % 2) ? dark : white;
            Vec3 at{-half + cw * (static_cast<float>(c) + 0.5f), 6.2f + ch * (static_cast<float>(r) - 0.5f), 0.06f};
            b.quad(at, cw, ch, col, face);
            // A quad shows from one side only, so a second one with the same colour faces -z.
            b.quad({at.x, at.y, -0.06f}, cw, ch, col, Quat::euler(-90, 0, 0));
        }
    // Chequered strip on the road, just above the surface.
    const int sc = std::max(6, static_cast<int>((half - 1) * 2 / 0.8f));
    const float sw = (half - 1) * 2 / static_cast<float>(sc);
    // Three rows of true squares centred on z = 0, ending one unit inside each post. At y = 0.03
    // they lie above the lane lines, which road.cpp draws at 0.02.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < sc; ++c)
            b.quad({-(half - 1) + sw * (static_cast<float>(c) + 0.5f), 0.03f, (static_cast<float>(r) - 1) * sw}, sw, sw,
                   ((r + c) % 2) ? dark : white);
    engine::Entity* root = detail::emptyEntity("finishline", nullptr);
    detail::meshEntity("banner", root, b, shapes::litMaterial());
    return root;
}

engine::Entity* buildAirplane() {
    MeshBuilder b("airplane");
    Color w = Color::white();  // the livery texture colours it
    // The nose points to +z. Nose and tail cone overlap the 7-unit body by 0.1 and 0.2, which
    // leaves no gap at the joins.
    b.taperedBox({0, 0, 0}, {1.3f, 1.3f, 7}, 0.8f, 0.9f, w);
    b.taperedBox({0, 0, 4}, {1.0f, 1.0f, 1.2f}, 0.6f, 0.6f, w);     // nose
    b.taperedBox({0, 0.1f, -4.3f}, {0.9f, 0.9f, 2}, 0.3f, 0.5f, w);  // tail cone
    b.box({0, 0.55f, 0.6f}, {11, 0.16f, 1.9f}, w);                   // wing
    b.box({0, 0.15f, -4.9f}, {3.8f, 0.12f, 1.0f}, w);                // tailplane
    b.box({0, 0.95f, -4.9f}, {0.12f, 1.6f, 1.1f}, w);                // fin
    b.box({0, 0.8f, 2.2f}, {0.9f, 0.45f, 1.3f}, hex(0x233044));      // canopy
    for (float sx : {-0.9f, 0.9f}) b.cylinder({sx, -0.95f, 1.8f}, 0.3f, 0.22f, 6, hex(0x222222), Quat::euler(0, 0, 90));
    // Planar UVs: u across the span, v along the length, so a livery reads as stripes.
    engine::MeshPtr m = b.build();
    // The wing's span of 11 maps x from -5.5 to 5.5 onto u from 0 to 1, and z is mapped the same
    // way, so the nose at 4.6 gets v of about 0.92. Changing the span means changing these
    // divisors.
    for (size_t i = 0; i < m->positions.size(); ++i) {
        const Vec3& p = m->positions[i];
        m->uvs[i] = {std::clamp(p.x / 11 + 0.5f, 0.0f, 1.0f), std::clamp((p.z + 5.5f) / 11, 0.0f, 1.0f)};
    }
    engine::Entity* root = detail::emptyEntity("airplane", nullptr);
    // Cloned so that the name and livery set below stay off the material the other props use.
    auto mat = shapes::litMaterial()->clone();
    mat->name = "art/airplane";
    mat->texture = airplaneTexture(0);
    root->addComponent<engine::MeshRenderer>(m, mat);
    MeshBuilder p("propeller");
    p.box({0, 0, 0}, {0.2f, 2.6f, 0.08f}, hex(0x2a2a2a));
    p.box({0, 0, 0}, {2.6f, 0.2f, 0.08f}, hex(0x2a2a2a));
    p.cone({0, 0, 0.1f}, 0.25f, 0, 0.4f, 6, hex(0xd0d0d0), Quat::euler(90, 0, 0));
    // A separate child with its origin at the hub, so it can turn about its own z axis without the
    // body. At 4.65 the blades just clear the nose, which ends at 4.6.
    detail::meshEntity("propeller", root, p, shapes::litMaterial(), {0, 0, 4.65f});
    return root;
}

// Returns the same texture object for repeated calls with one livery, so changing its pixels
// changes every airplane that uses it. Out-of-range numbers are clamped, and both colour tables
// need an entry for each livery.
engine::TexturePtr airplaneTexture(int livery) {
    livery = std::clamp(livery, 0, kAirplaneLiveries - 1);
    auto& cache = textures();
    if (auto it = cache.find(livery); it != cache.end()) return it->second;
    static const uint32_t kBase[] = {0xf2f2f2, 0xe53935, 0xffc107};
    static const uint32_t kStripe[] = {0x1e63c6, 0xfafafa, 0x263238};
    auto tex = std::make_shared<engine::Texture>();
    tex->name = "airplaneTex/airplane_" + std::to_string(livery);
    tex->width = tex->height = 64;
    tex->pixels.resize(64 * 64 * 4);
    Color base = hex(kBase[livery]), stripe = hex(kStripe[livery]);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // v (y) runs tail to nose; u (x) across the span.
            bool band = (y > 40 && y < 46) || (y > 10 && y < 14);                // fuselage bands
            bool tips = x < 6 || x > 57;                                         // wing tips
            // Widens towards the nose by integer division: nothing at y = 21, 9 pixels at y = 30
            // and 17 at y = 39.
            bool chevron = livery == 2 && std::abs(x - 32) < (y - 20) / 2 && y > 20 && y < 40;
            Color c = (band || tips || chevron) ? stripe : base;
            uint8_t* px = &tex->pixels[static_cast<size_t>((y * 64 + x) * 4)];
            px[0] = static_cast<uint8_t>(c.r * 255);
            px[1] = static_cast<uint8_t>(c.g * 255);
            px[2] = static_cast<uint8_t>(c.b * 255);
            px[3] = 255;
        }
    cache[livery] = tex;
    return tex;
}

engine::Entity* buildExplosion(int variant) {
    variant = std::clamp(variant, 0, kExplosionVariants - 1);
    // Seeded by the variant alone, so a variant looks the same each time. Adding or reordering
    // draws changes every piece after that point.
    Hash rng(static_cast<uint32_t>(variant + 11));
    engine::Entity* root = detail::emptyEntity("carcollision" + std::to_string(variant), nullptr);
    auto* burst = root->addComponent<Burst>();
    static const Color kFire[] = {hex(0xff7a1a), hex(0xffb31a), hex(0xffe14a), hex(0xff4d1a)};
    // Variant 0 has 10 fire pieces and 5 of smoke; each step up adds two and one. Fire comes first
    // in the loop.
    int fire = 10 + variant * 2, smoke = 5 + variant;
    for (int i = 0; i < fire + smoke; ++i) {
        bool isSmoke = i >= fire;
        MeshBuilder b("burst");
        if (isSmoke)
            b.ball({}, 0.9f, 5, hex(0x6f6f6f).withAlpha(0.75f));
        else
            b.box({}, {0.6f, 0.6f, 0.6f}, kFire[rng.pick(4)]);
        auto* e = detail::meshEntity("piece", root, b, isSmoke ? detail::particleMaterial() : detail::glowMaterial());
        // The upward part starts at 0.2, so pieces never set off downwards and the vector is never
        // zero when normalized. Brace lists evaluate left to right, which fixes the order of the
        // draws.
        Vec3 dir = Vec3{rng.range(-1, 1), rng.range(0.2f, 1), rng.range(-1, 1)}.normalized();
        float speed = isSmoke ? rng.range(1, 3) : rng.range(6, 12);
        // The spin of -1 marks smoke for Burst; the range for fire must stay positive or those
        // pieces would rise too.
        burst->pieces.push_back({&e->transform(), dir * speed, isSmoke ? -1.0f : rng.range(200, 600), rng.range(0.7f, 1.4f)});
    }
    return root;
}

// Only Snow and Jungle have weather; other themes give nullptr, which the caller must expect.
engine::Entity* buildWeather(Theme t) {
    bool snow = t == Theme::Snow;
    if (!snow && t != Theme::Jungle) return nullptr;
    engine::Entity* root = detail::emptyEntity(snow ? "Snow" : "Rain", nullptr);
    auto* fall = root->addComponent<Fall>();
    fall->speed = snow ? 3.0f : 28.0f;
    // Matches the -9 to 9 spread of the particles below, so each layer is as tall as the distance
    // it falls before wrapping.
    fall->height = 18;
    fall->drift = snow ? 1.2f : 0;
    Hash rng(snow ? 5u : 9u);
    const int layers = 4, perLayer = snow ? 90 : 70;
    // All layers draw from one generator, so each gets its own scatter. A layer is a single mesh
    // that moves as a whole, which leaves four transforms to update instead of hundreds.
    for (int l = 0; l < layers; ++l) {
        MeshBuilder b(snow ? "snowflakes" : "raindrops");
        for (int i = 0; i < perLayer; ++i) {
            Vec3 p{rng.range(-14, 14), rng.range(-9, 9), rng.range(-40, 8)};
            if (snow)
                b.quad(p, 0.14f, 0.14f, hex(0xffffff).withAlpha(0.9f), Quat::euler(90, rng.range(0, 90), 0));
            else
                b.quad(p, 0.05f, 0.9f, hex(0xc8d6e0).withAlpha(0.55f), Quat::euler(90, 0, 0));  // upright, facing +z
        }
        auto* e = detail::meshEntity(snow ? "flakes" : "streaks", root, b, detail::particleMaterial());
        fall->layers.push_back(&e->transform());
    }
    return root;
}

// Finds the box round all vertices in the root's own space, so where the root stands or how it is
// turned has no effect. With a null root or no vertices it returns false and leaves mn and mx as
// they were.
bool treeBounds(engine::Entity* root, Vec3& mn, Vec3& mx) {
    if (!root) return false;
    std::vector<engine::MeshRenderer*> rs;
    root->getComponentsInChildren(rs);
    engine::Mat4 toRoot = root->transform().worldToLocalMatrix();
    bool any = false;
    for (auto* r : rs) {
        if (!r->mesh) continue;
        // Goes from mesh space to world and back into the root's space, which takes in every
        // transform between the two.
        engine::Mat4 m = toRoot * r->entity().transform().localToWorldMatrix();
        for (const Vec3& p : r->mesh->positions) {
            Vec3 q = m.transformPoint(p);
            // The first vertex starts the box, so whatever the caller had in mn and mx does not
            // count.
            if (!any) mn = mx = q;
            mn = {std::min(mn.x, q.x), std::min(mn.y, q.y), std::min(mn.z, q.z)};
            mx = {std::max(mx.x, q.x), std::max(mx.y, q.y), std::max(mx.z, q.z)};
            any = true;
        }
    }
    return any;
}

// Counts enabled renderers that have a mesh. A mesh shared by several renderers counts once for
// each, and a null root gives 0.
size_t treeTriangles(engine::Entity* root) {
    if (!root) return 0;
    std::vector<engine::MeshRenderer*> rs;
    root->getComponentsInChildren(rs, false);
    size_t n = 0;
    for (auto* r : rs)
        if (r->mesh && r->enabled()) n += r->mesh->triangleCount();
    return n;
}

namespace detail {
// Drops only the cache's own references: a texture still held by a material lives on, and the next
// airplaneTexture call makes a new one.
void resetProps() { textures().clear(); }
}  // namespace detail

}  // namespace content::art
