// Aims the runner's scripted taps at touchable objects: the centre of the object's touch box,
// projected through the camera of the scene's touch observer. Objects without a touch box keep
// the runner's default (their position through the main camera).
#pragma once

#include <optional>

#include "engine/core/entity.h"
#include "engine/core/math.h"

namespace app {

std::optional<engine::Vec2> locateTouchableTap(engine::Entity& e);
// Installs locateTouchableTap as the runner's tap locator.
void installTapLocator();

}  // namespace app
