// The scene builders, one per scene name.
#pragma once

namespace content::scenes {

// A small lit test scene: boxes on a floor, a 3D label and a GUI box.
void buildSandbox();

}  // namespace content::scenes
