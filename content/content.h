// Everything a scene editor would hold, made in code: scenes by name, prefabs by resource
// path, models, textures, materials and sounds. The app registers it once per process.
#pragma once

#include <string>

namespace content {

// What a run picks before its first scene; empty strings leave the game's own choice.
struct Selections {
    std::string scene;  // the first scene
    std::string level;  // a level key, "level1" to "level16"
    std::string car;    // a car key, "playercar00" to "playercar09"
};

void registerAll();
// Why a key names no level or car ("no level 'level17' (level1 to level16)"); empty if it names one.
std::string levelKeyError(const std::string& level);
std::string carKeyError(const std::string& car);
// Sets the selection values the scenes read. Keys must have passed the two checks above.
void applySelections(const Selections& s);
std::string firstScene();

}  // namespace content
