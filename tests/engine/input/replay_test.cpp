// The replay file: every kind of input change survives the trip through the bytes, a phone's
// minute of tilt stays small, and a spoilt file is refused with what is wrong with it.
#include "engine/input/replay.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using engine::InputEvent;
using engine::Replay;
using K = InputEvent::Kind;

// Builds the replay that three of the tests below encode. Events are appended in call order, and
// the round-trip test compares them as ordered lists, so frame 2 has to come back as tilt, touch,
// mouse position.
Replay sample() {
    Replay r;
    r.build = "0.1.0";
    r.platform = "android";
    r.level = "level7";
    r.car = "playercar04";
    r.scene = "snow";
    // All 64 bits are set. A trip through a double would round this to 2^64, and a narrower
    // integer would drop the upper bits.
    r.seed = 0xFFFFFFFFFFFFFFFFull;
    r.width = 2400;
    r.height = 1080;
    r.steering = engine::SteeringMode::Touch;
    r.tiltSensitivity = 170;
    r.tiltNeutral = -250;
    r.touchScreen = true;
    // The frames must exist before at() runs, because it indexes them without a bounds check. The
    // highest index used below is 399, the last of the 400.
    r.frames.assign(400, Replay::Frame{r.dt, {}});
    auto at = [&](size_t f, InputEvent e, Replay::Stage st = Replay::Stage::BeforeFrame) {
        r.frames[f].events.push_back({e, st});
    };
    at(0, {K::Tilt, -300, false, {}});               // far from zero, first frame: the long form
    at(1, {K::Tilt, -290, false, {}});               // one frame on, tiny: one byte
    at(2, {K::Tilt, 7000, false, {}});               // one frame on, small: two bytes
    // Though added later, this lands in frame 1 behind the -290. In frame order the tilts run
    // -300, -290, 10000, 7000, so the change into frame 2 is -3000 and not +7290.
    at(1, {K::Tilt, 10000, false, {}});              // a second change in the same frame
    at(2, {K::TouchDown, 3, false, {100.5f, 7.25f}});
    // Both coordinates lie outside the 2400 by 1080 screen, so positions have to be kept as they
    // are and not clamped to it.
    at(2, {K::MousePosition, 0, false, {-1.0f, 1e6f}});
    at(9, {K::TouchMove, 3, false, {101, 8}});
    at(9, {K::TouchUp, 3, false, {102, 9}});
    at(10, {K::TouchDown, 90, false, {640, 360}}, Replay::Stage::InFrame);
    at(11, {K::TouchCancel, -5, false, {}});
    at(12, {K::MouseButton, 2, true, {}});
    at(12, {K::Key, static_cast<int32_t>(engine::Key::Escape), true, {}});
    at(13, {K::Key, static_cast<int32_t>(engine::Key::Escape), false, {}});
    at(14, {K::Stick, -10000, false, {}});
    at(15, {K::Stick, 4321, false, {}});
    // The previous event is in frame 15, so the gap is 285 frames, more than a single byte can
    // count.
    at(300, {K::Focus, 0, false, {}});                // a long gap: the advance as a varint
    at(399, {K::Tilt, -10000, false, {}});
    // Frame 5 has no events, so its length has to be kept even where there is no input to hang it
    // on.
    r.frames[5].dt = 0.05;                            // a frame of its own length
    r.outcome = Replay::Outcome::Timeout;
    r.levelScore = -7;
    r.secondHashes = {1, 0xdeadbeefcafef00dull};
    r.stateHash = 42;
    return r;
}

TEST(Replay, EveryKindOfChangeComesBackAsItWent) {
    const Replay r = sample();
    const std::vector<uint8_t> bytes = r.encode();
    Replay back;
    std::string why;
    ASSERT_TRUE(Replay::decode(bytes.data(), bytes.size(), back, why)) << why;
    EXPECT_EQ(back.build, r.build);
    EXPECT_EQ(back.platform, r.platform);
    EXPECT_EQ(back.level, r.level);
    EXPECT_EQ(back.car, r.car);
    EXPECT_EQ(back.scene, r.scene);
    EXPECT_EQ(back.seed, r.seed);
    // The comparison is exact: a step rounded on its way through the file would make a replay
    // drift from the original run.
    EXPECT_EQ(back.dt, r.dt);
    EXPECT_EQ(back.width, 2400);
    EXPECT_EQ(back.height, 1080);
    EXPECT_EQ(back.steering, engine::SteeringMode::Touch);
    EXPECT_EQ(back.tiltSensitivity, 170);
    EXPECT_EQ(back.tiltNeutral, -250);
    EXPECT_TRUE(back.touchScreen);
    // A fatal check, because the loop below indexes both frame lists with the same f.
    ASSERT_EQ(back.frames.size(), r.frames.size());
    for (size_t f = 0; f < r.frames.size(); ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(back.frames[f].dt, r.frames[f].dt);
        EXPECT_EQ(back.frames[f].events, r.frames[f].events);
    }
    EXPECT_EQ(back.outcome, Replay::Outcome::Timeout);
    EXPECT_EQ(back.levelScore, -7);
    EXPECT_EQ(back.secondHashes, r.secondHashes);
    EXPECT_EQ(back.stateHash, 42u);
}

// A minute of a hand holding a phone: the tilt drifts and shakes a little every frame.
TEST(Replay, AMinuteOfPhoneTiltIsUnderTenKilobytes) {
    Replay r;
    r.frames.assign(3600, Replay::Frame{r.dt, {}});
    for (size_t f = 0; f < r.frames.size(); ++f) {
        const double t = static_cast<double>(f) / 60.0;
        // Two slow waves make the drift and the last term the shake. Between neighbouring frames
        // the tilt moves by about 0.026 at most, so successive values stay close together even
        // though each frame carries an event.
        const double tilt = 0.35 * std::sin(t * 1.7) + 0.1 * std::sin(t * 5.3) + 0.004 * std::sin(static_cast<double>(f) * 2.1);
        r.frames[f].events.push_back({{K::Tilt, static_cast<int32_t>(std::lround(tilt * engine::InputState::kTiltSteps)), false, {}}, {}});
    }
    r.secondHashes.assign(60, 0x1234);
    // The limit of 10240 bytes over 3600 frames leaves about 2.8 bytes a frame, with the header
    // and the sixty hashes included.
    const size_t size = r.encode().size();
    EXPECT_LT(size, 10u * 1024) << size;
}

TEST(Replay, SpoiltFilesAreRefusedWithTheirReason) {
    const std::vector<uint8_t> good = sample().encode();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    // Flips a single bit in a copy and keeps the length, so the size of the file gives no hint of
    // the damage.
    auto flip = [&](size_t at) {
        std::vector<uint8_t> b = good;
        b[at] ^= 0x04;
        return b;
    };
    std::vector<uint8_t> otherFormat = good;
    // Nothing else in the bytes is adjusted to match, so the format has to be reported ahead of
    // any complaint about the checksum.
    otherFormat[4] = 1;  // the format before this one: what older builds kept
    // Cut files must be told apart from altered ones: losing the last byte reads as truncated,
    // while one extra byte reads as damaged. The empty case may pass a null pointer along with its
    // size of zero.
    const Case cases[] = {
        {"empty", {}, "not a replay"},
        {"another file", {'{', '}', '\n', 0, 0, 0, 0, 0, 0, 0}, "not a replay"},
        {"cut in the header", {good.begin(), good.begin() + 7}, "truncated"},
        {"cut in the input", {good.begin(), good.begin() + static_cast<long>(good.size() / 2)}, "truncated"},
        {"one byte short", {good.begin(), good.end() - 1}, "truncated"},
        {"a byte too many", [&] { auto b = good; b.push_back(0); return b; }(), "damaged"},
        {"a bit flipped in the input", flip(good.size() / 2), "damaged"},
        {"a bit flipped in the checksum", flip(good.size() - 2), "damaged"},
        {"another format", otherFormat, "another version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Replay r;
        std::string why;
        EXPECT_FALSE(Replay::decode(c.bytes.data(), c.bytes.size(), r, why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

TEST(Replay, AnotherSimulationVersionIsRefusedByName) {
    Replay r = sample();
    // Set before encoding, so the file itself is well formed and its simulation version is the
    // sole ground for refusing it.
    r.simVersion = "sim-0";
    const std::vector<uint8_t> bytes = r.encode();
    Replay back;
    std::string why;
    EXPECT_FALSE(Replay::decode(bytes.data(), bytes.size(), back, why));
    EXPECT_NE(why.find("another version"), std::string::npos) << why;
    EXPECT_NE(why.find("sim-0"), std::string::npos) << why;
}

}  // namespace
