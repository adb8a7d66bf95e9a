/*
 * Steps Animation2D sprites through engine frames of exact length and checks which frame is shown,
 * which events are raised and when. A playing sprite is listed in the shared AnimationContainer
 * and leaves the list when it stops or pauses. Its elapsedTime collects frame time, and each full
 * frame duration taken from it moves the sprite one frame on. Several tests pin down the order of
 * stop, hide, event and clock update, since handlers can see or change the sprite in between.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolkit/anim/anim_fixture.h"

using Strings = std::vector<std::string>;

namespace {

constexpr double kStep = 1.0 / 16;  // half of a 8 fps clip's 0.125 s, exact in binary

// An empty class that gives these tests a suite name of their own on the shared fixture.
class PlaybackTest : public AnimFixture {};

// A 3-frame clip at 8 fps, stepped by 1/16 s: the frame shown and the Finished count after each step.
TEST_F(PlaybackTest, FinishedTimingForwardReverseLoopingOrNot) {
    struct Case {
        const char* label;
        AnimationFlags clipFlags;
        bool reverse;
        std::vector<int> frames;    // after each of 8 steps
        std::vector<int> finished;  // Finished raised so far
        bool playingAtEnd;
    };
    // Three frames of 0.125 s end at 0.375 s, which is step 6: frame changes fall on steps 2 and
    // 4, and Finished on step 6 in all four cases. A clip that does not loop keeps its last frame
    // from then on.
    const Case cases[] = {
        {"forward once: Finished one duration after the last frame, n durations after the start", EVENT_ONCE, false,
         {0, 1, 1, 2, 2, 2, 2, 2}, {0, 0, 0, 0, 0, 1, 1, 1}, false},
        {"forward looping: frame 0 again with Finished every n durations", EVENT_LOOP, false, {0, 1, 1, 2, 2, 0, 0, 1},
         {0, 0, 0, 0, 0, 1, 1, 1}, true},
        {"reverse once: from the last frame down to 0", EVENT_ONCE, true, {2, 1, 1, 0, 0, 0, 0, 0},
         {0, 0, 0, 0, 0, 1, 1, 1}, false},
        {"reverse looping: wraps to the last frame", EVENT_LOOP, true, {2, 1, 1, 0, 0, 2, 2, 1},
         {0, 0, 0, 0, 0, 1, 1, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The fixture is set up again for each case, so the container count at the end covers this
        // case's sprite alone.
        SetUp();
        events.clear();
        Animation2D* a = sprite(testAsset({{8, c.clipFlags, 3}}));
        watch(*a);
        if (c.reverse)
            a->Play(0, EVENT_REVERSE);
        else
            a->Play(0);
        const int first = c.reverse ? 2 : 0;
        ASSERT_EQ(events, (Strings{"sprite:Frame=" + std::to_string(first), "sprite:Started"}))
            << "the first frame is shown before Started";
        for (size_t i = 0; i < c.frames.size(); ++i) {
            step(kStep);
            int finished = 0;
            // The event list is not cleared between steps, so this counts Finished from the start
            // of playback, matching the running totals in the table.
            for (const auto& e : events) finished += e.rfind("sprite:Finished", 0) == 0;
            EXPECT_EQ(a->CurrentFrame, c.frames[i]) << "after step " << i + 1;
            EXPECT_EQ(finished, c.finished[i]) << "after step " << i + 1;
        }
        EXPECT_EQ(a->IsPlaying(), c.playingAtEnd);
        // Only a sprite that is still playing stays listed; the looping cases leave one entry, the
        // others none.
        EXPECT_EQ(AnimationContainer::Instance()->AnimationList().size(), c.playingAtEnd ? 1u : 0u);
    }
}

TEST_F(PlaybackTest, LongEngineFrameStepsSeveralFramesAndCarriesTheRest) {
    Animation2D* a = sprite(testAsset({{8, EVENT_LOOP, 5}}));
    watch(*a);
    a->Play(0);
    events.clear();
    // 0.3125 = 2 * 0.125 + 0.0625, so two frames are stepped, each raising its own event, and half
    // a duration stays on the clock.
    step(0.3125);  // two and a half durations
    EXPECT_EQ(events, (Strings{"sprite:Frame=1", "sprite:Frame=2"}));
    EXPECT_FLOAT_EQ(a->elapsedTime, 0.0625f);
    step(0.0625);
    EXPECT_EQ(a->CurrentFrame, 3) << "the carried half duration counts";
}

TEST_F(PlaybackTest, TinyOrZeroDurationsNeverHangAFrame) {
    Animation2D* a = sprite(testAsset({{8, EVENT_LOOP, 4}}));
    // The float argument is a frame duration in seconds. Stepping through 1/16 s in pieces of
    // 1e-12 s would take over 60 billion steps, so the loop has to give up and drop the remaining
    // time.
    a->Play(0, 1e-12f);
    step(kStep);
    EXPECT_TRUE(a->IsPlaying());
    EXPECT_EQ(a->elapsedTime, 0) << "the clock beyond the step limit is dropped";
    // A duration of 0 never uses up the clock, so it is handled as one step for each engine frame:
    // two frames lead to frame 2.
    a->Play(0, 0.0f);
    step(kStep, 2);
    EXPECT_EQ(a->CurrentFrame, 2) << "one step an engine frame";
}

TEST_F(PlaybackTest, HideAfterStoppedDeactivatesBeforeFinished) {
    Animation2D* a = sprite(testAsset({{8, EVENT_HIDE_AFTER_STOPPED, 2}}));
    bool activeAtFinished = true;
    // Reads the entity's state from inside the handler, which is the only way to see that hiding
    // came before the event.
    auto check = [&](Animation2D& s) { activeAtFinished = s.entity().activeSelf(); };
    a->Finished += Animation2DEventHandler::Handler::call(check);
    a->Play(0);
    step(kStep, 4);
    EXPECT_FALSE(a->IsPlaying());
    EXPECT_FALSE(activeAtFinished);
    EXPECT_EQ(a->CurrentFrame, 1) << "the last frame stays shown";
}

TEST_F(PlaybackTest, FrameCallbackOnlyWhenSetOnAStoppedSprite) {
    auto asset = testAsset({{8, EVENT_LOOP, 4}});
    for (bool alreadyPlaying : {false, true}) {
        SCOPED_TRACE(alreadyPlaying ? "set while playing: the play operation's stop clears it" : "set while stopped");
        // Both rounds need a new container and sprite, or the first round's looping sprite would
        // play on in the second.
        SetUp();
        Animation2D* a = sprite(asset);
        if (alreadyPlaying) a->Play(0);
        int calls = 0, frameAtCall = -1;
        auto cb = [&](Animation2D& s) { ++calls, frameAtCall = s.CurrentFrame; };
        // The callback has to be set before Play on a stopped sprite. If the sprite is already
        // playing, Play stops it first and that stop discards the callback.
        a->SetEvent(2, Animation2DEventHandler::Handler::call(cb));
        a->Play(0);
        // 16 steps are 1 s, or eight frames of 0.125 s. Frame 2 of the four is reached at 0.25 s
        // and 0.75 s, so two calls are expected.
        step(kStep, 16);  // two passes of the loop
        EXPECT_EQ(calls, alreadyPlaying ? 0 : 2) << "called on every pass of a looping clip";
        if (!alreadyPlaying) {
            EXPECT_EQ(frameAtCall, 2);
        }
        a->Stop();
        // -100 stands for no callback set; it can't match a frame index.
        EXPECT_EQ(a->eventFrame, -100) << "every stop clears it";
    }
}

TEST_F(PlaybackTest, FinishedThatPlaysAnotherClipStartsItOneDurationLate) {
    Animation2D* a = sprite(testAsset({{8, EVENT_ONCE, 2}, {8, EVENT_ONCE, 3}}));
    watch(*a);
    bool switched = false;
    auto next = [&](Animation2D& s) {
        // The flag lets the handler switch once; otherwise the end of clip 1 would start clip 1
        // again.
        if (!switched) switched = true, s.Play(1);
    };
    a->Finished += Animation2DEventHandler::Handler::call(next);
    a->Play(0);
    step(kStep, 4);  // 0.25 s: clip 0 ends, clip 1 starts inside the frame tick
    ASSERT_TRUE(switched);
    EXPECT_EQ(a->CurrentEvent, 1);
    EXPECT_EQ(a->CurrentFrame, 0);
    // Play sets the clock to 0 inside the handler, then the tick that raised Finished still
    // subtracts its 0.125 s. Clip 1 therefore needs 0.25 s, or four steps, to reach its frame 1.
    EXPECT_FLOAT_EQ(a->elapsedTime, -0.125f) << "one duration taken from the fresh clock";
    step(kStep, 2);
    EXPECT_EQ(a->CurrentFrame, 0) << "no step a fresh start would have made at 0.125 s";
    step(kStep, 2);
    EXPECT_EQ(a->CurrentFrame, 1);
}

TEST_F(PlaybackTest, PauseStopsAndResumeRestartsFromTheFirstFrame) {
    Animation2D* a = sprite(testAsset({{8, EVENT_LOOP, 4}}));
    a->Play(0, 0.25f);  // a custom duration, not kept across the pause
    // Nine steps are 0.5625 s, which holds two durations of 0.25 s, so frame 2 is shown.
    step(kStep, 9);
    ASSERT_EQ(a->CurrentFrame, 2);
    a->OnPause();
    EXPECT_TRUE(a->IsPaused());
    EXPECT_FALSE(a->IsPlaying());
    EXPECT_TRUE(AnimationContainer::Instance()->AnimationList().empty());
    step(kStep, 8);
    EXPECT_EQ(a->CurrentFrame, 2) << "nothing moves while paused";
    a->OnResume();
    EXPECT_FALSE(a->IsPaused());
    EXPECT_TRUE(a->IsPlaying());
    EXPECT_EQ(a->CurrentFrame, 0);
    // currentFps holds seconds per frame, so an 8 fps clip gives 0.125 here rather than 8.
    EXPECT_FLOAT_EQ(a->currentFps, 0.125f) << "the clip's own duration";

    // A stopped sprite stays stopped; one on a hidden object has its renderer switched off meanwhile.
    Animation2D* b = sprite(testAsset({{8, EVENT_LOOP, 4}}), "hidden");
    b->Play(0);
    // Hiding does not stop playback, so the pause has something to resume, and resuming makes the
    // object active again.
    b->Hide();
    b->OnPause();
    EXPECT_FALSE(b->annMeshFilter->enabled());
    b->OnResume();
    EXPECT_TRUE(b->annMeshFilter->enabled());
    EXPECT_TRUE(b->entity().activeSelf());
    // Resume restarts only what the pause itself interrupted; this sprite was stopped beforehand,
    // so it has to stay stopped.
    a->Stop();
    a->OnPause();
    a->OnResume();
    EXPECT_FALSE(a->IsPlaying());
}

TEST_F(PlaybackTest, PausedByMessageLikeAnyOtherObject) {
    Animation2D* a = sprite(testAsset({{8, EVENT_LOOP, 4}}));
    a->Play(0);
    // Reaches the component by the method's name alone, without a call on Animation2D.
    EXPECT_EQ(engine::Engine::get().sendMessage(a->entity(), "OnPause"), 1);
    EXPECT_TRUE(a->IsPaused());
    engine::Engine::get().sendMessage(a->entity(), "OnResume");
    EXPECT_TRUE(a->IsPlaying());
}

TEST_F(PlaybackTest, InterpolatedGlideBetweenAnchors) {
    // Gliding needs both this switch on the container and the sprite's own Interpolate.
    AnimationContainer::Instance()->AllowInterpolations = true;
    Animation2D* a = sprite(testAsset({{8, EVENT_ONCE, 3}}));
    a->Interpolate = true;
    ASSERT_TRUE(a->CanInterpolate());
    a->Play(0);
    // Frame k's anchor is at x = 9 + k (design pixels 100 + 10k, anchor 10 px in).
    const std::vector<float> expected = {9.5f, 10.0f, 10.5f, 11.0f, 11.0f};
    for (size_t i = 0; i < expected.size(); ++i) {
        step(kStep);
        EXPECT_FLOAT_EQ(a->entity().transform().localPosition().x, expected[i]) << "after step " << i + 1;
    }
    EXPECT_EQ(a->CurrentFrame, 2);
    step(kStep);
    EXPECT_FALSE(a->IsPlaying()) << "past the end at 0.375 s";

    // Backwards the index counts down and the glide heads for the frame before.
    a->Play(0, EVENT_REVERSE);
    EXPECT_EQ(a->CurrentFrame, 2);
    step(kStep);
    // Half-way from frame 2 at 11 towards frame 1 at 10.
    EXPECT_FLOAT_EQ(a->entity().transform().localPosition().x, 10.5f);
    step(kStep);
    EXPECT_EQ(a->CurrentFrame, 1);
}

TEST_F(PlaybackTest, PlayingWhatIsNotThereIsRefusedAndSaid) {
    std::vector<std::string> warnings;
    // The sink refers to a local vector, so it is taken out again before the test returns.
    engine::log::setSink([&](engine::log::Level, std::string_view m) { warnings.emplace_back(m); });
    Animation2D* a = sprite(testAsset({{8, EVENT_ONCE, 3}}));
    a->Play(4);
    // An int as second argument is a start frame, unlike the float durations above; frame 7 does
    // not exist in a clip of three.
    a->Play(0, 7);
    Animation2D* bare = engine::Engine::get().create("bare")->addComponent<Animation2D>();
    bare->Play();
    engine::log::setSink(nullptr);
    EXPECT_FALSE(a->IsPlaying());
    EXPECT_FALSE(bare->IsPlaying());
    EXPECT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0], "[Animation2D] sprite has no clip 4 frame 0 to play");
}

TEST_F(PlaybackTest, PlayFromFrameSafeClampsIntoTheClip) {
    Animation2D* a = sprite(testAsset({{8, EVENT_ONCE, 3}}));
    // PlayFromFrameSafe is given no clip, so this call settles which one it works on.
    a->Play(0);
    // The valid range is 0 to 2: -4 is raised to 0, 9 is lowered to 2, and 1 passes unchanged.
    for (auto [from, shown] : {std::pair{-4, 0}, std::pair{1, 1}, std::pair{9, 2}}) {
        a->PlayFromFrameSafe(from);
        EXPECT_EQ(a->CurrentFrame, shown) << "from " << from;
        EXPECT_TRUE(a->IsPlaying());
    }
}

}  // namespace
