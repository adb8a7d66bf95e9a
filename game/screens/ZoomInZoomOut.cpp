/*
 * Scales the turn by frame time, so its speed doesn't depend on frame rate.
 */
#include "game/screens/ZoomInZoomOut.h"

#include "engine/core/time.h"
#include "engine/core/transform.h"

void ZoomInZoomOut::update() { transform().rotate({0, engine::Time::deltaTime * kDegreesPerSecond, 0}); }
