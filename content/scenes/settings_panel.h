// The settings board as a scene editor would lay it out, for any scene with an orthographic view
// of half-height 5: a dimmed veil over the whole view that takes every touch, the board with its
// title and "Done", and the rows of settingspanel::rows() in two columns, each control at least
// 1.05 world units tall (48 pixels at 800 x 480, 7 mm on a phone). Inactive until opened.
#pragma once

#include "engine/core/entity.h"
#include "engine/core/math.h"

namespace content::scenes {

constexpr const char* kSettingsBoard = "settings";

// `centre` is the view's centre in the world, `z` where the board lies (in front of everything
// it covers), `layer` the layer its view draws, `halfWidth` the view's half width. `withName`:
// the player's name on the world's boards, in a row under the columns (see settingspanel).
engine::Entity* buildSettingsPanel(engine::Vec3 centre, float z, int layer, float halfWidth, bool withName = false);

// The small gear that opens the board, as a touchable child of `parent` at a local place.
engine::Entity* settingsGear(engine::Entity* parent, const char* name, engine::Vec3 at, float side, int layer);

}  // namespace content::scenes
