/*
 * Checks the halo of three fading clones that the blur effect builds around a sprite: their setup,
 * their pulse, how they follow the source, and their removal. Each test gets its sprite from
 * halo(), which also runs the frame that creates the clones, and then advances in fixed steps and
 * reads the clones' own materials and meshes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/renderer.h"
#include "tests/toolkit/anim/anim_fixture.h"
#include "toolkit/anim/BlurEffect.h"

using engine::Vec3;

namespace {

// A sixteenth is exact in binary, so elapsed times add up without rounding and the pulse turns on
// a predictable step.
constexpr double kStep = 1.0 / 16;

class BlurEffectTest : public AnimFixture {
public:
    // A sprite under a parent with a halo; one engine frame runs the start step.
    BlurEffect* halo(float speed = 3) {
        parent = engine::Engine::get().create("panel");
        // Two clips of different lengths, so that a change of clip on the source can be told apart
        // from a change of frame.
        src = sprite(testAsset({{8, EVENT_LOOP, 3}, {8, EVENT_LOOP, 2}}), "figure");
        src->entity().transform().setParent(&parent->transform());
        src->entity().transform().setLocalPosition({1, 2, 3});
        src->entity().transform().setLocalScale({0.5f, 0.5f, 0.5f});
        auto* b = src->entity().addComponent<BlurEffect>();
        b->Speed = speed;
        step(kStep);
        return b;
    }
    float alpha(BlurEffect* b, size_t i) { return b->clones[i]->ownMaterial->color.a; }
    engine::Entity* parent = nullptr;
    Animation2D* src = nullptr;
};

TEST_F(BlurEffectTest, ClonesHaveTheirAlphasScalesOffsetsAndOwnMaterials) {
    BlurEffect* b = halo();
    ASSERT_EQ(b->clones.size(), 3u);
    const float alphas[] = {0.7f, 0.6f, 0.5f}, scales[] = {1.1f, 1.2f, 1.3f}, offsets[] = {0, 0.5f, 1.0f};
    const engine::MaterialPtr sourceMat = src->annMeshFilter->sharedMaterial();
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("clone " + std::to_string(i));
        Animation2D* c = b->clones[i].get();
        ASSERT_NE(c, nullptr);
        EXPECT_FLOAT_EQ(b->startColors[i].a, alphas[i]);
        EXPECT_EQ(b->endColors[i], b->startColors[i].withAlpha(0));
        EXPECT_EQ(c->entity().transform().parent(), &parent->transform()) << "a sibling, not a child";
        // The source is scaled by 0.5, yet the clones are expected at 1.1 to 1.3: their scale is
        // set outright, not multiplied by the source's. The depth below is relative, measured from
        // the source's z of 3.
        EXPECT_NEAR(c->entity().transform().localScale().x, scales[i], 1e-6f);
        const Vec3 p = c->entity().transform().localPosition();
        EXPECT_NEAR(p.z - 3, offsets[i], 1e-6f);
        EXPECT_EQ(c->annMeshFilter->sharedMaterial(), c->ownMaterial);
        // A material of its own lets a clone fade without changing the source or anything else
        // that shares the source's material.
        EXPECT_NE(c->ownMaterial, sourceMat);
        EXPECT_EQ(c->ownMaterial->shader, "2D/UnlitAlpha Opacity");
        EXPECT_EQ(c->ownMaterial->texture, sourceMat->texture);
    }
    EXPECT_EQ(sourceMat->color, (engine::Color{1, 1, 1, 1})) << "the source's material is never altered";
    EXPECT_EQ(sourceMat->shader, "Standard");
}

TEST_F(BlurEffectTest, PulsesFromInvisibleToVisibleAndBack) {
    BlurEffect* b = halo(4);  // a half-pulse is 0.25 s, four steps
    b->HideBlur();
    EXPECT_FALSE(b->enabled());
    EXPECT_FALSE(b->clones[0]->entity().activeSelf());
    b->HideBlur();  // on a stopped effect: nothing
    EXPECT_FALSE(b->enabled());

    b->ShowBlur();
    EXPECT_TRUE(b->clones[2]->entity().activeSelf());
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(alpha(b, i), 0) << "fully transparent right after ShowBlur";
    EXPECT_FALSE(b->IsFadeIn()) << "the first half-pulse starts from the invisible colours";
    step(kStep, 2);
    // Each step adds 4 / 16 = 0.25 to elapsed, so two steps give 0.5, and half of the first
    // clone's 0.7 is 0.35.
    EXPECT_FLOAT_EQ(alpha(b, 0), 0.35f);
    b->ShowBlur();  // on a running effect: nothing
    // A restart would have put elapsed back to 0 and made the halo jump to transparent.
    EXPECT_FLOAT_EQ(b->elapsed, 0.5f);
    step(kStep, 2);
    for (size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(alpha(b, i), b->startColors[i].a) << "visible after 1 / Speed";
    step(kStep);  // the half-pulse is over: the excess is dropped and it turns
    EXPECT_TRUE(b->IsFadeIn());
    EXPECT_EQ(b->elapsed, 0);
    // The turning step left elapsed at 0, so the way back takes four full steps of its own.
    step(kStep, 4);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(alpha(b, i), 0) << "transparent again";
}

TEST_F(BlurEffectTest, ClonesFollowTheSourcesClipAndFrameInTheSameStep) {
    BlurEffect* b = halo();
    src->Play(0);
    std::vector<std::string> mismatches;
    for (int i = 0; i < 12; ++i) {
        // The change of clip comes in mid-run, so both the steady following and the switch are
        // covered.
        if (i == 6) src->Play(1, 1);
        step(kStep);
        for (auto& c : b->clones)
            if (c->CurrentEvent != src->CurrentEvent || c->CurrentFrame != src->CurrentFrame ||
                c->annMesh->uvs != src->annMesh->uvs)
                mismatches.push_back("step " + std::to_string(i));
    }
    // The streamed text is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(mismatches.empty()) << mismatches.front();
    EXPECT_EQ(src->CurrentEvent, 1);
    EXPECT_EQ(b->clones[0]->ownMaterial->shader, "2D/UnlitAlpha Opacity") << "kept through frame changes";
}

TEST_F(BlurEffectTest, DestroyBlurRemovesTheClones) {
    BlurEffect* b = halo();
    b->DestroyBlur();
    // The clones are looked at after a further frame, once the engine has carried out the
    // destruction.
    step(kStep);
    EXPECT_FALSE(b->enabled());
    // The list keeps its three entries and each reads as null, so code that walks clones has to
    // test every entry before using it.
    EXPECT_EQ(b->clones.size(), 3u);
    for (auto& c : b->clones) EXPECT_FALSE(c) << "the clone objects are gone";
}

}  // namespace
