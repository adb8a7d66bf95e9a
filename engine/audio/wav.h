// Making clips: from PCM samples in memory and from WAV files (16-bit integer or 32-bit float
// PCM, mono or stereo). Other encodings are refused with an error naming the file and why;
// there is no resampling and no streaming: a clip is decoded whole into floats.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/audio/audio.h"

namespace engine {

// Interleaved samples; channels must be 1 or 2 and rate above 0 (nullptr with `error` otherwise).
AudioClipPtr makeClip(std::string name, int sampleRate, int channels, std::span<const float> samples,
                      std::string& error);
AudioClipPtr makeClip(std::string name, int sampleRate, int channels, std::span<const int16_t> samples,
                      std::string& error);

// A WAV file's bytes; `name` is used for the clip and in the error.
AudioClipPtr decodeWav(std::string name, std::string_view bytes, std::string& error);
AudioClipPtr loadWav(const std::string& path, std::string& error);

}  // namespace engine
