/*
 * Playback is tested by stepping the engine by hand and reading back source times and a snapshot
 * of the mixer's voices, so gains and positions are checked as numbers and not by ear. Those tests
 * share process-wide engine, mixer, clock, trace and log state, which the fixture resets around
 * each one. The WAV tests need no engine: they compose a file in memory, decode it, and compare
 * the samples or look for the file name and the fault in the error text. The last test passes PCM
 * samples straight to the clip maker.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/audio/wav.h"
#include "engine/core/engine.h"
#include "engine/core/entity.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/trace.h"

using namespace engine;

namespace {

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override { resetAudio(); }
    void TearDown() override { resetAudio(); }
    static void resetAudio() {
        Engine::reset();
        AudioMixer::reset();
        trace::reset();
        Time::reset();
        log::reset();
        // Turned off after the log reset, so that the reset cannot switch echo back on.
        log::setEcho(false);
    }
    // A clip `seconds` long at 100 frames a second, so lengths are exact.
    static AudioClipPtr clip(float seconds, const char* name = "c") {
        std::string error;
        // Rounding keeps a product that lands just under a whole number from losing a frame; 0.5 s
        // gives 50 frames. The constant sample value does not matter, since the playback tests
        // look at gain and position.
        std::vector<float> s(static_cast<size_t>(std::lround(seconds * 100)), 0.25f);
        auto c = makeClip(name, 100, 1, std::span<const float>(s), error);
        EXPECT_TRUE(c) << error;
        return c;
    }
    static AudioSource* source(AudioClipPtr c = nullptr) {
        auto* s = Engine::get().create("speaker")->addComponent<AudioSource>();
        s->clip = std::move(c);
        return s;
    }
    static void advance(double seconds, double dt = 0.05) {
        // The small margin absorbs rounding in the running sum. Ten steps of 0.05 add up to
        // slightly less than 0.5, and without the margin an eleventh frame would run. A span that
        // is not a multiple of dt is rounded up to a whole frame.
        for (double t = 0; t < seconds - 1e-9; t += dt) Engine::get().frame(dt);
    }
    static std::vector<Voice> voices() {
        std::vector<Voice> v;
        AudioMixer::get().snapshot(v);
        return v;
    }
};

TEST_F(AudioTest, PlayStopAndLoop) {
    AudioSource* s = source(clip(1.0f));
    EXPECT_FALSE(s->isPlaying());
    s->play();
    EXPECT_TRUE(s->isPlaying());
    advance(0.5);
    EXPECT_NEAR(s->time(), 0.5, 1e-4);
    s->play();  // restarts from the start
    // The tolerance is far below one frame of the clip, so this accepts a restart and not merely a
    // small step back.
    EXPECT_NEAR(s->time(), 0.0, 1e-9);
    advance(0.2);
    s->stop();
    EXPECT_FALSE(s->isPlaying());
    // Stopping rewinds as well as silencing, so it does not behave like a pause.
    EXPECT_EQ(s->time(), 0);
    advance(0.2);
    EXPECT_EQ(s->time(), 0) << "a stopped source does not move";

    s->play();
    advance(1.1);
    EXPECT_FALSE(s->isPlaying()) << "a clip that is not looped ends";

    s->loop = true;
    s->play();
    advance(2.3);
    EXPECT_TRUE(s->isPlaying());
    // 2.3 s through a 1 s clip is two full passes and 0.3 s of the third. The looser tolerance
    // leaves room for error gathered over 46 steps.
    EXPECT_NEAR(s->time(), 0.3, 1e-3) << "a loop wraps to the start";

    AudioSource* none = source();
    none->play();
    EXPECT_FALSE(none->isPlaying()) << "nothing to play without a clip";
}

TEST_F(AudioTest, OneShotsPlayOverTheClipWithoutReplacingIt) {
    auto music = clip(2.0f, "music");
    AudioSource* s = source(music);
    s->volume = 0.8f;

    s->playOneShot(clip(0.5f, "click"), 0.5f);
    EXPECT_EQ(s->clip, music);
    EXPECT_TRUE(s->isPlaying()) << "a sounding one-shot makes the source busy";
    advance(0.6);
    EXPECT_FALSE(s->isPlaying()) << "and free again once it has ended";

    s->play();
    advance(0.5);
    s->playOneShot(clip(0.5f, "click"), 0.5f);
    s->playOneShot(clip(0.5f, "click"), 1.0f);
    EXPECT_NEAR(s->time(), 0.5, 1e-4) << "the clip goes on where it was";
    auto v = voices();
    // The clip's voice comes first, then the one-shots in the order they were started; the indexes
    // below depend on that. A one-shot's gain is the source volume times its own scale: 0.8 × 0.5
    // = 0.4 and 0.8 × 1.0 = 0.8.
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].clip, music);
    EXPECT_FLOAT_EQ(v[1].gain, 0.4f);
    EXPECT_FLOAT_EQ(v[2].gain, 0.8f);

    s->stop();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(voices().empty()) << "stop silences the one-shots too";

    // A null one-shot is ignored and must not leave the source busy.
    s->playOneShot(nullptr);
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioTest, MutedSourceKeepsMovingAndIsHeardWhereItIs) {
    AudioSource* s = source(clip(2.0f));
    s->volume = 0.6f;
    s->play();
    advance(0.2);
    s->setMute(true);
    s->playOneShot(clip(1.0f));
    advance(0.3);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.5, 1e-4);
    // Muted voices stay in the snapshot with zero gain. If they were dropped, their positions
    // could not keep advancing.
    for (const Voice& v : voices()) EXPECT_EQ(v.gain, 0.0f) << "voice " << v.id;

    s->setMute(false);
    auto v = voices();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_FLOAT_EQ(v[0].gain, 0.6f);
    // The clip ran 0.2 s before the mute and 0.3 s during it. The one-shot was started while
    // muted, so it stands at 0.3 s.
    EXPECT_NEAR(v[0].position, 0.5, 1e-4);
    EXPECT_NEAR(v[1].position, 0.3, 1e-4);
}

TEST_F(AudioTest, MusicAndEffectsFollowTheirOwnVolumesAndAnAdsSoundNeither) {
    AudioSource* music = source(clip(2.0f));
    music->music = true;
    music->volume = 0.5f;
    AudioSource* effect = source(clip(2.0f));
    effect->volume = 0.8f;
    AudioSource* ad = source(clip(2.0f));
    ad->ignoreListenerVolume = true;
    for (AudioSource* s : {music, effect, ad}) s->play();
    effect->playOneShot(clip(1.0f), 0.5f);
    AudioMixer::get().musicVolume = 0.4f;
    AudioMixer::get().effectsVolume = 0.25f;
    auto v = voices();
    // The three clips come in the order they were played, with the one-shot after them. Music
    // comes to 0.5 × 0.4 = 0.2, the effect to 0.8 × 0.25 = 0.2 and its one-shot to half of that,
    // 0.1. The ad ignores both category volumes and stays at 1.
    ASSERT_EQ(v.size(), 4u);
    EXPECT_FLOAT_EQ(v[0].gain, 0.5f * 0.4f) << "music";
    EXPECT_FLOAT_EQ(v[1].gain, 0.8f * 0.25f) << "an effect";
    EXPECT_FLOAT_EQ(v[2].gain, 1.0f) << "not the game's own sound";
    EXPECT_FLOAT_EQ(v[3].gain, 0.8f * 0.25f * 0.5f) << "an effect's one-shot";
}

TEST_F(AudioTest, ListenerVolumeStaysWithinZeroToOne) {
    // NaN needs its own case because it fails every comparison, so a plain clamp can pass it
    // through unchanged; here it has to become 0.
    struct Case {
        float in, out;
    } cases[] = {{0.5f, 0.5f}, {0, 0}, {1, 1}, {-0.5f, 0}, {3, 1}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (auto c : cases) {
        AudioListener::setVolume(c.in);
        EXPECT_EQ(AudioListener::volume(), c.out) << "set " << c.in;
    }
    // The last case leaves the volume at 0, so reading 1 afterwards proves that the reset restored
    // it.
    AudioMixer::reset();
    EXPECT_EQ(AudioListener::volume(), 1);
}

TEST_F(AudioTest, PlayOnAwakeSetInCodeStartsWithTheSceneAndOnReenable) {
    AudioSource* s = source(clip(1.0f));
    s->playOnAwake = true;  // set after the component woke, as scene code does
    Engine::get().frame(0.1);
    EXPECT_TRUE(s->isPlaying());

    s->entity().setActive(false);
    EXPECT_FALSE(s->isPlaying()) << "a disabled source falls silent";
    s->entity().setActive(true);
    EXPECT_TRUE(s->isPlaying());
    // The source had already moved on by a frame of 0.1 s, so zero here means it started over and
    // did not resume.
    EXPECT_EQ(s->time(), 0);
}

TEST_F(AudioTest, DestroyedSourceLeavesNoVoice) {
    AudioSource* s = source(clip(1.0f));
    s->play();
    s->playOneShot(clip(1.0f));
    Engine::get().destroy(&s->entity());
    // The voices are checked after a few frames, so the test does not demand that they vanish
    // inside destroy() itself.
    advance(0.1);
    EXPECT_TRUE(voices().empty());
    EXPECT_EQ(AudioMixer::get().oneShotCount(), 0u);
}

// WAV files built byte by byte, so each fixture shows the one thing it is about.
struct Wav {
    // The tests fill this struct by position, so the order of the fields matters: format,
    // channels, bits, rate, samples, extra chunk, extensible. Format 1 is integer PCM and 3 is
    // floating point.
    uint16_t format = 1, channels = 1, bits = 16;
    uint32_t rate = 8000;
    std::string samples;  // raw data chunk
    std::string extraChunk;
    bool extensible = false;

    // WAV numbers are little-endian. Writing the low byte first by shifting gives the same file on
    // any host.
    static void put16(std::string& s, uint16_t v) { s += char(v & 0xff), s += char(v >> 8); }
    static void put32(std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xff);
    }
    // Puts the file together from the inside out, because each chunk's size is written before its
    // content and must be known by then. The sizes always agree with the content; tests that want
    // a broken file cut the result afterwards.
    std::string bytes() const {
        std::string fmt;
        put16(fmt, extensible ? 0xFFFE : format);
        put16(fmt, channels);
        put32(fmt, rate);
        // Multiplying before dividing keeps sample sizes below a byte from vanishing: 8000 × 1 × 4
        // / 8 is 4000, while 4 / 8 alone would be 0.
        put32(fmt, rate * channels * bits / 8);
        put16(fmt, static_cast<uint16_t>(channels * bits / 8));
        put16(fmt, bits);
        // The extension is 22 bytes: valid bits (2), channel mask (4) and a 16-byte sub-format
        // whose first two bytes hold the real format code. A reader has to look there, as the main
        // format field only says 0xFFFE.
        if (extensible) {
            put16(fmt, 22);
            put16(fmt, bits);
            put32(fmt, 0);
            put16(fmt, format);
            fmt += std::string(14, '\0');
        }
        std::string body = "WAVEfmt ";
        put32(body, static_cast<uint32_t>(fmt.size()));
        body += fmt;
        // Placed ahead of the data chunk, so the decoder must step over it to reach the samples.
        body += extraChunk;
        body += "data";
        put32(body, static_cast<uint32_t>(samples.size()));
        body += samples;
        std::string out = "RIFF";
        // The RIFF size counts everything after this field, including the WAVE tag, so it is the
        // file length less 8.
        put32(out, static_cast<uint32_t>(body.size()));
        return out + body;
    }
};

std::string pcm16(std::initializer_list<int16_t> v) {
    std::string s;
    for (int16_t x : v) Wav::put16(s, static_cast<uint16_t>(x));
    return s;
}
std::string f32(std::initializer_list<float> v) {
    std::string s;
    for (float x : v) {
        uint32_t u;
        // Copying the bytes takes the float's bit pattern without the undefined behaviour of a
        // pointer cast.
        std::memcpy(&u, &x, 4);
        Wav::put32(s, u);
    }
    return s;
}

TEST(WavTest, ReadsPcm16AndFloatMonoAndStereo) {
    std::string listChunk = "LIST";
    // The declared size is 3 although four bytes follow. A reader that does not round up to an
    // even offset would start on the padding byte and miss the data chunk.
    Wav::put32(listChunk, 3);
    listChunk += "abc";
    listChunk += '\0';  // odd chunks are padded

    // 16-bit samples are divided by 32768, so 16384 becomes 0.5, -32768 becomes exactly -1 and
    // 32767 falls just short of 1. Float samples beyond that range are limited to it. Stereo stays
    // interleaved, left then right.
    struct Case {
        const char* label;
        Wav wav;
        int channels;
        std::vector<float> expect;
    } cases[] = {
        {"16-bit mono", {1, 1, 16, 8000, pcm16({0, 16384, -32768, 32767})}, 1, {0, 0.5f, -1, 32767 / 32768.0f}},
        {"16-bit stereo", {1, 2, 16, 44100, pcm16({100, -100, 0, 0})}, 2, {100 / 32768.0f, -100 / 32768.0f, 0, 0}},
        {"float mono, clipped", {3, 1, 32, 48000, f32({0.25f, -2.0f, 1.5f})}, 1, {0.25f, -1, 1}},
        {"float stereo", {3, 2, 32, 22050, f32({0.1f, -0.1f})}, 2, {0.1f, -0.1f}},
        {"extensible 16-bit", {1, 1, 16, 8000, pcm16({8192}), "", true}, 1, {0.25f}},
        {"skips other chunks", {1, 1, 16, 8000, pcm16({-16384}), listChunk}, 1, {-0.5f}},
    };
    for (auto& c : cases) {
        std::string error;
        auto clip = decodeWav("sounds/test.wav", c.wav.bytes(), error);
        ASSERT_TRUE(clip) << c.label << ": " << error;
        EXPECT_EQ(clip->sampleRate, static_cast<int>(c.wav.rate)) << c.label;
        EXPECT_EQ(clip->channels, c.channels) << c.label;
        ASSERT_EQ(clip->samples.size(), c.expect.size()) << c.label;
        for (size_t i = 0; i < c.expect.size(); ++i) EXPECT_FLOAT_EQ(clip->samples[i], c.expect[i]) << c.label << " #" << i;
    }
}

TEST(WavTest, BadFilesAreRefusedNamingTheFileAndTheFault) {
    std::string truncated = Wav{1, 1, 16, 8000, pcm16({1, 2, 3, 4})}.bytes();
    // The whole file is 52 bytes. Cutting 3 leaves the data chunk declaring 8 bytes with only 5
    // present.
    truncated.resize(truncated.size() - 3);
    // Each entry pairs a file with a fragment its error must contain. The half frame holds three
    // 16-bit samples in stereo, 6 bytes where a frame takes 4. The file without data is cut at
    // byte 36, just before the data chunk's name.
    struct Case {
        const char* label;
        std::string bytes;
        const char* expect;
    } cases[] = {
        {"empty", "", "not a WAV file"},
        {"other format", "OggS\0\0\0\0WAVE", "not a WAV file"},
        {"24-bit", Wav{1, 1, 24, 8000, std::string(6, '\0')}.bytes(), "24 bits"},
        {"compressed", Wav{2, 1, 4, 8000, std::string(4, '\0')}.bytes(), "encoding 2"},
        {"five channels", Wav{1, 5, 16, 8000, std::string(10, '\0')}.bytes(), "5 channels"},
        {"no rate", Wav{1, 1, 16, 0, pcm16({1})}.bytes(), "sample rate 0"},
        {"truncated data", truncated, "runs past the end"},
        {"half a frame", Wav{1, 2, 16, 8000, pcm16({1, 2, 3})}.bytes(), "inside a sample frame"},
        {"no data", Wav{1, 1, 16, 8000, ""}.bytes().substr(0, 36), "no data chunk"},
    };
    for (auto& c : cases) {
        std::string error;
        EXPECT_FALSE(decodeWav("sounds/bad.wav", c.bytes, error)) << c.label;
        EXPECT_NE(error.find("sounds/bad.wav"), std::string::npos) << c.label << ": " << error;
        EXPECT_NE(error.find(c.expect), std::string::npos) << c.label << ": " << error;
    }
    std::string error;
    EXPECT_FALSE(loadWav("/nonexistent/x.wav", error));
    EXPECT_NE(error.find("/nonexistent/x.wav"), std::string::npos);
}

TEST(WavTest, ClipsFromPcmCheckTheirShape) {
    std::string error;
    const int16_t s[] = {1, 2, 3};
    EXPECT_FALSE(makeClip("x", 8000, 2, std::span<const int16_t>(s), error));
    // Three samples do divide evenly into three channels, so this is refused for the channel count
    // itself, unlike the line before, where a sample is left over.
    EXPECT_FALSE(makeClip("x", 8000, 3, std::span<const int16_t>(s), error));
    EXPECT_FALSE(makeClip("x", -1, 1, std::span<const int16_t>(s), error));
    auto c = makeClip("x", 100, 1, std::span<const int16_t>(s), error);
    ASSERT_TRUE(c);
    // Three mono frames at 100 a second last 0.03 s.
    EXPECT_FLOAT_EQ(c->length(), 0.03f);
}

}  // namespace
