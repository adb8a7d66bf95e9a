// A developer's scene chooser in the immediate-mode GUI: buttons that open a driving scene
// directly and buttons that record a car key. Its two values are its own; the menus never read them.
#pragma once

#include <string>

#include "engine/core/component.h"

class selection : public engine::Component {
public:
    static inline std::string selectedEnv;
    static inline std::string selectedCar;
    static void resetStatics() {
        selectedEnv.clear();
        selectedCar.clear();
    }
    void onGUI() override;
};
