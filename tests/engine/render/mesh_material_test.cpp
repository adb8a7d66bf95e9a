/*
 * Checks how meshes and materials change in place. A mesh given arrays of the same size keeps its
 * storage and raises its version, and a material that switches shader takes over that shader's
 * blend, lighting and depth settings. An unknown shader name is refused with one logged error, and
 * the old shader stays.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

using namespace engine;

TEST(MeshTest, QuadArraysAreRewrittenInPlace) {
    MeshPtr m = Mesh::makeQuad("q");
    EXPECT_TRUE(m->dynamic);
    ASSERT_EQ(m->positions.size(), 4u);
    ASSERT_EQ(m->indices.size(), 6u);
    // Taken before the writes, to be compared with the address afterwards.
    const Vec3* storage = m->positions.data();
    const uint32_t v = m->version;
    const std::array<Vec3, 4> corners{Vec3{0, 1, 0}, Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{1, 1, 0}};
    m->setPositions(corners);
    m->setIndices(std::array<uint32_t, 6>{0, 3, 1, 3, 2, 1});
    EXPECT_EQ(m->positions.data(), storage) << "same size, same storage: nothing allocated";
    EXPECT_EQ(m->positions[3], (Vec3{1, 1, 0}));
    EXPECT_EQ(m->indices[1], 3u);
    EXPECT_EQ(m->version, v + 2) << "each change tells the backend to upload again";
}

TEST(MaterialTest, ShaderSwitchTakesTheShadersStateAndRefusesUnknownNames) {
    Material m;
    m.name = "sprite";
    // The switch is made on a clone so that the original can show that the two share no state.
    auto copy = m.clone();
    ASSERT_TRUE(copy->setShader(shaders::kUnlitAlphaOpacity));
    EXPECT_EQ(copy->shader, "2D/UnlitAlpha Opacity");
    EXPECT_EQ(copy->blend, BlendMode::Alpha);
    EXPECT_FALSE(copy->lit);
    EXPECT_FALSE(copy->depthWrite);
    EXPECT_EQ(m.blend, BlendMode::Opaque) << "the original is untouched";

    std::vector<std::string> errors;
    log::setEcho(false);
    log::setSink([&](log::Level l, std::string_view s) {
        if (l == log::Level::Error) errors.emplace_back(s);
    });
    EXPECT_FALSE(copy->setShader("2D/Nope"));
    // The sink holds a reference to the local errors vector, so it is removed before that vector
    // goes out of scope.
    log::setSink(nullptr);
    log::reset();
    EXPECT_EQ(copy->shader, "2D/UnlitAlpha Opacity");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("2D/Nope"), std::string::npos);
}
