// The scene builders, one per scene name.
#pragma once

#include <string>

namespace content::scenes {

// A small lit test scene: boxes on a floor, a 3D label and a GUI box.
void buildSandbox();

// A driving run in one theme ("city", "jungle", "snow", "dry", "bridge"): cameras, HUD labels,
// sounds, road pieces, traffic pool, airplane, weather, the track builder and the car spawner.
// The selections (level, car, theme) must be set before it is built.
void buildDriving(const std::string& theme);
void buildCity();
void buildJungle();
void buildSnow();
void buildDry();
void buildBridge();

// The level-selection and car-selection screens.
void buildLevelSelection();
void buildCarSelection();

}  // namespace content::scenes
