// What every front-end scene shares, as a scene editor would lay it out: the orthographic
// camera of size 5 looking along +z with the touch observer, and the backdrop "mainbg", a plane
// in its own x-z with its up axis toward the camera, fitted by its local scale.
#pragma once

#include <string>

#include "engine/core/entity.h"
#include "engine/core/math.h"

namespace content::scenes {

constexpr float kMenuCameraSize = 5;  // orthographic half-height, world units
// Sides of the backdrop plane at scale 1: the main menu's scale rows widen it to the screen. The
// selection screens' rows are made for a plane of side kSelectionBackdropSide.
constexpr float kMenuBackdropSide = 4.6f;
constexpr float kSelectionBackdropSide = 10;

// "Main Camera" at the origin, tagged MainCamera, with a DragObserver that sees every layer.
engine::Entity* buildMenuCamera();
// "mainbg" at depth z with the given local scale (x across, z up the screen), painted in vertex
// colours, unlit and behind everything else.
engine::Entity* buildMenuBackdrop(float z, engine::Vec3 scale, float side = kMenuBackdropSide);
// A 3D text label child at a local place; size in world units per em at the parent's scale.
engine::Entity* menuLabel(engine::Entity* parent, const std::string& name, const std::string& text, engine::Vec3 at,
                          float size, engine::Color color = {1, 1, 1, 1});
// Registers the main menu's materials ("mats/mainmenubtns", "mats/mainmenubtnslight",
// "mats/soundon", "mats/soundoff") if absent.
void registerMenuMaterials();

void buildSplash();
void buildMainMenu();
// The developer's scene chooser: the backdrop and the `selection` GUI.
void buildSelection();

}  // namespace content::scenes
