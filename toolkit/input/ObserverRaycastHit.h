// The physics ray-hit record the observer keeps for each touch: the engine's own.
#pragma once

#include "engine/physics/physics.h"
