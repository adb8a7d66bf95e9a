// One clip (the toolkit calls it an event): a rate, its own flags and the frames in playing order.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/anim/Animation2DFrame.h"
#include "toolkit/anim/AnimationEnums.h"

class Animation2DEvent {
public:
    float Fps = 0;  // frames per second; playback spends 1 / Fps seconds on each
    AnimationFlags Flags = EVENT_ONCE;
    std::vector<Animation2DFrame> Frames;

    Animation2DEvent() = default;
    Animation2DEvent(float fps, AnimationFlags flags, std::vector<Animation2DFrame> frames)
        : Fps(fps), Flags(flags), Frames(std::move(frames)) {}
    // `frameCount` empty slots for SetFrame to fill.
    Animation2DEvent(float fps, int32_t flags, int frameCount);

    void SetFrame(int idx, const Animation2DFrame& frame) { Frames[static_cast<size_t>(idx)] = frame; }

    bool Loop() const { return (Flags & EVENT_LOOP) != 0; }
    bool HideAfterStop() const { return (Flags & EVENT_HIDE_AFTER_STOPPED) != 0; }
    bool DontStopWav() const { return (Flags & EVENT_DONT_STOP_WAV) != 0; }
    int FrameCount() const { return static_cast<int>(Frames.size()); }
};
