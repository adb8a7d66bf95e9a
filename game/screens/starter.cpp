/*
 * Loads the "mainmenu" scene as soon as this component starts.
 */
#include "game/screens/starter.h"

#include "engine/core/engine.h"

void starter::start() { engine::world().loadScene("mainmenu"); }
