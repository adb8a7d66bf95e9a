// Aims the runner's scripted taps and says whether a finger could make them. A touchable object
// is tapped at the centre of its touch box, projected through the camera of the scene's touch
// observer; any other object at its position, through the top-most camera that draws it. A tap is
// refused when the point is off the screen, the object is inactive, or the first touchable the
// touch observer finds there is not the object (or, for an object that is not touchable itself,
// one of its parts). Call it inside the frame, just before the touch observer runs.
#pragma once

#include <string>

#include "engine/core/entity.h"
#include "engine/core/math.h"

namespace app {

struct TapAim {
    engine::Vec2 at;      // pixels, origin bottom-left
    std::string refusal;  // why no finger could make this tap ("'X' is covered by 'Y'"); empty if one could
    bool ok() const { return refusal.empty(); }
};

TapAim aimTap(engine::Entity& e);

// Whether a pixel lies on the screen, and the point as messages write it ("(640, 3686)").
bool onScreen(engine::Vec2 p);
std::string pointText(engine::Vec2 p);

}  // namespace app
