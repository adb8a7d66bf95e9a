/*
 * Feeds short lists of voices to VoiceMixer and compares the interleaved stereo output with values
 * worked out by hand. The clips are ramps, so an output value tells which clip frame was read.
 * Positions are in seconds and are held per voice id between calls to mix, so the order of calls
 * within a test matters.
 */
#include "engine/platform/sdl/voice_mixer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace engine;

namespace {

// A clip whose every sample says where it is: sample i of channel 0 is i / 1000.
std::shared_ptr<AudioClip> ramp(int frames, int channels = 1, int rate = VoiceMixer::kRate) {
    auto c = std::make_shared<AudioClip>();
    c->sampleRate = rate;
    c->channels = channels;
    // Samples are interleaved, and channels after the first are negated, so swapped sides would
    // show up as a wrong sign.
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch) c->samples.push_back(static_cast<float>(i) / 1000.0f * (ch ? -1.0f : 1.0f));
    return c;
}

Voice voice(uint64_t id, std::shared_ptr<AudioClip> clip, double pos, float gain = 1, bool loop = false) {
    return Voice{id, std::move(clip), pos, gain, loop};
}

TEST(VoiceMixerTest, MixesGainVolumeAndChannels) {
    VoiceMixer m;
    auto mono = ramp(100), stereo = ramp(100, 2);
    std::vector<Voice> vs{voice(1, mono, 0, 0.5f), voice(2, stereo, 0, 1)};
    // Filled with 9 so that a mix which added to the buffer, instead of overwriting it, would
    // fail.
    std::vector<float> out(2 * 10, 9.0f);
    m.mix(vs, 0.5f, out.data(), 10);
    for (int i = 0; i < 10; ++i) {
        float s = static_cast<float>(i) / 1000.0f;
        // Voice gain times volume gives 0.25 for the mono clip and 0.5 for the stereo one: at
        // frame 4, left is 0.003 and right is -0.001.
        EXPECT_FLOAT_EQ(out[2 * i], s * 0.25f + s * 0.5f) << "left " << i;
        EXPECT_FLOAT_EQ(out[2 * i + 1], s * 0.25f - s * 0.5f) << "mono goes to both sides " << i;
    }
}

TEST(VoiceMixerTest, AVoiceThatIgnoresTheListenerIsHeardWhileTheGameIsMuted) {
    VoiceMixer m;
    auto mono = ramp(100);
    Voice ad = voice(2, mono, 0, 0.5f);
    ad.ignoreListenerVolume = true;
    std::vector<Voice> vs{voice(1, mono, 0), ad};
    std::vector<float> out(2 * 10, 9.0f);
    m.mix(vs, 0.0f, out.data(), 10);
    for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(out[2 * i], static_cast<float>(i) / 1000.0f * 0.5f) << i;
}

TEST(VoiceMixerTest, KeepsItsOwnPositionUntilTheGameDriftsAway) {
    VoiceMixer m;
    auto clip = ramp(48000);
    std::vector<float> out(2 * 480);
    std::vector<Voice> vs{voice(7, clip, 0)};
    m.mix(vs, 1, out.data(), 480);
    EXPECT_NEAR(m.readPosition(7), 0.01, 1e-9);
    // No game frame since: the device plays on from where it was.
    m.mix(vs, 1, out.data(), 480);
    // The list still says 0, but 480 frames at 48000 a second have played, so frame 480 comes
    // next.
    EXPECT_FLOAT_EQ(out[0], 0.48f);
    // The game moved a little (its frame time): close enough, ours wins, no click.
    vs[0].position = 0.016;
    m.mix(vs, 1, out.data(), 480);
    // Two blocks put the mixer at 0.02 s, frame 960; following the game's 0.016 would have read
    // 0.768.
    EXPECT_FLOAT_EQ(out[0], 0.96f);
    // The game jumped (a seek): the device follows.
    vs[0].position = 0.5;
    m.mix(vs, 1, out.data(), 480);
    EXPECT_FLOAT_EQ(out[0], 1.0f) << "sample 24000 reads 24: clamped to full scale";
    EXPECT_NEAR(m.readPosition(7), 0.51, 1e-9);
    // Gone from the game's list: forgotten.
    vs.clear();
    m.mix(vs, 1, out.data(), 480);
    EXPECT_LT(m.readPosition(7), 0);
}

TEST(VoiceMixerTest, EndsOrLoopsAtTheClipsEnd) {
    VoiceMixer m;
    auto clip = ramp(6);
    std::vector<float> out(2 * 10);
    std::vector<Voice> once{voice(1, clip, 0)};
    m.mix(once, 1, out.data(), 10);
    EXPECT_FLOAT_EQ(out[2 * 5], 0.005f);
    EXPECT_EQ(out[2 * 6], 0.0f) << "silence after the end";
    // A fresh mixer, because the looped voice reuses id 1 and must start without a kept position.
    VoiceMixer l;
    std::vector<Voice> looped{voice(1, clip, 0, 1, true)};
    l.mix(looped, 1, out.data(), 10);
    EXPECT_FLOAT_EQ(out[2 * 6], 0.0f);
    EXPECT_FLOAT_EQ(out[2 * 8], 0.002f) << "wrapped";
}

TEST(VoiceMixerTest, PlaysOtherRatesAtTheirOwnSpeedAndSkipsBrokenClips) {
    VoiceMixer m;
    auto half = ramp(100, 1, VoiceMixer::kRate / 2);
    auto empty = std::make_shared<AudioClip>();
    auto noChannels = ramp(10);
    noChannels->channels = 0;
    std::vector<Voice> vs{voice(1, half, 0), voice(2, empty, 0), voice(3, noChannels, 0), voice(4, nullptr, 0)};
    std::vector<float> out(2 * 8);
    m.mix(vs, 1, out.data(), 8);
    EXPECT_FLOAT_EQ(out[2 * 2], 0.001f) << "two device frames per clip frame";
    // Device frame 3 falls at clip frame 1.5 and reads frame 1, with no blending towards 0.002.
    EXPECT_FLOAT_EQ(out[2 * 3], 0.001f);
    EXPECT_FLOAT_EQ(out[2 * 4], 0.002f);
}

}  // namespace
