/*
 * Checks the four-vertex mesh that an Animation2D builds for a frame: texture coordinates,
 * corners, triangle order, and where the quad and its object end up. The tests get an asset and a
 * sprite from the fixture, call SetFrame or a lower-level method, then read annMesh and the
 * transform directly. Winding links many of the expectations, because both the coordinate order
 * and the triangle list depend on it. Later tests cover copies, which need a mesh of their own,
 * then the edge fields, the progress-end callback and the authoring paths.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/toolkit/anim/anim_fixture.h"

using engine::Vec2;
using engine::Vec3;

namespace {

class SpriteMeshTest : public AnimFixture {};

// Compares corners in vertex order and requires a flat quad at z 0. The size check is fatal so
// that the loop can't index past a short list, but it leaves only this helper: the calling test
// carries on.
void expectVerts(const std::vector<Vec3>& got, const std::array<Vec2, 4>& want) {
    ASSERT_EQ(got.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-5f) << "vertex " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-5f) << "vertex " << i;
        EXPECT_EQ(got[i].z, 0) << "vertex " << i;
    }
}

TEST_F(SpriteMeshTest, TextureCoordinatesAndCornersFromRectangles) {
    Animation2D* a = sprite(testAsset({{8, EVENT_ONCE, 1}}));
    a->SetWindingOrder(WindingMode::CW);
    a->UpdateUVs(engine::Rect{0.25f, 0.5f, 0.25f, 0.25f});
    // The rectangle spans u 0.25 to 0.5 and v 0.5 to 0.75. Clockwise order starts at the smallest
    // u and largest v, then goes down, across and up.
    EXPECT_EQ(a->annMesh->uvs, (std::vector<Vec2>{{0.25f, 0.75f}, {0.25f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.75f}}));
    a->SetWindingOrder(WindingMode::CCW);
    a->UpdateUVs(engine::Rect{0.25f, 0.5f, 0.25f, 0.25f});
    // Counter-clockwise swaps the two u values and keeps v, so vertex 0 moves from u 0.25 to u
    // 0.5.
    EXPECT_EQ(a->annMesh->uvs, (std::vector<Vec2>{{0.5f, 0.75f}, {0.5f, 0.5f}, {0.25f, 0.5f}, {0.25f, 0.75f}}));

    engine::Rect pt;
    pt.x = -5, pt.y = -2.5f;
    pt.setXMax(5), pt.setYMax(-2.5f);
    a->SetFrameSize(pt, {19, 18.5f});
    // The second argument is the centre of the quad: 19 - 5 = 14 and 19 + 5 = 24 across. Both y
    // values given are -2.5, and the expected quad is 5 high, from 18.5 - 2.5 = 16 to 18.5 + 2.5 =
    // 21.
    expectVerts(a->annMesh->positions, {Vec2{14, 21}, Vec2{14, 16}, Vec2{24, 16}, Vec2{24, 21}});
}

TEST_F(SpriteMeshTest, WindingFollowsMirroredFramesAndTrianglesChangeOnlyWithIt) {
    auto asset = testAsset({{8, EVENT_ONCE, 2, true}, {8, EVENT_ONCE, 2}});
    Animation2D* a = sprite(asset);  // shows clip 0 frame 0, mirrored
    EXPECT_EQ(a->Winding, WindingMode::CCW);
    EXPECT_EQ(a->annMesh->indices, (std::vector<uint32_t>{0, 1, 3, 3, 1, 2}));
    a->SetFrame(1, 0);
    EXPECT_EQ(a->Winding, WindingMode::CW);
    // Same two triangles as in the mirrored list, with the last two indices of each swapped: 0, 1,
    // 3 becomes 0, 3, 1 and 3, 1, 2 becomes 3, 2, 1.
    EXPECT_EQ(a->annMesh->indices, (std::vector<uint32_t>{0, 3, 1, 3, 2, 1}));
    const uint32_t before = a->annMesh->version;
    a->SetFrame(1, 1);
    // Both frames of clip 1 have the same winding, so the version rises by one for the coordinates
    // and one for the corners. A rise of 3 would mean the triangles were written again for
    // nothing.
    EXPECT_EQ(a->annMesh->version, before + 2) << "texture coordinates and corners only";

    // Mirrored or not, the triangles keep the engine's front face (clockwise seen from -z).
    for (int clip : {0, 1}) {
        a->SetFrame(clip, 0);
        const auto& p = a->annMesh->positions;
        const auto& ix = a->annMesh->indices;
        for (size_t t = 0; t < 6; t += 3) {
            // The sign of the z part of the cross product gives the turning direction, and
            // negative is clockwise. For a quad 2 wide and 1 high, indices 0, 3, 1 give edges (2,
            // 0) and (0, -1), so the product is -2.
            Vec3 e1 = p[ix[t + 1]] - p[ix[t]], e2 = p[ix[t + 2]] - p[ix[t]];
            EXPECT_LT(e1.x * e2.y - e1.y * e2.x, 0) << "clip " << clip << " triangle " << t / 3 << " is inside out";
        }
        // The picture's left edge (u = its smallest) lies right for the mirrored frame.
        const bool leftOnRight = p[0].x > p[3].x ? a->annMesh->uvs[0].x < a->annMesh->uvs[3].x
                                                 : a->annMesh->uvs[3].x < a->annMesh->uvs[0].x;
        EXPECT_EQ(leftOnRight, clip == 0);
    }
}

TEST_F(SpriteMeshTest, WhereTheQuadAndTheObjectGo) {
    auto asset = testAsset({{8, EVENT_ONCE, 3}});
    const Animation2DFrame& f1 = (*asset)[0].Frames[1];

    Animation2D* local = sprite(asset, "local");  // LocalTransform, stayOnPosition false
    local->entity().transform().setLocalPosition({1, 2, 3});
    local->SetFrame(1);
    EXPECT_EQ(local->entity().transform().localPosition(), (Vec3{1, 2, 3})) << "never moved";
    EXPECT_EQ(local->CurrentPosition(), (Vec3{1, 2, 3}));
    // With LocalTransform the corners are relative to the object, so the quad stays centred on the
    // origin although the object sits at (1, 2, 3).
    expectVerts(local->annMesh->positions, {Vec2{-1, 0.5f}, Vec2{-1, -0.5f}, Vec2{1, -0.5f}, Vec2{1, 0.5f}});

    Animation2D* stay = sprite(asset, "stay");
    stay->stayOnPosition = true;
    stay->SetFrame(1);
    // With stayOnPosition the object itself moves to the frame's anchor, with z set to 0.
    EXPECT_EQ(stay->entity().transform().localPosition(), (Vec3{f1.Anchor().x, f1.Anchor().y, 0}));

    Animation2D* screen = sprite(asset, "screen");
    screen->LocalTransform = false;
    screen->SetFrame(1);
    EXPECT_EQ(screen->entity().transform().localPosition(), (Vec3{}));
    const Vec2 c = f1.FramePos;
    // Without LocalTransform the placement goes into the mesh: the object stays at the origin and
    // the corners lie around FramePos.
    expectVerts(screen->annMesh->positions,
                {Vec2{c.x - 1, c.y + 0.5f}, Vec2{c.x - 1, c.y - 0.5f}, Vec2{c.x + 1, c.y - 0.5f}, Vec2{c.x + 1, c.y + 0.5f}});
}

TEST_F(SpriteMeshTest, CloneAnimationOnlyShowsTheSameFrameWithAMeshOfItsOwn) {
    auto asset = testAsset({{8, EVENT_ONCE, 3}, {8, EVENT_ONCE, 3}});
    engine::Entity* parent = engine::Engine::get().create("panel");
    Animation2D* src = sprite(asset, "figure");
    src->entity().layer = 5;
    src->entity().transform().setParent(&parent->transform());
    src->entity().transform().setLocalPosition({2, 1, -1});
    src->SetFrame(1, 2);
    // Watching starts after SetFrame, so the log can't pick up anything raised by that call.
    watch(*src);
    Animation2D* clone = src->CloneAnimationOnly();
    watch(*clone);
    EXPECT_TRUE(events.empty()) << "no FrameChanged";
    EXPECT_EQ(clone->entity().name, "figure");
    EXPECT_EQ(clone->entity().layer, 5);
    EXPECT_EQ(clone->entity().transform().parent(), &parent->transform());
    EXPECT_EQ(clone->entity().transform().localPosition(), (Vec3{2, 1, -1}));
    EXPECT_EQ(clone->CurrentEvent, 1);
    EXPECT_EQ(clone->CurrentFrame, 2);
    EXPECT_EQ(clone->annMesh->positions, src->annMesh->positions);
    EXPECT_EQ(clone->annMesh->uvs, src->annMesh->uvs);
    // The lists above compare by content and this compares identity. Equal content in two separate
    // meshes is what lets the clone be coloured below without changing its source.
    EXPECT_NE(clone->annMesh, src->annMesh);
    clone->SetColor({1, 0, 0, 1});
    EXPECT_EQ(src->annMesh->colors[0], (engine::Color{1, 1, 1, 1}));

    Animation2D* copy = src->Clone();
    EXPECT_EQ(copy->CurrentFrame, 2);
    EXPECT_NE(copy->annMesh, src->annMesh);
    EXPECT_EQ(copy->annMesh->positions, src->annMesh->positions);
}

// The quad's edges from its size, and the progress-end callback, which only a request raises.
TEST_F(SpriteMeshTest, EdgesFromTheSizeAndProgressEndOnlyOnRequest) {
    Animation2D* a = sprite(testAsset({{8, EVENT_ONCE, 2}}));
    a->width = 4;
    a->height = 3;
    // The edges are half the size on either side of the origin: width 4 gives x -2 and 2, height 3
    // gives y 1.5 and -1.5.
    a->CalcEdges();
    EXPECT_EQ(a->topLeft, (Vec2{-2, 1.5f}));
    EXPECT_EQ(a->bottomRight, (Vec2{2, -1.5f}));

    int ends = 0;
    auto count = [&](Animation2D&) { ++ends; };
    a->ProgressEnd += Animation2DEventHandler::Handler::call(count);
    a->Play(0);
    step(1);
    EXPECT_FALSE(a->IsPlaying());
    EXPECT_EQ(ends, 0) << "playback never raises it";
    a->OnProgressEnd();
    EXPECT_EQ(ends, 1);
}

TEST_F(SpriteMeshTest, AuthoringPathsAndObjectsWithoutTheComponent) {
    auto asset = testAsset({{8, EVENT_ONCE, 3}});
    Animation2D* a = sprite(asset);
    // Both indices are out of range on purpose, one too high and one negative. SetFrameInEdit has
    // to bring them back to 0 before it can pick a frame.
    a->CurrentEvent = 7;
    a->CurrentFrame = -3;
    a->entity().transform().setLocalScale({2, 2, 2});
    a->SetFrameInEdit();
    EXPECT_EQ(a->CurrentEvent, 0);
    EXPECT_EQ(a->CurrentFrame, 0);
    EXPECT_EQ(a->entity().transform().localScale(), (Vec3{1, 1, 1}));
    const Vec2 anchor = (*asset)[0].Frames[0].Anchor();
    EXPECT_EQ(a->entity().transform().localPosition(), (Vec3{anchor.x, anchor.y, 0}));

    std::vector<std::string> logged;
    // The sink gets a string_view, so each message is copied into a string to outlive the call. It
    // also refers to the local vector, which is why it is removed again before the test ends.
    engine::log::setSink([&](engine::log::Level, std::string_view m) { logged.emplace_back(m); });
    Animation2D* bare = engine::Engine::get().create("bare")->addComponent<Animation2D>();
    bare->SetFrameInEdit();
    engine::log::setSink(nullptr);
    EXPECT_EQ(logged, (std::vector<std::string>{"[Animation2D] EventsAsset does not exists for bare"}));
    EXPECT_EQ(bare->GetCurrentFrameSafe(), nullptr);

    // Without the component: the triangle list and coordinate order pair the other way round.
    engine::Entity* plain = engine::Engine::get().create("plain");
    const engine::Rect uv{0.25f, 0.5f, 0.25f, 0.25f};
    Animation2D::SetFrameWithoutScript(*asset, *plain, uv, 0, 1);
    auto* r = plain->getComponent<engine::MeshRenderer>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->sharedMaterial(), asset->Materials[0]);
    // This is the triangle list seen above for clockwise winding, while the coordinates below are
    // in the counter-clockwise order.
    EXPECT_EQ(r->mesh->indices, (std::vector<uint32_t>{0, 3, 1, 3, 2, 1}));
    EXPECT_EQ(r->mesh->uvs, (std::vector<Vec2>{{0.5f, 0.75f}, {0.5f, 0.5f}, {0.25f, 0.5f}, {0.25f, 0.75f}}));
}

}  // namespace
