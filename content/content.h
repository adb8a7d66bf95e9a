// Everything a scene editor would hold, made in code: scenes by name, prefabs by resource
// path, models, textures, materials and sounds. The app registers it once per process.
#pragma once

#include <string>

#include "app/options.h"

namespace content {

void registerAll();
// Applies the run's selections (--level, --car) and settings; false with `error` on bad values.
bool applyOptions(const app::RunOptions& o, std::string& error);
std::string firstScene();
void reset();

}  // namespace content
