/*
 * Checks how MicroSoundSystem registers clips by name and plays them on a small pool of audio
 * sources. Clips are registered when the component starts or when Instance is first asked for,
 * whichever comes first, and each registration run logs its lines. Play looks a name up, takes the
 * first source that is silent and reports false if it finds no clip or no source. The tests
 * observe this through the log, the sources and a snapshot of the mixer's voices.
 */
#include "toolkit/anim/MicroSoundSystem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/setup.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

using namespace engine;

namespace {

// Makes a clip whose length is known exactly: at 1000 samples a second the default 0.5 s is 500
// samples.
AudioClipPtr clip(const std::string& name, float seconds = 0.5f) {
    auto c = std::make_shared<AudioClip>();
    c->name = name;
    c->sampleRate = 1000;
    c->samples.assign(static_cast<size_t>(seconds * 1000), 0.1f);
    return c;
}

class MicroSoundSystemTest : public ::testing::Test {
protected:
    std::vector<std::string> lines;
    MicroSoundSystem* player = nullptr;
    std::vector<AudioSource*> sources;
    // Two different clips share the name "chime", so a test can tell by pointer which of them a
    // name leads to.
    AudioClipPtr chime = clip("chime"), chime2 = clip("chime"), tick = clip("tick");

    void SetUp() override {
        app::resetAll();
        log::setEcho(false);
        // Keeps messages of every level, because the registration lines themselves are under test.
        log::setSink([this](log::Level, std::string_view m) { lines.emplace_back(m); });
        Entity* e = Engine::get().create("sounds");
        player = e->addComponent<MicroSoundSystem>();
        for (int i = 0; i < 2; ++i) {
            sources.push_back(Engine::get().create("src" + std::to_string(i), e)->addComponent<AudioSource>());
            player->AudioSources.push_back(sources.back());
        }
        player->AudioClips = {chime, chime2, tick};
    }
    void TearDown() override { app::resetAll(); }

    // The clips of the one-shots sounding now.
    std::vector<const AudioClip*> sounding() const {
        std::vector<Voice> v;
        AudioMixer::get().snapshot(v);
        std::vector<const AudioClip*> out;
        for (auto& x : v) out.push_back(x.clip.get());
        return out;
    }
};

TEST_F(MicroSoundSystemTest, StartRegistersByNameLoggingEachClip) {
    Engine::get().frame(0.01);
    EXPECT_EQ(lines, (std::vector<std::string>{"INITIALIZATION", "Adding chime", "Adding chime", "Adding tick"}));
    // Three clips but two names, so the map holds two entries.
    EXPECT_EQ(player->Clips.size(), 2u);
    EXPECT_EQ(player->Clips["chime"], chime) << "a name keeps its first clip";
    EXPECT_EQ(MicroSoundSystem::Instance(), player);
}

TEST_F(MicroSoundSystemTest, InstanceBeforeStartInitializesAndStartLogsAgainAddingNothing) {
    EXPECT_EQ(MicroSoundSystem::Instance(), player);
    // One heading and three clip lines, written by Instance with no frame run yet; the start step
    // then repeats all four, making 8.
    EXPECT_EQ(lines.size(), 4u);
    Engine::get().frame(0.01);
    EXPECT_EQ(lines.size(), 8u);
    EXPECT_EQ(player->Clips.size(), 2u);

    Engine::get().destroy(&player->entity());
    Engine::get().frame(0.01);
    // Cleared so that the comparison sees only what the failed lookup writes.
    lines.clear();
    EXPECT_EQ(MicroSoundSystem::Instance(), nullptr);
    EXPECT_EQ(lines, (std::vector<std::string>{"Could not locate an MicroSoundSystem object. You have to have exactly "
                                               "one MicroSoundSystem in the scene."}));
}

TEST_F(MicroSoundSystemTest, PlaysOnTheFirstSilentSourceAndDropsWhatCannotPlay) {
    Engine::get().frame(0.01);
    auto own = clip("own", 5);
    sources[0]->clip = own;
    // Looping keeps this source busy for as long as the test needs, whatever time passes.
    sources[0]->loop = true;
    sources[0]->play();  // the first source is busy with its own clip

    EXPECT_TRUE(player->Play("chime"));
    EXPECT_TRUE(sources[1]->isPlaying()) << "the second, free source took it";
    EXPECT_EQ(sources[0]->clip, own) << "nothing replaces a source's own clip";
    EXPECT_EQ(sounding(), (std::vector<const AudioClip*>{own.get(), chime.get()})) << "the first clip named chime";

    EXPECT_FALSE(player->Play("tick")) << "every source busy: dropped, not queued";
    // Six frames are 0.6 s, longer than the 0.5 s chime, so the second source is silent again.
    for (int i = 0; i < 6; ++i) Engine::get().frame(0.1);  // the chime has ended; the loop goes on
    EXPECT_FALSE(player->Play("nosuch")) << "never registered";
    EXPECT_FALSE(sources[1]->isPlaying());
    EXPECT_TRUE(player->Play("tick"));
    EXPECT_EQ(sounding(), (std::vector<const AudioClip*>{own.get(), tick.get()}));

    // With the pool free again, a source is handed out in order; with none free, none.
    sources[0]->stop();
    EXPECT_EQ(player->GetAudioSource(), sources[0]);
    // The second source still carries the tick, as no frame has run since, so restarting the first
    // leaves none free.
    sources[0]->play();
    EXPECT_EQ(player->GetAudioSource(), nullptr);
}

}  // namespace
