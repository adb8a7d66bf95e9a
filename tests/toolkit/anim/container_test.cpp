#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolkit/anim/anim_fixture.h"

namespace {

constexpr double kStep = 1.0 / 16;

class ContainerTest : public AnimFixture {
public:
    std::vector<std::string> listed() {
        std::vector<std::string> names;
        for (auto& r : AnimationContainer::Instance()->AnimationList()) names.push_back(r ? r->entity().name : "?");
        return names;
    }
};

TEST_F(ContainerTest, InstanceIsMadeOnDemandWithoutInterpolation) {
    EXPECT_EQ(engine::Engine::get().find("AnimationContainer"), nullptr);
    AnimationContainer* c = AnimationContainer::Instance();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->entity().name, "AnimationContainer");
    EXPECT_EQ(AnimationContainer::Instance(), c) << "then a plain read";
    Animation2D* a = sprite(testAsset({{8, EVENT_LOOP, 2}}));
    a->Interpolate = true;
    EXPECT_FALSE(a->CanInterpolate());

    // A container placed in the scene is the one found.
    AnimationContainer::resetStatics();
    engine::Engine::get().destroy(&c->entity());
    step(kStep);
    auto* placed = engine::Engine::get().create("sprites")->addComponent<AnimationContainer>();
    placed->AllowInterpolations = true;
    EXPECT_EQ(AnimationContainer::Instance(), placed);
    EXPECT_TRUE(a->CanInterpolate());
}

// Callbacks inside the pass that stop, start and restart sprites, before and after themselves.
TEST_F(ContainerTest, CallbacksDuringThePassStartStopAndRestartSafely) {
    auto asset = testAsset({{8, EVENT_ONCE, 1}, {8, EVENT_LOOP, 4}});
    Animation2D* ender = sprite(asset, "ender");   // a 1-frame clip: ends at the first step
    Animation2D* later = sprite(asset, "later");   // stopped by ender's Finished
    Animation2D* redo = sprite(asset, "redo");     // stopped and restarted by ender's Finished
    Animation2D* fresh = sprite(asset, "fresh");   // started by ender's Finished
    auto onEnd = [&](Animation2D&) {
        later->Stop(false);
        redo->Stop(false);
        redo->Play(1);
        fresh->Play(1);
    };
    ender->Finished += Animation2DEventHandler::Handler::call(onEnd);
    ender->Play(0);
    later->Play(1);
    redo->Play(1);
    ASSERT_EQ(listed(), (std::vector<std::string>{"ender", "later", "redo"}));

    step(0.125);
    EXPECT_EQ(listed(), (std::vector<std::string>{"redo", "fresh"})) << "the rest keep their order";
    EXPECT_FLOAT_EQ(fresh->elapsedTime, 0.0f) << "ticked in the same pass with this frame's time, and stepped";
    EXPECT_EQ(fresh->CurrentFrame, 1);
    EXPECT_FALSE(later->IsPlaying());
    EXPECT_EQ(later->CurrentFrame, 0) << "its tick in this pass did nothing once stopped";
    EXPECT_TRUE(AnimationContainer::Instance()->toBeRemoved.empty());
    EXPECT_FALSE(AnimationContainer::Instance()->InLoop());
}

// A sprite that ends in its tick leaves the list only after the pass: the one after it is not
// skipped that frame, and steps just as a twin ahead of both does.
TEST_F(ContainerTest, TheSpriteAfterOneThatEndsStillTicksThatFrame) {
    auto asset = testAsset({{8, EVENT_ONCE, 1}, {8, EVENT_LOOP, 4}});
    Animation2D* twin = sprite(asset, "twin");
    Animation2D* ender = sprite(asset, "ender");
    Animation2D* next = sprite(asset, "next");
    twin->Play(1);
    ender->Play(0);
    next->Play(1);
    for (int i = 0; i < 3; ++i) {
        step(0.125);
        EXPECT_EQ(next->CurrentFrame, twin->CurrentFrame) << "step " << i;
        EXPECT_FLOAT_EQ(next->elapsedTime, twin->elapsedTime) << "step " << i;
    }
    EXPECT_EQ(twin->CurrentFrame, 3);
    EXPECT_EQ(listed(), (std::vector<std::string>{"twin", "next"}));
}

TEST_F(ContainerTest, RegistrationIsOnceAndUnknownRemovalsDoNothing) {
    auto asset = testAsset({{8, EVENT_LOOP, 2}});
    Animation2D* a = sprite(asset, "a");
    Animation2D* b = sprite(asset, "b");
    AnimationContainer* c = AnimationContainer::Instance();
    c->AddAnimation2D(a);
    c->AddAnimation2D(a);
    c->RemoveAnimation2D(b);
    EXPECT_EQ(listed(), (std::vector<std::string>{"a"}));
    a->Play(0);
    EXPECT_EQ(listed(), (std::vector<std::string>{"a"}));
}

TEST_F(ContainerTest, DestroyedSpritesAreSkippedAndLeaveNoEntry) {
    auto asset = testAsset({{8, EVENT_LOOP, 2}});
    Animation2D* a = sprite(asset, "a");
    Animation2D* b = sprite(asset, "b");
    a->Play(0);
    b->Play(0);
    engine::Engine::get().destroy(&a->entity());
    step(kStep, 3);
    EXPECT_EQ(listed(), (std::vector<std::string>{"b"}));
    EXPECT_EQ(b->CurrentFrame, 1);
}

}  // namespace
