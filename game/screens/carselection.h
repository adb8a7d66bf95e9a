// The car-selection screen. For now only the selection values that pass into the driving
// scene; the screen itself (list, prices, unlocking) is built on top of this later.
#pragma once

#include <string>

#include "engine/core/component.h"

class carselection : public engine::Component {
public:
    static inline std::string selectedCar;  // "playercar00".."playercar09"; empty until chosen
    static inline std::string selectedEnv;  // "city", "jungle", "snow", "dry" or "bridge"
    static void resetStatics() {
        selectedCar.clear();
        selectedEnv.clear();
    }
};
