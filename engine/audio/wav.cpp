/*
 * Turns samples or WAV bytes into clips of floats. loadWav reads the whole file and passes it to
 * decodeWav, which walks the chunks, remembers the format and, at the first data chunk, unpacks
 * the samples for the matching makeClip. Both makeClip overloads put the shape through checkShape
 * before allocating. A failure at any stage fills error and returns null; on success error is left
 * untouched.
 */
#include "engine/audio/wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace engine {
namespace {
bool checkShape(const std::string& name, int rate, int channels, size_t count, std::string& error) {
    if (channels != 1 && channels != 2) {
        error = name + ": " + std::to_string(channels) + " channels (mono or stereo are played)";
        return false;
    }
    if (rate <= 0) {
        error = name + ": sample rate " + std::to_string(rate) + " is not above 0";
        return false;
    }
    // The channel test has to come first, since this divides by channels. 7 stereo samples fail
    // here; mono passes with any count.
    if (count % static_cast<size_t>(channels) != 0) {
        error = name + ": " + std::to_string(count) + " samples do not fill whole stereo frames";
        return false;
    }
    return true;
}

uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Built byte by byte, so the host's byte order and the pointer's alignment do not matter. Each
// byte is widened before shifting, because p[3] << 24 as an int could reach the sign bit.
uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

constexpr uint16_t kPcm = 1, kFloat = 3, kExtensible = 0xFFFE;
}  // namespace

AudioClipPtr makeClip(std::string name, int sampleRate, int channels, std::span<const float> samples,
                      std::string& error) {
    if (!checkShape(name, sampleRate, channels, samples.size(), error)) return nullptr;
    auto c = std::make_shared<AudioClip>();
    c->name = std::move(name);
    c->sampleRate = sampleRate;
    c->channels = channels;
    c->samples.reserve(samples.size());
    // A NaN would poison the whole mix; out-of-range values are clipped like a device would.
    for (float f : samples) c->samples.push_back(std::isnan(f) ? 0.0f : std::clamp(f, -1.0f, 1.0f));
    return c;
}

AudioClipPtr makeClip(std::string name, int sampleRate, int channels, std::span<const int16_t> samples,
                      std::string& error) {
    if (!checkShape(name, sampleRate, channels, samples.size(), error)) return nullptr;
    auto c = std::make_shared<AudioClip>();
    c->name = std::move(name);
    c->sampleRate = sampleRate;
    c->channels = channels;
    c->samples.reserve(samples.size());
    // Maps -32768 to exactly -1 and 32767 to just under 1, so no clamping is needed.
    for (int16_t s : samples) c->samples.push_back(static_cast<float>(s) / 32768.0f);
    return c;
}

AudioClipPtr decodeWav(std::string name, std::string_view bytes, std::string& error) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    // Reads name by reference, so name may be moved from only in a return that no longer needs
    // fail.
    auto fail = [&](const std::string& why) -> AudioClipPtr {
        error = name + ": " + why;
        return nullptr;
    };
    // The length test comes first so that neither comparison reads past a short input. The size
    // stored in bytes 4 to 7 is not consulted.
    if (n < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
        return fail("not a WAV file (no RIFF/WAVE header)");

    bool haveFmt = false;
    uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
    uint32_t rate = 0;
    for (size_t at = 12; at + 8 <= n;) {
        const uint32_t size = le32(b + at + 4);
        const size_t body = at + 8;
        // The loop condition guarantees body <= n, so the subtraction cannot wrap, whereas body +
        // size could where size_t is 32 bits.
        if (size > n - body) {
            return fail("chunk '" + std::string(bytes.substr(at, 4)) + "' at byte " + std::to_string(at) +
                        " runs past the end of the file");
        }
        if (std::memcmp(b + at, "fmt ", 4) == 0) {
            // The last field read below ends at byte 16 of the chunk.
            if (size < 16) return fail("format chunk too short");
            format = le16(b + body);
            channels = le16(b + body + 2);
            rate = le32(b + body + 4);
            blockAlign = le16(b + body + 12);
            bits = le16(b + body + 14);
            // The extensible header carries the real format in its sub-format's first two bytes.
            if (format == kExtensible) {
                if (size < 40) return fail("extensible format chunk too short");
                format = le16(b + body + 24);
            }
            haveFmt = true;
        } else if (std::memcmp(b + at, "data", 4) == 0) {
            if (!haveFmt) return fail("data chunk before the format chunk");
            const bool pcm16 = format == kPcm && bits == 16;
            const bool float32 = format == kFloat && bits == 32;
            // Past this test bits is 16 or 32, so bits / 8 below is 2 or 4.
            if (!pcm16 && !float32) {
                const std::string kind = format == kPcm     ? "integer"
                                         : format == kFloat ? "float"
                                                            : "encoding " + std::to_string(format);
                return fail(kind + " samples of " + std::to_string(bits) +
                            " bits (16-bit PCM or 32-bit float are read)");
            }
            if (blockAlign != channels * (bits / 8)) return fail("block size does not match the sample format");
            // The upper limit also keeps the rate well inside int for the casts below.
            if (rate == 0 || rate > 384000) return fail("sample rate " + std::to_string(rate) + " out of range");
            if (size % blockAlign != 0) return fail("data chunk ends inside a sample frame");
            const unsigned char* d = b + body;
            // Counts single samples, not frames: 8 bytes of 16-bit stereo are 4 samples in 2
            // frames.
            const size_t count = size / (bits / 8);
            if (pcm16) {
                std::vector<int16_t> s(count);
                for (size_t i = 0; i < count; ++i) s[i] = static_cast<int16_t>(le16(d + 2 * i));
                return makeClip(std::move(name), static_cast<int>(rate), channels, std::span<const int16_t>(s), error);
            }
            std::vector<float> s(count);
            for (size_t i = 0; i < count; ++i) {
                // le32 puts the bytes in host order and memcpy then reuses those bits as a float,
                // without converting the value or breaking aliasing rules.
                uint32_t u = le32(d + 4 * i);
                std::memcpy(&s[i], &u, 4);
            }
            return makeClip(std::move(name), static_cast<int>(rate), channels, std::span<const float>(s), error);
        }
        // A 5 byte chunk with its body at 20 puts the next header at 26, not 25. If the final pad
        // byte is absent, at passes n and the loop simply ends.
        at = body + size + (size & 1);  // chunks are padded to an even length
    }
    return fail(haveFmt ? "no data chunk" : "no format chunk");
}

AudioClipPtr loadWav(const std::string& path, std::string& error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = path + ": cannot be read";
        return nullptr;
    }
    std::ostringstream ss;
    // An empty file yields an empty string here, which decodeWav refuses for its missing header.
    ss << f.rdbuf();
    return decodeWav(path, ss.str(), error);
}

}  // namespace engine
