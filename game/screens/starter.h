// A bootstrap for a first scene with nothing to show: it loads the main menu before its first frame.
#pragma once

#include "engine/core/component.h"

class starter : public engine::Component {
public:
    void start() override;
};
