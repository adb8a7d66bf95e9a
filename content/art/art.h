// The look and sound of the driving game, made in code: theme palettes, road pieces with their
// roadside, player and traffic cars, pickups, props, weather, airplane liveries and synthesised
// sounds. It builds entity trees and assets only; game components, colliders and tags are added
// by the scenes and prefabs that use them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/entity.h"
#include "engine/core/math.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace content::art {

using engine::Color;
using engine::Vec3;

// ---- themes ----
enum class Theme { City, Jungle, Snow, Dry, Bridge };
constexpr int kThemeCount = 5;

// "city", "jungle", "snow", "dry", "bridge"; nullopt for anything else.
std::optional<Theme> parseTheme(std::string_view name);
// As parseTheme, but an unknown name gives City (callers that already validated the name).
Theme themeFromName(std::string_view name);
const char* themeName(Theme t);

struct ThemeLook {
    Color sky, horizon, fog, ambient;
    float fogStart, fogEnd;
    Color lightColor;
    float lightIntensity;
    Vec3 lightEuler;        // degrees, for the directional light
    int lanes;              // traffic lanes
    float roadHalfWidth;    // where the player's road edge lies (the car's centre limit)
    float roadY;            // the height the track builder gives road pieces (-6.58 on the bridge)
    bool storm;             // lightning with thunder
};
const ThemeLook& look(Theme t);

// Writes the theme's sky, fog and ambient into engine::RenderSettings.
void applyLook(Theme t);
// A directional light entity "Directional Light" with the theme's colour, intensity and angle.
engine::Entity* buildLight(Theme t, engine::Entity* parent = nullptr);

// ---- road ----
constexpr float kRoadPieceLength = 516;
// The driving camera's height above the deck, which it never leaves: roadside faces that turn
// their flat side away from that height (roofs above it, undersides below it) are never seen.
constexpr float kDrivingEyeHeight = 5.2f;
// A road piece centred on its origin along z (-258..+258) at local y 0: surface, markings,
// kerbs or rails, ground (or water under the bridge) and roadside scenery as children, all moving
// with the piece. Place the root at (0, look(t).roadY, z). Its renderers are not static: the
// track builder moves pieces. Pieces of different names may differ in their scenery.
engine::Entity* buildRoadPiece(Theme t, std::string name, engine::Entity* parent = nullptr);

// ---- cars ----
// Every car faces -z in its own space (front at -z), stands on y = 0, is centred on x = 0, and
// has four wheel children "wheel_fl", "wheel_fr", "wheel_rl", "wheel_rr" whose own x axis is the
// axle (a spinner turns them about local x). The body renderer is the child "body".
constexpr int kPlayerCarCount = 10;
constexpr int kTrafficModelCount = 4;   // family car, taxi, van, bus
constexpr int kTrafficColourCount = 6;
// index 0..9, from compact hatchback to supercar; out-of-range indices are clamped.
engine::Entity* buildPlayerCar(int index);
// model 0..3, colour any integer (wrapped); the taxi keeps its own yellow.
engine::Entity* buildTrafficCar(int model, int colour);

// ---- pickups and props ----
enum class Collectible { Apple, Cake, Kiwi, Pizza, Soda, Coin };
constexpr int kCollectibleCount = 6;
// The model sits on a child "model" whose local z axis points up, so a spinner turning that
// child about its own z turns the pickup about the vertical. kind is clamped to 0..5.
engine::Entity* buildCollectible(int kind);
engine::Entity* buildTimePower();
// Posts just outside +-(roadHalfWidth + 1), a chequered banner and a strip on the road; the
// origin lies on the road surface.
engine::Entity* buildFinishLine(float roadHalfWidth);
// Nose toward +z; the renderer on the root carries the livery texture; child "propeller"
// spins about its own z axis.
engine::Entity* buildAirplane();
constexpr int kAirplaneLiveries = 3;
// RGBA8 livery for the airplane's UVs; livery 0..2 (clamped). Cached.
engine::TexturePtr airplaneTexture(int livery);
// A burst of fire and smoke pieces that fly out and shrink over about 1.2 s (an animator
// component on the root); destroying the entity is the caller's.
constexpr int kExplosionVariants = 4;
engine::Entity* buildExplosion(int variant);
// "Snow" for Snow, "Rain" for Jungle (falling layers that follow the entity), null otherwise.
engine::Entity* buildWeather(Theme t);

// Local-space bounds of every mesh in the tree below `root` (root's own space); false if none.
bool treeBounds(engine::Entity* root, Vec3& mn, Vec3& mx);
// Triangles drawn by the active renderers in the tree.
size_t treeTriangles(engine::Entity* root);

// ---- menus and front-end scenes ----
// The racing driver of the front end, facing a camera that looks along +z, about 4.1 units
// tall with her feet at y = -2.05 of her figure. The root is "girl"; the mesh is its child
// "figure", placed at `figureOffset` so a scene can anchor the root where it likes.
engine::Entity* buildGirl(engine::Entity* parent = nullptr, Vec3 figureOffset = {});
// "tyremain": the big tyre with chunky tread, radius about 1, turned so its own up axis (the
// axle) points at a camera looking along +z; turning it about that axis spins the wheel.
engine::Entity* buildTyre(engine::Entity* parent = nullptr);
// "tyreglow": an orange disc with rays, radius 1 (rays to 1.45), turned like the tyre.
engine::Entity* buildTyreGlow(engine::Entity* parent = nullptr);
// A width x height quad facing -z (a camera looking along +z), UVs 0..1 with v up.
engine::MeshPtr texturedQuad(float width, float height, std::string name);
// "mainbg", the front end's backdrop: dusk blue to violet, soft diagonal speed streaks, a faint
// road to the horizon, in vertex colours on a side x side plane in its own x-z, facing +y, with
// v running up its z. Unlit, it draws as it is.
engine::MeshPtr menuBackdropMesh(float side);
// Unlit and unfogged, of one colour (vertex colours still apply); for flat interface shapes.
engine::MaterialPtr flatMaterial(std::string name, Color c = {1, 1, 1, 1});
// Unlit, alpha-blended, drawing the texture as it is; for icons and the logo.
engine::MaterialPtr texturedMaterial(std::string name, engine::TexturePtr tex);
enum class MenuIcon { Sound, SoundOff, Trophy, Info, Star, Grid, Shield, Gear };
// A round dusk button face with a white or gold icon (128 x 128, transparent outside). Cached.
engine::TexturePtr menuIconTexture(MenuIcon icon);
// The more-games pill: the face with a grid of squares at its left end (256 x 112). Cached.
engine::TexturePtr menuPillTexture();
// The splash logo card: a tyre track forming an H on a dusk board (the word is set apart).
engine::TexturePtr logoTexture();
// The app's home-screen icon, side x side and opaque: the logo's H on its board. Not cached.
engine::TexturePtr appIconTexture(int side);

// ---- sound ----
// "engine" (loops), "crash", "pickup", "levelcleared", "gameover", "tick", "count", "go",
// "vroom", "airplane", "thunder", "music1".."music4" (loop), and for the menus "menumusic"
// (loop), "buttonclick" and "slick". 48 kHz mono, cached; null for an unknown name.
engine::AudioClipPtr sound(std::string_view name);
const std::vector<std::string>& soundNames();

// Preview scenes for screenshots: "artpreview" (every model lined up) and "artpreview_cars".
void registerPreviewScene();

// Drops the cached meshes, textures and sounds.
void reset();

}  // namespace content::art
