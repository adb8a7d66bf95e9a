/*
 * Sizes a clip's frame list up front; a negative count gives none.
 */
#include "toolkit/anim/Animation2DEvent.h"

#include <algorithm>

Animation2DEvent::Animation2DEvent(float fps, int32_t flags, int frameCount)
    : Fps(fps), Flags(static_cast<AnimationFlags>(flags)), Frames(static_cast<size_t>(std::max(frameCount, 0))) {}
