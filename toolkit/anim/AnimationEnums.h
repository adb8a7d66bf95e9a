// The sprite toolkit's vocabulary: clip and frame flag sets, the quad's winding, and the settings
// kinds an asset carries. Playback reads EVENT_LOOP, EVENT_HIDE_AFTER_STOPPED and EVENT_REVERSE;
// the other values are carried in the data and read by nothing at run time.
#pragma once

#include <cstdint>

enum AnimationFlags : int32_t {
    EVENT_ONCE = 0,
    EVENT_LOOP = 1,
    EVENT_HIDE_AFTER_STOPPED = 2,
    EVENT_DONT_STOP_WAV = 4,
    EVENT_PING_PONG = 8,
    EVENT_REWIND = 16,
    EVENT_REVERSE = 0x1000,
};
constexpr AnimationFlags operator|(AnimationFlags a, AnimationFlags b) {
    return static_cast<AnimationFlags>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}
// Every bit a clip may carry; an asset with any other bit set is damaged.
constexpr int32_t kAllAnimationFlags =
    EVENT_LOOP | EVENT_HIDE_AFTER_STOPPED | EVENT_DONT_STOP_WAV | EVENT_PING_PONG | EVENT_REWIND | EVENT_REVERSE;

enum FrameFlags : int32_t {
    WindingCCW = 1,  // a horizontally mirrored frame
    WindingCW = 2,
};

// Also the index into Animation2D::Faces.
enum class WindingMode : int32_t { CCW = 0, CW = 1 };

enum class Animation2DImportSettings : int32_t { Simple = 0, UseLocalTransfromation = 1 };

enum class CloneMode : uint32_t { Default = 0, TheSameMaterial = 0xFFFFFFFF };

enum class AnimationType : uint32_t { Normal = 0, Atlas = 0xFFFFFFFF };

enum ProgressBarFlags : int32_t { Horizontal = 1, Vertical = 2, Increment = 4 };
