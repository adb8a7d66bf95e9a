// The resources of the driving game registered under their paths: the ten player cars, the
// finish line, the collectibles and the time power, the crash effects and the airplane liveries.
// Each is an art model with the game components, colliders and tags it needs; scenes are elsewhere.
#pragma once

namespace engine {
class Entity;
}

namespace content::prefabs {

void registerAll();

// The object that lives for the whole run over every scene: the screen fade, the sound player
// with its small pool, and the overlays of the local ad and game-services stand-ins.
inline constexpr const char* kScreenEffects = "prefabs/ScreenEffects";
engine::Entity* buildScreenEffects();

// Points tier of each collectible resource name ("collectibles_coin" -> "collect_500").
const char* collectibleTag(const char* name);

}  // namespace content::prefabs
