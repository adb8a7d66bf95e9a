/*
 * Drives the quit fade frame by frame and checks when the run is told to end. With a FadeEffects
 * in the scene, fadequit::begin() starts a fade and the quit flag rises some frames later; with
 * none, begin() raises the flag itself. Each test starts from app::resetAll(), and log lines are
 * gathered for the tests to read.
 */
#include "game/screens/fadequit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/setup.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "toolkit/anim/FadeEffects.h"

using namespace engine;

namespace {

class FadeQuitTest : public ::testing::Test {
protected:
    std::vector<std::string> lines;
    void SetUp() override {
        app::resetAll();
        log::setEcho(false);
        log::setSink([this](log::Level, std::string_view m) { lines.emplace_back(m); });
    }
    void TearDown() override { app::resetAll(); }
    // Frames of 1/60 s until the run is told to end; the number of frames it took, or -1.
    int framesUntilQuit(int limit, int secondCallAt = -1) {
        for (int f = 1; f <= limit; ++f) {
            // The call comes before its frame, so 20 means after 19 full frames; the default -1
            // matches no frame.
            if (f == secondCallAt) fadequit::begin();
            Engine::get().frame(1.0 / 60);
            if (Input::state().quit) return f;
        }
        return -1;
    }
};

TEST_F(FadeQuitTest, TheRunEndsWhenTheFadeReachesBlackAndARepeatedKeyDoesNotRestartIt) {
    auto* fade = Engine::get().create("fade")->addComponent<FadeEffects>();
    fade->FadeSpeed = 1;
    Engine::get().frame(1.0 / 60);  // the fade's start step
    fadequit::begin();
    EXPECT_TRUE(fadequit::quitting());
    // A restart at frame 20 would end near frame 49, still inside the limit of 60, so the upper
    // bound below would catch it.
    int frames = framesUntilQuit(60, 20);  // the back key again two thirds of the way
    EXPECT_GE(frames, 30);
    EXPECT_LE(frames, 31) << "half a second at 60 frames a second, not restarted";
    EXPECT_EQ(fade->Alpha, 1.0f);
    EXPECT_EQ(fade->EffectFinished.Count(), 0u) << "the quit listener is gone with the fade";
}

TEST_F(FadeQuitTest, WithoutAScreenFadeTheRunEndsAtOnce) {
    fadequit::begin();
    EXPECT_TRUE(Input::state().quit);
    EXPECT_EQ(lines.front(), "Could not locate an FadeEffects object. You have to have exactly one FadeEffects in the scene.");
}

}  // namespace
