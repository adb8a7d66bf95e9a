// Flies the fly-over airplane along its own forward axis each physics step, in the direction the
// track builder chose (`createtrack::planePosition`), and deactivates it once it is out of the way.
// It keeps flying while paused and after the run ends; placing and texturing it is the builder's.
#pragma once

#include "engine/core/component.h"

class airplane : public engine::Component {
public:
    void fixedUpdate() override;
};
