/*
 * Resamples every playable voice to the device rate and sums them into one stereo buffer,
 * remembering where each voice was read up to. A mix finds a voice's entry in reads_ by id,
 * chooses between that position and the game's, and writes the new entry to next_. The closing
 * swap makes next_ the memory for the following mix, so a voice missing from one call is
 * forgotten.
 */
#include "engine/platform/sdl/voice_mixer.h"

#include <algorithm>
#include <cmath>

namespace engine {

double VoiceMixer::readPosition(uint64_t id) const {
    for (const Read& r : reads_)
        if (r.id == id) return r.position;
    return -1;
}

void VoiceMixer::mix(const std::vector<Voice>& voices, float volume, float* out, int frames) {
    std::fill(out, out + 2 * frames, 0.0f);
    next_.clear();
    const double span = static_cast<double>(frames) / kRate;
    for (const Voice& v : voices) {
        const AudioClip* clip = v.clip.get();
        if (!clip || clip->channels <= 0 || clip->sampleRate <= 0 || clip->frames() == 0) continue;
        const double length = clip->length();
        double pos = v.position;
        for (const Read& r : reads_) {
            if (r.id != v.id) continue;
            // Ours has moved on by what we played; the game's by its frame time. Compare the two
            // where the game has moved; when it has not (no frame since), trust ours.
            double drift = r.position - v.position;
            // Takes the short way round the loop: in a 10 s clip, ours at 0.02 and the game's at
            // 9.98 differ by -9.96, which becomes 0.04 and causes no jump.
            if (v.loop && length > 0) drift = std::remainder(drift, length);
            pos = (r.reported == v.position || std::fabs(drift) <= kMaxDrift + span) ? r.position : v.position;
            break;
        }
        if (v.loop && length > 0) pos = std::fmod(std::max(0.0, pos), length);
        const float gain = v.gain * (v.ignoreListenerVolume ? 1.0f : volume);
        const double step = static_cast<double>(clip->sampleRate) / kRate;
        double src = pos * clip->sampleRate;
        const auto count = static_cast<double>(clip->frames());
        const size_t ch = static_cast<size_t>(clip->channels);
        bool ended = false;
        for (int i = 0; i < frames && gain > 0; ++i) {
            if (src >= count) {
                if (!v.loop) {
                    ended = true;
                    break;
                }
                src = std::fmod(src, count);
            }
            size_t f = static_cast<size_t>(src);
            float l = clip->samples[f * ch];
            float r = ch > 1 ? clip->samples[f * ch + 1] : l;
            out[2 * i] += l * gain;
            out[2 * i + 1] += r * gain;
            src += step;
        }
        // A silent voice skips the sample loop, so its position moves on by the buffer's duration
        // instead and stays in time for when its gain returns.
        double newPos = gain > 0 ? src / clip->sampleRate : pos + span;
        if (!ended) next_.push_back({v.id, newPos, v.position});
        else next_.push_back({v.id, length, v.position});
    }
    for (int i = 0; i < 2 * frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
    reads_.swap(next_);
}

}  // namespace engine
