// Mixes the engine's playing voices into the sound device's buffer on the audio thread.
// The game moves each voice along by frame time; the device keeps its own read position per
// voice id, so playback is smooth, and jumps to the game's position when the two drift apart.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/audio/audio.h"

namespace engine {

class VoiceMixer {
public:
    static constexpr int kRate = 48000;
    // Seconds of disagreement with the game's position before the device jumps to it.
    static constexpr double kMaxDrift = 0.1;

    explicit VoiceMixer(size_t capacity = 64) { reads_.reserve(capacity); next_.reserve(capacity); }
    // Writes `frames` interleaved stereo frames to `out` (replacing what is there), scaled by the
    // listener `volume` except for voices that ignore it.
    void mix(const std::vector<Voice>& voices, float volume, float* out, int frames);
    // The device's read position of a voice, seconds; negative when it is not known.
    double readPosition(uint64_t id) const;

private:
    struct Read {
        uint64_t id;
        double position;  // seconds into the clip, as the device has read it
        double reported;  // the game's position at the last mix
    };
    std::vector<Read> reads_, next_;
};

}  // namespace engine
