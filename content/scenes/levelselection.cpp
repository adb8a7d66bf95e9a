// The "levelselection" scene: sixteen level cards, each a dusk board with the level's number, a
// little painted view of its theme (city towers, jungle in rain, snowy pines, red mesas, a
// bridge over water) and its three info texts; the padlock; the navigation buttons; the
// banked points; and the screen component on the camera.
#include <cstdint>
#include <string>

#include "content/scenes/driving_ui.h"
#include "content/scenes/menu_common.h"
#include "content/scenes/scenes.h"
#include "content/scenes/selection_common.h"
#include "engine/core/engine.h"
#include "engine/core/present_rate.h"
#include "engine/render/renderer.h"
#include "game/data/CommonFunctions.h"
#include "game/screens/levelselection.h"
#include "toolkit/input/ObserverCollider.h"

namespace content::scenes {
namespace {

using engine::Color;
using engine::Engine;
using engine::Entity;
using engine::Quat;
using engine::Vec3;
namespace sel = selection;

// A card at scale 1; the screen shows it at 0.3 (9 x 6.6 world units).
constexpr float kCardW = 30, kCardH = 22;
// In card space the picture spans x -13 to 13 and y -2.7 to 6.9. The card itself ends at y -11,
// which leaves the strip below the picture for the three info texts.
constexpr float kPicW = 26, kPicH = 9.6f, kPicY = 2.1f;  // the painted view
// Cards are built at this scale, so a 30-wide card measures 0.03 world units until something
// enlarges it.
constexpr float kRestScale = 0.001f;

// Deterministic variety, the same on every build.
struct Rng {
    uint32_t s;
    float unit() {
        // A linear congruential step. The unsigned product wraps modulo 2^32, which is well
        // defined, so a seed gives the same sequence on any platform.
        s = s * 1664525u + 1013904223u;
        // The top 24 bits over 2^24 fit a float exactly, so the result reaches 0 but stays below
        // 1. The dropped low bits are the least random ones of such a generator.
        return static_cast<float>(s >> 8) / 16777216.0f;
    }
    // Takes one draw per call. Adding or removing a call shifts every later value from the same
    // Rng, and so changes the rest of that picture.
    float range(float a, float b) { return a + (b - a) * unit(); }
};

// Everything is drawn facing the camera; smaller z is nearer.
void rect(shapes::MeshBuilder& b, float x0, float y0, float x1, float y1, float z, Color c) {
    // Expects x0 < x1 and y0 < y1. The corners then run clockwise in x-y, which faces the camera
    // as in roundedRect; swapping one pair would turn the face away.
    b.triangle({x0, y0, z}, {x0, y1, z}, {x1, y1, z}, c);
    b.triangle({x0, y0, z}, {x1, y1, z}, {x1, y0, z}, c);
}
void tri(shapes::MeshBuilder& b, Vec3 left, Vec3 top, Vec3 right, Color c) { b.triangle(left, top, right, c); }
// A thin bar centred at (x, y): len runs along its own y axis before the turn, and a positive deg
// turns it counter-clockwise in x-y.
void streak(shapes::MeshBuilder& b, float x, float y, float len, float width, float deg, float z, Color c) {
    b.box({x, y, z}, {width, len, 0.01f}, c, Quat::euler(0, 0, deg));
}

// The picture area in card space.
constexpr float kL = -kPicW / 2, kR = kPicW / 2, kB = kPicY - kPicH / 2, kT = kPicY + kPicH / 2;

// Fills only from horizonY up to the picture's top, so each theme paints its own ground or water
// below that line.
void sky(shapes::MeshBuilder& b, Color top, Color horizon, float horizonY) {
    constexpr int kBands = 6;
    for (int i = 0; i < kBands; ++i) {
        // Each band takes the blend at its middle: the lowest of the six is 1/12 of the way from
        // horizon to top, the highest 11/12.
        const float t0 = static_cast<float>(i) / kBands, t1 = static_cast<float>(i + 1) / kBands;
        rect(b, kL, engine::lerp(horizonY, kT, t0), kR, engine::lerp(horizonY, kT, t1), -0.1f,
             engine::lerp(horizon, top, (t0 + t1) * 0.5f));
    }
}

void city(shapes::MeshBuilder& b) {
    const float ground = kB + 1.8f;
    sky(b, Color::rgb(0x3f78c8), Color::rgb(0xf3b27a), ground);
    rect(b, kL, kB, kR, ground, -0.1f, Color::rgb(0x3a3d46));  // asphalt
    for (float x = kL + 1; x < kR; x += 3) rect(b, x, kB + 0.8f, x + 1.4f, kB + 1.0f, -0.2f, Color::rgb(0xf2f2f2));
    roundedRect(b, {8, kT - 2.4f, -0.15f}, 2.2f, 2.2f, 1.1f, Color::rgb(0xffd9a0));  // the low sun
    // The fixed seed keeps the skyline the same each time the scene is built.
    Rng r{7};
    const Color blocks[] = {Color::rgb(0x2c3e5c), Color::rgb(0x45506a), Color::rgb(0x5b4a6a), Color::rgb(0x34506a)};
    for (float x = kL + 0.3f; x < kR - 1.5f;) {
        // w is drawn before h, since declarators are evaluated in order. The upper limit for h
        // keeps roofs at least 0.6 below the picture's top.
        const float w = r.range(1.8f, 3.2f), h = r.range(2.5f, kT - ground - 0.6f);
        // unit() stays below 1, so the index is 0 to 3 already; the remainder only guards the
        // array bound.
        const Color c = blocks[static_cast<int>(r.unit() * 4) % 4];
        rect(b, x, ground, x + w, ground + h, -0.2f, c);
        // Windows keep clear of the walls and roof. A block 2 wide and 3 high gets columns at 0.35
        // and 1.05 and rows at 0.5, 1.3 and 2.1. Each place uses a draw, lit or not.
        for (float wy = ground + 0.5f; wy < ground + h - 0.4f; wy += 0.8f)
            for (float wx = x + 0.35f; wx < x + w - 0.4f; wx += 0.7f)
                if (r.unit() < 0.6f) rect(b, wx, wy, wx + 0.3f, wy + 0.4f, -0.25f, Color::rgb(0xffe08a));
        // The loop header has no step: x moves on here by the block's width and a random gap.
        x += w + r.range(0.1f, 0.5f);
    }
}

void tree(shapes::MeshBuilder& b, float x, float ground, float h, Color leaf, Color dark, float z) {
    rect(b, x - 0.18f, ground, x + 0.18f, ground + h * 0.55f, z, Color::rgb(0x4a3222));
    // Three overlapping blobs, 2.4, 1.92 and 1.44 wide from the bottom up. Each is 0.01 nearer
    // than the one below, so the upper one shows where they overlap.
    for (int k = 0; k < 3; ++k) {
        const float y = ground + h * (0.35f + 0.22f * static_cast<float>(k));
        const float w = 1.5f - 0.3f * static_cast<float>(k);
        roundedRect(b, {x, y, z - 0.02f - 0.01f * static_cast<float>(k)}, w * 1.6f, 1.1f, 0.5f, k % 2 ? leaf : dark);
    }
}

void jungle(shapes::MeshBuilder& b) {
    const float ground = kB + 1.6f;
    sky(b, Color::rgb(0x3f4a44), Color::rgb(0x7d8c7a), ground);
    rect(b, kL, kB, kR, ground, -0.1f, Color::rgb(0x23302a));
    rect(b, -2.2f, kB, 2.2f, ground, -0.15f, Color::rgb(0x2a2c30));  // wet road
    rect(b, -0.1f, kB + 0.3f, 0.1f, ground - 0.2f, -0.2f, Color::rgb(0xe6c229));
    Rng r{11};
    // Trunks within 2.8 of the middle are left out to keep them off the road, which is 2.2 to each
    // side. A skipped place still draws its step but no height.
    for (float x = kL + 0.8f; x < kR; x += r.range(1.6f, 2.4f))
        if (std::abs(x) > 2.8f) tree(b, x, ground, r.range(4.5f, 7.5f), Color::rgb(0x2f7d3a), Color::rgb(0x1d5a2a), -0.2f);
    // Drawn at the nearest depth in this picture, so it falls in front of trees and lightning. The
    // margins exceed half a tilted streak, which keeps the ends inside the frame.
    for (int i = 0; i < 40; ++i)  // rain
        streak(b, r.range(kL + 0.3f, kR - 0.3f), r.range(kB + 0.8f, kT - 0.8f), 1.0f, 0.06f, 15, -0.4f, Color::rgb(0xb8d4e8));
    // Lightning.
    b.triangle({5.8f, kT - 0.4f, -0.3f}, {6.4f, kT - 0.3f, -0.3f}, {5.3f, kT - 2.4f, -0.3f}, Color::rgb(0xfff6b0));
    // Starts 0.2 above the tip of the first piece and wider than it, so the two overlap and read
    // as one jagged bolt.
    b.triangle({5.3f, kT - 2.2f, -0.3f}, {6.1f, kT - 2.2f, -0.3f}, {5.0f, kT - 4.2f, -0.3f}, Color::rgb(0xfff6b0));
}

void pine(shapes::MeshBuilder& b, float x, float ground, float h, float z) {
    rect(b, x - 0.15f, ground, x + 0.15f, ground + h * 0.2f, z, Color::rgb(0x4a3222));
    for (int k = 0; k < 3; ++k) {
        // The tiers start at 0.15, 0.40 and 0.65 of h and each rises 0.38 of h, so they overlap
        // and the tip ends at 1.03 h.
        const float y0 = ground + h * (0.15f + 0.25f * static_cast<float>(k)), w = 1.3f - 0.3f * static_cast<float>(k);
        const float zk = z - 0.02f * static_cast<float>(k + 1);
        tri(b, {x - w, y0, zk}, {x, y0 + h * 0.38f, zk}, {x + w, y0, zk}, Color::rgb(0x1f4d3a));
        // The cap starts about two thirds up the tier, where the tier is about 0.34 w to each
        // side, so 0.35 w follows its slopes. It is 0.01 nearer than its own tier but still behind
        // the next one, which is 0.02 nearer.
        tri(b, {x - w * 0.35f, y0 + h * 0.25f, zk - 0.01f}, {x, y0 + h * 0.38f, zk - 0.01f}, {x + w * 0.35f, y0 + h * 0.25f, zk - 0.01f},
            Color::rgb(0xf4f8ff));  // its white cap
    }
}

void snow(shapes::MeshBuilder& b) {
    const float ground = kB + 2.0f;
    sky(b, Color::rgb(0xa9c6e8), Color::rgb(0xeef4fb), ground);
    rect(b, kL, kB, kR, ground, -0.1f, Color::rgb(0xf4f8ff));
    rect(b, -2.3f, kB, 2.3f, ground - 0.3f, -0.15f, Color::rgb(0x8a9099));  // grey road with snow either side
    Rng r{5};
    for (float x = kL + 0.9f; x < kR; x += r.range(1.5f, 2.3f))
        if (std::abs(x) > 3.0f) pine(b, x, ground - 0.2f, r.range(3.5f, 6.5f), -0.2f);
    // A cabin.
    rect(b, -9.2f, ground - 0.2f, -7.0f, ground + 1.2f, -0.3f, Color::rgb(0x8a5a3a));
    // The cabin's depths start at -0.3 because the pines reach -0.27; the roof and then the window
    // each come 0.01 nearer.
    tri(b, {-9.5f, ground + 1.2f, -0.31f}, {-8.1f, ground + 2.2f, -0.31f}, {-6.7f, ground + 1.2f, -0.31f}, Color::rgb(0xf4f8ff));
    rect(b, -8.4f, ground + 0.2f, -7.8f, ground + 0.8f, -0.32f, Color::rgb(0xffd27a));
    for (int i = 0; i < 45; ++i) {  // flakes
        // y starts at the ground line, so flakes show against the sky, the pines and the cabin but
        // not over the road.
        const float x = r.range(kL + 0.3f, kR - 0.3f), y = r.range(ground, kT - 0.3f);
        rect(b, x, y, x + 0.14f, y + 0.14f, -0.4f, Color::white());
    }
}

void dry(shapes::MeshBuilder& b) {
    const float ground = kB + 2.2f;
    sky(b, Color::rgb(0xf0a040), Color::rgb(0xfce7b0), ground);
    rect(b, kL, kB, kR, ground, -0.1f, Color::rgb(0xd9925a));
    rect(b, -1.8f, kB, 1.8f, ground, -0.15f, Color::rgb(0xb8a89a));  // bleached road
    // Mesas: flat-topped, in reds and ochres.
    const struct {
        // Centre, width at the foot and height; c is the colour as 0xRRGGBB.
        float x, w, h;
        uint32_t c;
    } mesas[] = {{-9, 6, 3.6f, 0xb5472e}, {-3.5f, 4, 2.4f, 0xc96a3a}, {6.5f, 7, 4.4f, 0xa23d2a}, {11, 3, 2.0f, 0xc97a40}};
    // Each mesa is a trapezium of two triangles, its top 0.7 of its foot. The first, centred at -9
    // and 6 wide, stands on -12 to -6 and is flat from -11.1 to -6.9.
    for (const auto& m : mesas) {
        b.triangle({m.x - m.w * 0.5f, ground, -0.2f}, {m.x - m.w * 0.35f, ground + m.h, -0.2f}, {m.x + m.w * 0.35f, ground + m.h, -0.2f},
                   Color::rgb(m.c));
        b.triangle({m.x - m.w * 0.5f, ground, -0.2f}, {m.x + m.w * 0.35f, ground + m.h, -0.2f}, {m.x + m.w * 0.5f, ground, -0.2f},
                   Color::rgb(m.c));
        rect(b, m.x - m.w * 0.35f, ground + m.h - 0.25f, m.x + m.w * 0.35f, ground + m.h, -0.21f, Color::rgb(0xe08a5a));
    }
    for (float x : {-6.0f, 3.8f, 9.5f}) {  // cacti
        // The trunk and arms overlap at one depth, which does not show because they share one
        // colour.
        rect(b, x - 0.22f, kB + 0.6f, x + 0.22f, kB + 3.4f, -0.3f, Color::rgb(0x3f8a3a));
        rect(b, x - 0.9f, kB + 2.0f, x - 0.22f, kB + 2.3f, -0.3f, Color::rgb(0x3f8a3a));
        rect(b, x - 0.9f, kB + 2.0f, x - 0.62f, kB + 3.0f, -0.3f, Color::rgb(0x3f8a3a));
        rect(b, x + 0.22f, kB + 1.6f, x + 0.8f, kB + 1.9f, -0.3f, Color::rgb(0x3f8a3a));
        rect(b, x + 0.52f, kB + 1.6f, x + 0.8f, kB + 2.6f, -0.3f, Color::rgb(0x3f8a3a));
    }
    // With a radius of half the side the straight parts shrink to nothing, so roundedRect leaves
    // just its four corner fans, a full disc.
    roundedRect(b, {-1, kT - 1.8f, -0.15f}, 2.4f, 2.4f, 1.2f, Color::rgb(0xfff8dc));  // the white sun
}

void bridge(shapes::MeshBuilder& b) {
    const float sea = kB + 3.0f;
    sky(b, Color::rgb(0x4aa0e8), Color::rgb(0xbfe3f5), sea);
    rect(b, kL, kB, kR, sea, -0.1f, Color::rgb(0x2a74a8));
    // Eight short dashes 3.1 apart, stepping through three heights by i % 3 so that they do not
    // form a line.
    for (int i = 0; i < 8; ++i)  // glints on the water
        rect(b, kL + 1.5f + 3.1f * static_cast<float>(i), kB + 0.6f + 0.5f * static_cast<float>(i % 3),
             kL + 2.5f + 3.1f * static_cast<float>(i), kB + 0.7f + 0.5f * static_cast<float>(i % 3), -0.15f, Color::rgb(0x9fd4f0));
    const float deck = sea + 0.9f;
    rect(b, kL, deck - 0.35f, kR, deck, -0.3f, Color::rgb(0x5c6470));
    rect(b, kL, deck, kR, deck + 0.12f, -0.31f, Color::rgb(0xd0d4da));  // the rail
    for (float x : {-6.5f, 6.5f}) {
        // The towers lie behind the deck, at -0.25 against -0.3, so the road passes in front of
        // them.
        rect(b, x - 0.35f, kB, x + 0.35f, kT - 0.6f, -0.25f, Color::rgb(0xc8503a));  // towers
        rect(b, x - 0.6f, kT - 1.6f, x + 0.6f, kT - 1.3f, -0.26f, Color::rgb(0xc8503a));
        // Each cable is fixed 0.25 lower on the tower and lands 1.2 further out than the last. The
        // fifth reaches 6, so from the tower at 6.5 it lands at 0.5 and 12.5, inside the picture.
        for (int k = 1; k <= 5; ++k) {  // cables fanning down to the deck
            const float reach = 1.2f * static_cast<float>(k);
            for (float side : {-1.0f, 1.0f}) {
                const Vec3 top{x, kT - 1.0f - 0.25f * static_cast<float>(k), -0.27f};
                const Vec3 foot{x + side * reach, deck, -0.27f};
                const Vec3 mid = (top + foot) * 0.5f;
                const Vec3 d = foot - top;
                const float len = std::sqrt(d.x * d.x + d.y * d.y);
                // With x first, atan2 measures from +y towards +x, which is clockwise, so the
                // angle is negated for streak. For d = (1.2, -4.45) it gives about 165 degrees; a
                // bar turned by -165 looks like one turned by +15, leaning down to the right.
                const float deg = engine::dm::atan2(d.x, d.y) * engine::kRad2Deg;
                streak(b, mid.x, mid.y, len, 0.06f, -deg, -0.27f, Color::rgb(0xeeeeee));
            }
        }
    }
}

// The frame goes 0.25 beyond the picture and lies behind the sky and ground, so only its edge
// shows. A theme name that matches none of the four gets the bridge.
void paintTheme(shapes::MeshBuilder& b, const std::string& theme) {
    rect(b, kL - 0.25f, kB - 0.25f, kR + 0.25f, kT + 0.25f, -0.05f, Color::rgb(0x6c63b8));  // frame
    if (theme == "city") city(b);
    else if (theme == "jungle") jungle(b);
    else if (theme == "snow") snow(b);
    else if (theme == "dry") dry(b);
    else bridge(b);
}

// Cards are top-level objects, so "level5/target" finds a text and their local places are world places.
Entity* levelCard(int level, std::vector<ObserverCollider*>& colliders) {
    // The key names the card, its mesh and its material, and also selects the theme, so cards need
    // distinct keys.
    const std::string key = CommonFunctions::levelKey(level);
    const std::string theme = CommonFunctions::themeForLevel(key);
    Entity* card = Engine::get().create(key);
    // All cards start at the same place, one on top of another, and are told apart only once they
    // are moved and scaled.
    card->transform().setLocalPosition({0, 0, 9});
    card->transform().setLocalScale({kRestScale, kRestScale, kRestScale});
    shapes::MeshBuilder b(key);
    sel::board(b, kCardW, kCardH, kT + 0.9f);
    paintTheme(b, theme);
    // Board and picture share one mesh and one material; the many colours come from the vertices.
    card->addComponent<engine::MeshRenderer>(b.build(), flatMaterial("ui/" + key));
    const Color yellow = Color::rgb(0xffd54a);
    sel::text(card, "number", "LEVEL " + std::to_string(level), {0, kT + 2.3f, -0.5f}, 2.4f, yellow);
    std::string label = theme;
    // The cast to unsigned char matters because toupper is undefined for negative char values.
    for (char& ch : label) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    sel::text(card, "theme", label, {kL + 2.6f, kT - 1.0f, -0.5f}, 1.0f);
    // The screen fills these as the card comes in.
    sel::text(card, "target", "", {0, -4.7f, -0.5f}, 1.55f);
    sel::text(card, "time", "", {0, -6.95f, -0.5f}, 1.55f);
    sel::text(card, "bonus", "", {0, -9.2f, -0.5f}, 1.55f, yellow);
    // The box is given in card space and scales with the card: at 0.3 it covers 9 by 6.6 world
    // units, at the rest scale almost nothing.
    colliders.push_back(touchable(card, {kCardW, kCardH, 1}));
    card->addComponent<sel::HiddenUntouchable>();
    // Shown by the screen on the card in front when the level has a best run kept.
    // Over the lower right corner of the picture, clear of the texts and the banner below.
    Entity* watch = sel::button(card, "watchbest", "Watch Best Run", {kR - 5.9f, kB + 1.7f, -0.9f}, 11, 2.4f, false, colliders);
    // Reduces the caption that the button came with; if the child or its text is not found, the
    // button keeps its size.
    if (engine::Transform* caption = watch->transform().find("label"))
        if (auto* t = caption->entity().getComponent<engine::TextLabel>()) t->characterSize = 0.95f;
    // Hidden only after its collider has joined the list, so the screen knows of the button even
    // while it is inactive.
    watch->setActive(false);
    return card;
}

}  // namespace

// Builds the scene's objects first, collecting cards and colliders in local lists, and hands those
// lists to the screen component at the end. Registering the materials again is harmless, as only
// absent ones are added.
void buildLevelSelection() {
    registerButtonMaterials();
    Entity* cam = buildMenuCamera();  // the screen component goes on it
    cam->addComponent<engine::PresentRate>();  // a still screen: shown at 30
    sel::buildBackdrop();
    sel::buildSounds();
    sel::buildTitle("SELECT LEVEL");
    sel::buildPointsDisplay();
    std::vector<ObserverCollider*> colliders;
    sel::buildNavigation(colliders);

    std::vector<Entity*> levels;
    // Levels count from 1 but the list from 0, so level 5 is levels[4].
    for (int l = 1; l <= CommonFunctions::totalLevels; ++l) levels.push_back(levelCard(l, colliders));
    sel::buildPadlock(14, 7.5f);
    Entity* loadingIndicator = sel::buildLoadingIndicator();
    // What the screen says when a best run cannot be watched.
    Entity* message = Engine::get().create("replaymessage");
    // Nearer the camera than the cards' starting depth of 9, so a card there does not cover it.
    message->transform().setPosition({0, -4.35f, 5.9f});
    sel::text(message, "text", "", {0, 0, 0}, 0.42f, Color::rgb(0xffd54a));

    // The lists are filled after addComponent returns, so the component cannot rely on them while
    // it is being constructed.
    auto* screen = cam->addComponent<levelselection>();
    for (Entity* e : levels) screen->levels.emplace_back(e);
    for (ObserverCollider* c : colliders) screen->allColliders.emplace_back(c);
    screen->goLoading = loadingIndicator;
}

}  // namespace content::scenes
