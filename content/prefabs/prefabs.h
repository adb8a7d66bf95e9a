// The resources of the driving game registered under their paths: the ten player cars, the
// finish line, the collectibles and the time power, the crash effects and the airplane liveries.
// Each is an art model with the game components, colliders and tags it needs; scenes are elsewhere.
#pragma once

namespace content::prefabs {

void registerAll();

// Points tier of each collectible resource name ("collectibles_coin" -> "collect_500").
const char* collectibleTag(const char* name);

}  // namespace content::prefabs
