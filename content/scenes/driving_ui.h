// The in-level screen of a driving scene as a scene editor would lay it out: UI root, display group,
// pause and speed-up buttons, the four panels, the touch blocker, the touch observer and the button
// materials. Placed so the screen's numbers hold on any screen: a panel at world y -91.5 is centred
// in view, at -45 out of view, and the two groups land in the top corners. No behaviour lives here.
#pragma once

#include <string>

#include "content/art/art.h"
#include "content/shapes.h"
#include "engine/core/entity.h"
#include "engine/core/math.h"

class ObserverCollider;

namespace content::scenes {

constexpr int kUiLayer = 5;
// The UI camera looks along +z at the middle of the panels' resting place in view.
constexpr float kUiCameraY = -91.5f;
constexpr float kUiCameraSize = 5;  // orthographic half-height, world units
constexpr float kUiMargin = 0.3f;   // from the screen edges, world units

struct DrivingUi {
    engine::Entity* scripts = nullptr;  // holds gameplayUI
    engine::Entity* root = nullptr;     // "gameplayUI"
    engine::Entity* disp = nullptr;     // "gameplayUI/disp": the HUD labels go here
};

// Builds everything above for the current screen size; `uiCamera` is the entity of the UI camera
// (it gets the touch observer). The materials are registered as resources when missing.
DrivingUi buildDrivingUi(engine::Entity* uiCamera);

// The display group's local place for a point given in world units from the centre of the view
// (x right, y up), so HUD labels can be laid out against the screen.
engine::Vec3 hudPlace(float x, float y);
// Half the view's width in world units for the current screen.
float uiHalfWidth();

// A flat rounded rectangle centred at c, facing a camera that looks along +z (every face toward it).
void roundedRect(content::shapes::MeshBuilder& b, engine::Vec3 c, float w, float h, float r, engine::Color col);
// An unlit, unfogged material of one colour (vertex colours still apply).
using art::flatMaterial;

// A touch box over an object, before its scale, centred at `offset` in its own space.
ObserverCollider* touchable(engine::Entity* e, engine::Vec3 size, engine::Vec3 offset = {});

// Registers "mats/Duskholm" (the button face) and "mats/DuskholmLight" (pressed) if absent.
void registerButtonMaterials();

}  // namespace content::scenes
