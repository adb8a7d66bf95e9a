// The merged pass leaves out exactly the faces a camera sees from behind, whatever the mesh's
// transform (rotated, mirrored, squashed) and for both kinds of camera, and counting without
// geometry gives the same figures as building it.
#include <gtest/gtest.h>

#include "app/setup.h"
#include "content/shapes.h"
#include "engine/core/engine.h"
#include "engine/core/screen.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_pass.h"
#include "engine/render/renderer.h"

using namespace engine;

namespace {

struct Case {
    const char* name;
    Vec3 scale;
    Vec3 euler;
    bool ortho;
};

TEST(MeshPassTest, KeepsOnlyTheFacesTurnedToTheCameraUnderAnyTransform) {
    const Case cases[] = {
        {"plain", {1, 1, 1}, {0, 0, 0}, false},
        {"turned", {1, 1, 1}, {10, 35, -20}, false},
        {"mirrored", {-1, 1, 1}, {0, 30, 0}, false},
        {"squashed", {3, 0.5f, 2}, {5, -25, 0}, false},
        {"mirrored and squashed", {2, -1, 0.5f}, {0, 15, 10}, false},
        {"orthographic", {1, 1, 1}, {0, 35, 0}, true},
        {"orthographic, mirrored", {1, 1, -2}, {0, 35, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app::resetAll();
        Screen::width = 640;
        Screen::height = 360;
        Entity* camE = Engine::get().create("cam");
        auto* cam = camE->addComponent<Camera>();
        cam->orthographic = c.ortho;
        cam->orthographicSize = 10;
        camE->transform().setPosition({7, 6, -9});
        camE->transform().lookAt({0, 0, 0});
        Entity* e = Engine::get().create("box");
        e->addComponent<MeshRenderer>(content::shapes::box({1, 1, 1}, Color::white()), content::shapes::litMaterial());
        e->transform().setLocalScale(c.scale);
        e->transform().setEulerAngles(c.euler);

        StaticBatches statics;
        statics.update(true);
        MeshPass pass;
        pass.gather(*cam, statics);
        ASSERT_EQ(pass.streamed.size(), 1u);
        pass.merge();
        // Three sides of a box face any camera outside it; each kept face must face it in world space.
        EXPECT_EQ(pass.triangles(), 6u);
        ASSERT_EQ(pass.indices.size(), 18u);
        const Vec3 eye = camE->transform().position(), back = -camE->transform().forward();
        for (size_t k = 0; k < pass.indices.size(); k += 3) {
            const DrawVertex &a = pass.vertices[pass.indices[k]], &b = pass.vertices[pass.indices[k + 1]],
                             &d = pass.vertices[pass.indices[k + 2]];
            const Vec3 p0{a.px, a.py, a.pz};
            const Vec3 n = cross(Vec3{b.px, b.py, b.pz} - p0, Vec3{d.px, d.py, d.pz} - p0);
            EXPECT_GT(dot(n, c.ortho ? back : eye - p0), 0) << "face " << k / 3;
        }
        const size_t calls = pass.drawCalls(), tris = pass.triangles();
        pass.merge(false);
        EXPECT_EQ(pass.drawCalls(), calls);
        EXPECT_EQ(pass.triangles(), tris);
        EXPECT_TRUE(pass.indices.empty());
    }
    app::resetAll();
}

// A static mesh changed after it was merged (and touched, as every change must be) is merged
// again with its new shape; an unchanged scene is not merged again.
TEST(MeshPassTest, AStaticMeshEditedAfterMergingIsMergedAgain) {
    app::resetAll();
    auto mesh = content::shapes::box({1, 1, 1}, Color::white());
    Entity* e = Engine::get().create("wall");
    e->addComponent<MeshRenderer>(mesh, content::shapes::litMaterial())->isStatic = true;
    StaticBatches batches;
    ASSERT_TRUE(batches.update(false));
    ASSERT_EQ(batches.batches().size(), 1u);
    const int before = batches.batches()[0].count;
    EXPECT_FALSE(batches.update(false));

    const auto n = static_cast<uint32_t>(mesh->positions.size());
    mesh->positions.insert(mesh->positions.end(), {{0, 2, 0}, {1, 2, 0}, {0, 3, 0}});
    mesh->normals.insert(mesh->normals.end(), 3, Vec3{0, 0, -1});
    mesh->colors.insert(mesh->colors.end(), 3, Color::white());
    mesh->indices.insert(mesh->indices.end(), {n, n + 1, n + 2});
    mesh->touch();
    ASSERT_TRUE(batches.update(false));
    ASSERT_EQ(batches.batches().size(), 1u);
    EXPECT_EQ(batches.batches()[0].count, before + 3);
    EXPECT_FLOAT_EQ(batches.batches()[0].vertices.back().py, 3.0f);
    app::resetAll();
}

}  // namespace
