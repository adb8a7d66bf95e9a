// The level-selection screen. For now only the selected level that passes into the driving
// scene and the scene flow; the screen itself is built on top of this later.
#pragma once

#include <string>

#include "engine/core/component.h"

class levelselection : public engine::Component {
public:
    static inline std::string selectedLevel;  // "level1".."level16", or empty
    static void resetStatics() { selectedLevel.clear(); }
};
