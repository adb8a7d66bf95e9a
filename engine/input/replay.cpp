/*
 * Packs a recorded run into compact, checksummed bytes, unpacks them again, and moves them to and
 * from disk. encode writes a fixed head, the run's settings, a stream of input records and the
 * result, then patches in the total length and appends a CRC. decode checks the outer layers first
 * and then reads the fields in the order encode wrote them. Records hold differences from the last
 * record's frame and the last tilt, so both sides must update that running state at the same
 * points, and a change to one needs its mirror in the other. The first read error sticks and
 * becomes the reason decode reports.
 */
#include "engine/input/replay.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "engine/core/bits.h"

namespace engine {
namespace {
constexpr uint8_t kMagic[4] = {'H', 'L', 'R', 'P'};
constexpr size_t kFixedHead = 4 + 1 + 4;  // magic, format, total length
// Longer text is cut by Writer::text and refused by Reader::text, so both must use the same limit.
constexpr size_t kMaxText = 64;
// decode tests the frame count against this before it allocates the frame list, so a damaged count
// cannot ask for a huge block.
constexpr uint64_t kMaxFrames = 60ull * 60 * 60;  // an hour at 60 frames a second
constexpr uint64_t kMaxEvents = 4u << 20;
constexpr int32_t kTinyTilt = 32;     // a one-byte tilt change holds -32 ... 31 steps
constexpr int32_t kSmallTilt = 8192;  // a two-byte one -8192 ... 8191

// A record's head byte: bit 7 set is a tilt change one frame after the last record, its delta
// in the low six bits (bit 6 clear) or in those and the next byte (bit 6 set); otherwise the low
// four bits are the kind and bits 4-6 the frames advanced since the last record (7: a varint
// with the advance follows).
enum : uint8_t { kFrameTime = 13, kInFrame = 14, kEnd = 15 };

// The common reflected CRC-32: it starts from all ones, takes the low bit first and inverts the
// result.
uint32_t crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // The subtraction gives all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Interleaves the signs so that small negative numbers stay short as varints: 0, -1, 1, -2 become
// 0, 1, 2, 3.
uint64_t zigzag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
int64_t unzigzag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

class Writer {
public:
    std::vector<uint8_t> out;
    void u8(uint8_t v) { out.push_back(v); }
    // Seven bits a byte, lowest first, with the top bit meaning that more follow: 300 becomes 0xAC
    // 0x02.
    void varint(uint64_t v) {
        while (v >= 0x80) {
            out.push_back(static_cast<uint8_t>(v | 0x80));
            v >>= 7;
        }
        out.push_back(static_cast<uint8_t>(v));
    }
    void svarint(int64_t v) { varint(zigzag(v)); }
    // Lowest byte first by shifting, so the file does not depend on the machine's byte order.
    void fixed(uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void f32(float v) { fixed(bitCast<uint32_t>(v), 4); }
    void f64(double v) { fixed(bitCast<uint64_t>(v), 8); }
    void text(const std::string& s) {
        const size_t n = std::min(s.size(), kMaxText);
        varint(n);
        out.insert(out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
    }
    // A record head with its advance.
    void head(uint8_t kind, uint64_t advance) {
        // Advances 0 to 6 fit in bits 4-6, and 7 is the escape. Kind 2 with advance 3 is the byte
        // 0x32; with advance 200 it is 0x72 followed by the varint 0xC8 0x01.
        if (advance < 7) {
            u8(static_cast<uint8_t>(kind | (advance << 4)));
        } else {
            u8(static_cast<uint8_t>(kind | (7u << 4)));
            varint(advance);
        }
    }
};

// Reads within [p, end); the first read past the end sets `failed` with the byte it wanted.
class Reader {
public:
    // origin is the start of the whole file, not of the readable range, so that offsets in
    // messages count from the file's first byte.
    Reader(const uint8_t* p, const uint8_t* end, const uint8_t* origin) : p_(p), end_(end), origin_(origin) {}
    // Once set, reads return zero or empty and stop advancing, so a caller may read a run of
    // fields and test this once before using them.
    bool failed = false;
    std::string why;

    uint8_t u8() {
        if (!need(1)) return 0;
        return *p_++;
    }
    uint64_t varint() {
        uint64_t v = 0;
        // At most ten bytes are taken; a tenth that still asks for more is an error, which bounds
        // the loop on damaged input.
        for (int shift = 0; shift < 64; shift += 7) {
            const uint8_t b = u8();
            if (failed) return 0;
            v |= static_cast<uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
        fail("damaged: a number runs on past 64 bits");
        return 0;
    }
    int64_t svarint() { return unzigzag(varint()); }
    uint64_t fixed(int bytes) {
        if (!need(static_cast<size_t>(bytes))) return 0;
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(*p_++) << (8 * i);
        return v;
    }
    float f32() { return bitCast<float>(static_cast<uint32_t>(fixed(4))); }
    double f64() { return bitCast<double>(fixed(8)); }
    std::string text(const char* what) {
        const uint64_t n = varint();
        if (failed) return {};
        if (n > kMaxText) {
            fail(std::string("damaged: the ") + what + " is " + std::to_string(n) + " bytes long");
            return {};
        }
        if (!need(n)) return {};
        std::string s(reinterpret_cast<const char*>(p_), static_cast<size_t>(n));
        p_ += n;
        return s;
    }
    size_t offset() const { return static_cast<size_t>(p_ - origin_); }
    bool atEnd() const { return p_ == end_; }
    // Keeps the first reason, as later failures usually follow from it.
    void fail(std::string w) {
        if (failed) return;
        failed = true;
        why = std::move(w);
    }

private:
    bool need(uint64_t n) {
        if (failed) return false;
        // Compares with the bytes left instead of forming p_ + n, which could leave the buffer or
        // wrap for a huge n.
        if (static_cast<uint64_t>(end_ - p_) < n) {
            fail("damaged: a record runs past the end at byte " + std::to_string(offset()));
            return false;
        }
        return true;
    }
    const uint8_t* p_;
    const uint8_t* end_;
    const uint8_t* origin_;
};

// encode and decode both ask this whether two floats follow a record. TouchCancel has none, so it
// is left out.
bool hasPosition(InputEvent::Kind k) {
    using K = InputEvent::Kind;
    return k == K::TouchDown || k == K::TouchMove || k == K::TouchUp || k == K::MousePosition;
}
}  // namespace

const char* Replay::outcomeName(Outcome o) {
    switch (o) {
        case Outcome::Cleared: return "cleared";
        case Outcome::Timeout: return "timeout";
        case Outcome::Quit: return "quit";
    }
    return "quit";
}

std::vector<uint8_t> Replay::encode() const {
    Writer w;
    w.out.reserve(1024 + frames.size() * 2);
    w.out.insert(w.out.end(), std::begin(kMagic), std::end(kMagic));
    w.u8(static_cast<uint8_t>(format));
    w.fixed(0, 4);  // the total length, filled in below
    w.text(simVersion);
    w.text(build);
    w.text(platform);
    w.text(level);
    w.text(car);
    w.text(scene);
    w.varint(seed);
    w.f64(dt);
    w.varint(static_cast<uint64_t>(width));
    w.varint(static_cast<uint64_t>(height));
    // Bit 0 is touch steering and bit 1 a touch screen, so decode refuses values above 3.
    w.u8(static_cast<uint8_t>((steering == SteeringMode::Touch ? 1 : 0) | (touchScreen ? 2 : 0)));
    w.svarint(tiltSensitivity);
    w.svarint(tiltNeutral);
    w.varint(frames.size());

    uint64_t last = 0;  // the frame of the last record
    int32_t tilt = 0;
    for (uint64_t f = 0; f < frames.size(); ++f) {
        const Frame& fr = frames[f];
        // Only a frame whose time differs from the run's gets a record, so a steady run spends no
        // bytes here.
        if (fr.dt != dt) {
            w.head(kFrameTime, f - last);
            w.f64(fr.dt);
            // Events of this same frame now have advance 0, which also rules out the short tilt
            // form for them.
            last = f;
        }
        for (const Event& e : fr.events) {
            const InputEvent& in = e.input;
            // A tilt one frame after the last record, the usual case of a phone, in one or two bytes.
            auto shortTilt = [&] {
                // The short form has no room for a stage or an advance: it implies before the
                // frame and exactly one frame on. A tilt in frame 0 therefore takes the general
                // form.
                if (in.kind != InputEvent::Kind::Tilt || e.stage != Stage::BeforeFrame || f != last + 1) return false;
                const int32_t d = in.value - tilt;
                if (d >= -kTinyTilt && d < kTinyTilt) {
                    // The offset makes the delta non-negative: +5 becomes 37 and the byte 0xA5,
                    // while -32 becomes 0x80.
                    w.u8(static_cast<uint8_t>(0x80 | (d + kTinyTilt)));
                } else if (d >= -kSmallTilt && d < kSmallTilt) {
                    // Fourteen bits, the top six sharing the head byte: a delta of 100 gives 8292,
                    // or 0x2064, written as 0xE0 0x64.
                    const uint32_t v = static_cast<uint32_t>(d + kSmallTilt);
                    w.u8(static_cast<uint8_t>(0xC0 | (v >> 8)));
                    w.u8(static_cast<uint8_t>(v));
                } else {
                    return false;
                }
                return true;
            };
            if (shortTilt()) {
                // decode adds each delta to its own running tilt, so every path that writes a tilt
                // must update this one.
                tilt = in.value;
                last = f;
                continue;
            }
            if (e.stage == Stage::InFrame) {
                // The mark carries the advance, so the change after it has advance 0. From frame
                // 10 to 12, the mark says 2 and the change 0; decode refuses other pairs.
                w.head(kInFrame, f - last);
                last = f;
            }
            // The enum's number goes into the file as it stands: reordering InputEvent::Kind
            // changes the meaning of existing files, and a new kind must stay below kFrameTime.
            w.head(static_cast<uint8_t>(in.kind), f - last);
            last = f;
            switch (in.kind) {
                case InputEvent::Kind::Tilt:
                    w.svarint(static_cast<int64_t>(in.value) - tilt);
                    tilt = in.value;
                    break;
                case InputEvent::Kind::MouseButton:
                // The value takes the low seven bits and the top bit means pressed: Space, number
                // 11, going down is 0x8B.
                case InputEvent::Kind::Key: w.u8(static_cast<uint8_t>((in.value & 0x7f) | (in.down ? 0x80 : 0))); break;
                case InputEvent::Kind::Focus: w.u8(in.value ? 1 : 0); break;
                case InputEvent::Kind::MousePosition: break;
                default: w.svarint(in.value); break;  // a finger, the stick
            }
            if (hasPosition(in.kind)) {
                w.f32(in.pos.x);
                w.f32(in.pos.y);
            }
        }
    }
    w.u8(kEnd);
    w.u8(static_cast<uint8_t>(outcome));
    w.svarint(levelScore);
    w.varint(secondHashes.size());
    for (uint64_t h : secondHashes) w.fixed(h, 8);
    w.fixed(stateHash, 8);
    // The 4 counts the checksum that is still to be appended.
    const uint32_t total = static_cast<uint32_t>(w.out.size() + 4);
    // Must come before the checksum, which covers these length bytes at offsets 5 to 8.
    for (int i = 0; i < 4; ++i) w.out[5 + static_cast<size_t>(i)] = static_cast<uint8_t>(total >> (8 * i));
    w.fixed(crc32(w.out.data(), w.out.size()), 4);
    // out is a member of w, not a local variable, so without the move it would be copied.
    return std::move(w.out);
}

// Goes from the outside in: magic, format, length, checksum, then the fields, so the reason given
// can tell another version from a cut-off file or a damaged one. r is overwritten from the start,
// and after a false return it may be partly filled.
bool Replay::decode(const uint8_t* data, size_t size, Replay& r, std::string& why) {
    r = Replay{};
    if (size < 5 || std::memcmp(data, kMagic, 4) != 0) {
        why = size < 4 ? "not a replay: too short (" + std::to_string(size) + " bytes)" : "not a replay: no replay header";
        return false;
    }
    r.format = data[4];
    // Tested before the length and checksum because everything after this byte is laid out as the
    // format says.
    if (r.format != kFormat) {
        why = "made by another version: format " + std::to_string(r.format) + ", this game reads format " +
              std::to_string(kFormat);
        return false;
    }
    if (size < kFixedHead + 4) {
        why = "truncated: " + std::to_string(size) + " bytes, the header alone is " + std::to_string(kFixedHead + 4);
        return false;
    }
    uint32_t total = 0;
    for (int i = 0; i < 4; ++i) total |= static_cast<uint32_t>(data[5 + i]) << (8 * i);
    if (size < total) {
        why = "truncated: " + std::to_string(size) + " of " + std::to_string(total) + " bytes";
        return false;
    }
    if (size > total || total < kFixedHead + 4) {
        why = "damaged: " + std::to_string(size) + " bytes where the header says " + std::to_string(total);
        return false;
    }
    uint32_t crc = 0;
    for (int i = 0; i < 4; ++i) crc |= static_cast<uint32_t>(data[size - 4 + static_cast<size_t>(i)]) << (8 * i);
    if (crc != crc32(data, size - 4)) {
        why = "damaged: the checksum does not match";
        return false;
    }

    // Ends before the checksum's four bytes, so a field cannot be read out of them.
    Reader in(data + kFixedHead, data + size - 4, data);
    r.simVersion = in.text("simulation version");
    if (!in.failed && r.simVersion != kSimVersion) {
        why = "made by another version: simulation " + r.simVersion + ", this game runs " + kSimVersion;
        return false;
    }
    r.build = in.text("build");
    r.platform = in.text("platform");
    r.level = in.text("level");
    r.car = in.text("car");
    r.scene = in.text("scene");
    r.seed = in.varint();
    r.dt = in.f64();
    const uint64_t w = in.varint(), h = in.varint();
    const uint8_t steering = in.u8();
    const int64_t sensitivity = in.svarint(), neutral = in.svarint();
    const uint64_t frames = in.varint();
    // Also refuses NaN and infinity. Zero passes for a single frame, but the run's own time must
    // be above zero.
    auto sane = [](double dt) { return std::isfinite(dt) && dt >= 0 && dt <= 1; };
    if (!in.failed && !(sane(r.dt) && r.dt > 0)) in.fail("damaged: the frame time is not a time");
    if (!in.failed && (w < 16 || w > 16384 || h < 16 || h > 16384)) in.fail("damaged: the screen size is out of range");
    if (!in.failed && steering > 3) in.fail("damaged: unknown steering " + std::to_string(steering));
    // The game checks the settings against its own ranges; here only that they are settings.
    if (!in.failed && (sensitivity < 1 || sensitivity > 1000 || neutral < -1000 || neutral > 1000))
        in.fail("damaged: the tilt sensitivity or neutral is out of range");
    if (!in.failed && frames > kMaxFrames) in.fail("damaged: " + std::to_string(frames) + " frames is more than an hour");
    if (in.failed) {
        why = in.why;
        return false;
    }
    r.width = static_cast<int32_t>(w);
    r.height = static_cast<int32_t>(h);
    r.steering = steering & 1 ? SteeringMode::Touch : SteeringMode::Tilt;
    r.touchScreen = (steering & 2) != 0;
    r.tiltSensitivity = static_cast<int32_t>(sensitivity);
    r.tiltNeutral = static_cast<int32_t>(neutral);
    // Each frame starts with the run's time; frame-time records then overwrite the exceptions.
    r.frames.assign(frames, Frame{r.dt, {}});

    uint64_t f = 0;
    int32_t tilt = 0;
    uint64_t events = 0;
    bool inFrame = false;
    for (;;) {
        // Taken before the head byte is read, so messages name where the record starts.
        const size_t at = in.offset();
        const uint8_t b = in.u8();
        if (in.failed) break;
        uint64_t advance = 1;
        uint8_t kind = 0;
        if (b & 0x80) {
            kind = static_cast<uint8_t>(InputEvent::Kind::Tilt);
        } else {
            kind = b & 0x0f;
            advance = (b >> 4) & 7;
            if (advance == 7) advance = in.varint();
        }
        if (kind == kEnd) break;
        // The first test keeps a huge advance from wrapping the sum in the second. With 100 frames
        // and f at 98, an advance of 1 is accepted and 2 is refused. Passing here is what makes
        // indexing r.frames by f valid below.
        if (advance > frames || f + advance >= frames) {
            in.fail("damaged: a record at byte " + std::to_string(at) + " falls after the last frame");
            break;
        }
        f += advance;
        // This also refuses a short tilt after a mark, because its advance is always 1.
        if (inFrame && advance != 0) {
            in.fail("damaged: an in-frame mark at byte " + std::to_string(at) + " is not followed by its change");
            break;
        }
        if (kind == kFrameTime) {
            const double dt = in.f64();
            if (!in.failed && !sane(dt)) in.fail("damaged: a frame time at byte " + std::to_string(at) + " is not a time");
            r.frames[f].dt = dt;
            // After a failure the next head read fails as well, and the loop ends there.
            continue;
        }
        if (kind == kInFrame) {
            if (inFrame) in.fail("damaged: two in-frame marks at byte " + std::to_string(at));
            inFrame = true;
            continue;
        }
        // Kinds 13 to 15 were handled above, so this catches 10 to 12.
        if (kind > static_cast<uint8_t>(InputEvent::Kind::Stick)) {
            in.fail("damaged: unknown record " + std::to_string(kind) + " at byte " + std::to_string(at));
            break;
        }
        if (++events > kMaxEvents) {
            in.fail("damaged: more than " + std::to_string(kMaxEvents) + " input changes");
            break;
        }
        Event e;
        e.stage = inFrame ? Stage::InFrame : Stage::BeforeFrame;
        inFrame = false;
        e.input.kind = static_cast<InputEvent::Kind>(kind);
        if (b & 0x80) {
            // Reverses the offsets of encode: 0xE0 0x64 gives 0x2064, or 8292, and less 8192 that
            // is a delta of 100.
            if (b & 0x40)
                tilt += static_cast<int32_t>(((b & 0x3fu) << 8) | in.u8()) - kSmallTilt;
            else
                tilt += (b & 0x3f) - kTinyTilt;
            // Checked at every record, so the running sum cannot creep out of range over a long
            // file.
            if (!in.failed && (tilt < -InputState::kTiltSteps || tilt > InputState::kTiltSteps))
                in.fail("damaged: a tilt at byte " + std::to_string(at) + " is out of range");
            e.input.value = tilt;
        } else {
            switch (e.input.kind) {
                case InputEvent::Kind::Tilt: {
                    const int64_t next = tilt + in.svarint();
                    if (next < -InputState::kTiltSteps || next > InputState::kTiltSteps)
                        in.fail("damaged: a tilt at byte " + std::to_string(at) + " is out of range");
                    tilt = static_cast<int32_t>(next);
                    e.input.value = tilt;
                    break;
                }
                case InputEvent::Kind::MouseButton:
                case InputEvent::Kind::Key: {
                    const uint8_t v = in.u8();
                    // Values up to 127 pass here; on playback setMouseButton and InputState::apply
                    // ignore buttons and keys outside their ranges.
                    e.input.value = v & 0x7f;
                    e.input.down = (v & 0x80) != 0;
                    break;
                }
                case InputEvent::Kind::Focus: e.input.value = in.u8() ? 1 : 0; break;
                case InputEvent::Kind::MousePosition: break;
                case InputEvent::Kind::Stick: {
                    const int64_t v = in.svarint();
                    if (!in.failed && (v < -InputState::kTiltSteps || v > InputState::kTiltSteps))
                        in.fail("damaged: a stick at byte " + std::to_string(at) + " is out of range");
                    e.input.value = static_cast<int32_t>(v);
                    break;
                }
                // The four touch kinds. A finger id may be any 32-bit number, negative ones
                // included.
                default: {
                    const int64_t finger = in.svarint();
                    if (finger < INT32_MIN || finger > INT32_MAX) in.fail("damaged: a finger id at byte " + std::to_string(at));
                    e.input.value = static_cast<int32_t>(finger);
                }
            }
            if (hasPosition(e.input.kind)) {
                e.input.pos.x = in.f32();
                e.input.pos.y = in.f32();
                if (!in.failed && !(std::isfinite(e.input.pos.x) && std::isfinite(e.input.pos.y)))
                    in.fail("damaged: a position at byte " + std::to_string(at) + " is not a number");
            }
        }
        // Leaves before the event is stored, so a half-read one does not reach the frame.
        if (in.failed) break;
        r.frames[f].events.push_back(e);
    }
    if (!in.failed && inFrame) in.fail("damaged: an in-frame mark ends the input");
    const uint8_t outcome = in.u8();
    if (!in.failed && outcome > static_cast<uint8_t>(Outcome::Quit)) in.fail("damaged: unknown outcome " + std::to_string(outcome));
    r.outcome = static_cast<Outcome>(outcome);
    r.levelScore = in.svarint();
    const uint64_t n = in.varint();
    // Bounds the count by the length of the run: 600 frames allow at most 62 hashes.
    if (!in.failed && n > frames / 10 + 2) in.fail("damaged: " + std::to_string(n) + " hashes for " + std::to_string(frames) + " frames");
    for (uint64_t i = 0; i < n && !in.failed; ++i) r.secondHashes.push_back(in.fixed(8));
    r.stateHash = in.fixed(8);
    // Leftover bytes mean the fields were not read as they were written, even though the checksum
    // matched.
    if (!in.failed && !in.atEnd()) in.fail("damaged: " + std::to_string(size - 4 - in.offset()) + " bytes after the end");
    if (in.failed) {
        why = in.why;
        return false;
    }
    return true;
}

bool Replay::read(const std::string& path, Replay& out, std::string& why) {
    std::error_code ec;
    // On some systems a folder opens as a stream and fails only when read, which would give a less
    // useful reason. A missing path returns false here and is reported by the open below.
    if (std::filesystem::is_directory(path, ec)) {
        why = "it is a folder";
        return false;
    }
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        why = std::string("cannot read it: ") + std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> bytes;
    char buf[8192];
    // The last chunk is usually short, which makes read report failure although bytes arrived;
    // gcount keeps them. A 10000-byte file comes as 8192 and then 1808.
    while (f.read(buf, sizeof buf) || f.gcount() > 0) {
        bytes.insert(bytes.end(), buf, buf + f.gcount());
        // Tested inside the loop so that an endless source stops near 64 MiB instead of filling
        // memory.
        if (bytes.size() > (64u << 20)) {
            why = "damaged: larger than any replay";
            return false;
        }
    }
    // Reaching the end sets only the eof and fail bits, so bad means a real read error.
    if (f.bad()) {
        why = "cannot read it";
        return false;
    }
    return decode(bytes.data(), bytes.size(), out, why);
}

namespace {
// Called by write between the flush and the fsync when set; null means no call.
void (*gSyncHook)() = nullptr;
}

void Replay::setSyncHook(void (*hook)()) { gSyncHook = hook; }

// Writes a neighbouring .part file, syncs it and then renames it over path, so an interrupted
// write leaves an earlier replay under that name intact.
bool Replay::write(const std::string& path, std::string& why) const {
    const std::vector<uint8_t> bytes = encode();
    const std::string tmp = path + ".part";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        why = std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // ok stands on the right of each && so that the call still runs after an earlier failure;
    // fclose in particular must run to release the file.
    ok = std::fflush(f) == 0 && ok;
    if (gSyncHook) gSyncHook();
    ok = fsync(fileno(f)) == 0 && ok;  // on the disk before it takes the name
    ok = std::fclose(f) == 0 && ok;
    if (ok) {
        std::error_code ec;
        std::filesystem::rename(tmp, path, ec);
        if (ec) {
            why = ec.message();
            ok = false;
        } else {
            // The new name kept on the disk too.
            const std::string folder = std::filesystem::path(path).parent_path().string();
            // Best effort: the replay is already in place, so a folder that cannot be opened or
            // synced does not fail the write. A bare file name has an empty parent, and the
            // current folder stands in for it.
            FILE* d = std::fopen(folder.empty() ? "." : folder.c_str(), "r");
            if (d) {
                fsync(fileno(d));
                std::fclose(d);
            }
        }
    } else {
        why = std::strerror(errno);
    }
    // Covers a failed rename as well as a failed write, so no partial file is left behind under
    // the temporary name.
    if (!ok) std::remove(tmp.c_str());
    return ok;
}

}  // namespace engine
