/*
 * Builds the game's models, road pieces, textures and sounds in code and measures the results:
 * mesh structure, size, direction, triangle counts, loudness and length. Builders return entities
 * that live in the engine, and meshes, textures and clips may be shared between calls, so the
 * fixture resets both the app and the art before and after each test. The numbers tie the art to
 * the game, for instance markings that must fall between the traffic lanes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "app/setup.h"
#include "content/art/art.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/render/renderer.h"

namespace {
using namespace content::art;
using engine::Entity;
using engine::MeshRenderer;
using engine::Vec3;

class ArtTest : public ::testing::Test {
protected:
    void SetUp() override {
        app::resetAll();
        content::art::reset();
    }
    void TearDown() override {
        app::resetAll();
        content::art::reset();
    }
};

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Every mesh below `root` is well formed: parallel arrays, indices in range, unit normals,
// finite positions, and something to draw.
void expectWellFormed(Entity* root, const std::string& what) {
    // ASSERT leaves only this function, so a bad model is reported and the calling test goes on
    // with the next one.
    ASSERT_NE(root, nullptr) << what;
    std::vector<MeshRenderer*> rs;
    root->getComponentsInChildren(rs);
    ASSERT_FALSE(rs.empty()) << what;
    for (auto* r : rs) {
        const std::string where = what + "/" + r->entity().path();
        ASSERT_TRUE(r->mesh) << where;
        ASSERT_TRUE(r->sharedMaterial()) << where;
        const engine::Mesh& m = *r->mesh;
        ASSERT_GT(m.indices.size(), 0u) << where;
        // Indices come in threes, one triangle each, and the positions, normals, colours and uvs
        // are read by the same index, so their sizes must agree.
        ASSERT_EQ(m.indices.size() % 3, 0u) << where;
        ASSERT_EQ(m.normals.size(), m.positions.size()) << where;
        ASSERT_EQ(m.colors.size(), m.positions.size()) << where;
        ASSERT_EQ(m.uvs.size(), m.positions.size()) << where;
        for (uint32_t i : m.indices) ASSERT_LT(i, m.positions.size()) << where;
        for (size_t i = 0; i < m.positions.size(); ++i) {
            ASSERT_TRUE(finite(m.positions[i])) << where;
            // Lighting expects normals of length 1; the tolerance of 0.001 covers float rounding.
            ASSERT_NEAR(m.normals[i].length(), 1.0f, 1e-3f) << where << " vertex " << i;
        }
        ASSERT_TRUE(finite(r->entity().transform().position())) << where;
    }
}

// Flat-shaded faces are wound so their normal points away from the model's centre for a convex
// part; checked on the wheel, a plain cylinder.
TEST_F(ArtTest, WheelFacesPointOutward) {
    Entity* car = buildPlayerCar(0);
    auto* wheel = car->transform().find("wheel_fl")->entity().getComponent<MeshRenderer>();
    const engine::Mesh& m = *wheel->mesh;
    int inward = 0;
    for (size_t t = 0; t < m.indices.size(); t += 3) {
        // The middle of the face, measured from the mesh's own origin. Flat shading gives all
        // three corners one normal, so the first corner's stands for the face, and a negative dot
        // product means that it points inward.
        Vec3 c = (m.positions[m.indices[t]] + m.positions[m.indices[t + 1]] + m.positions[m.indices[t + 2]]) / 3;
        if (engine::dot(c, m.normals[m.indices[t]]) < 0) ++inward;
    }
    // The hubs stand off the tyre, so only their inner faces may point toward the centre.
    EXPECT_LT(inward, static_cast<int>(m.triangleCount() / 6));
}

TEST_F(ArtTest, CarsHaveNamedWheelsFaceMinusZAndStayInBudget) {
    std::vector<Entity*> cars;
    // Player cars go in first, so cars[i] is player car i in the checks after the loop.
    for (int i = 0; i < kPlayerCarCount; ++i) cars.push_back(buildPlayerCar(i));
    for (int m = 0; m < kTrafficModelCount; ++m) cars.push_back(buildTrafficCar(m, m + 2));
    std::set<float> lengths;
    for (Entity* car : cars) {
        expectWellFormed(car, car->name);
        for (const char* w : {"wheel_fl", "wheel_fr", "wheel_rl", "wheel_rr"}) {
            engine::Transform* t = car->transform().find(w);
            ASSERT_NE(t, nullptr) << car->name << " " << w;
            EXPECT_NE(t->entity().getComponent<MeshRenderer>(), nullptr);
            // Front wheels toward -z, left wheels (the driver's left) toward +x.
            bool front = w[6] == 'f', left = w[7] == 'l';
            // Comparing two booleans checks both directions at once: a front wheel must have a
            // negative z, and a rear one must not. In "wheel_fl" the letter at index 6 gives front
            // or rear and the one at 7 left or right.
            EXPECT_EQ(t->localPosition().z < 0, front) << car->name << " " << w;
            EXPECT_EQ(t->localPosition().x > 0, left) << car->name << " " << w;
        }
        Vec3 mn, mx;
        ASSERT_TRUE(treeBounds(car, mn, mx));
        EXPECT_NEAR(mn.y, 0, 0.05f) << car->name << " stands on the road";
        // The two edges add up to twice the centre, so 0.1 allows a car to sit at most 0.05 off
        // the middle.
        EXPECT_NEAR(mn.x + mx.x, 0, 0.1f) << car->name << " is centred";
        EXPECT_LT(treeTriangles(car), 600u) << car->name;
        // Headlights (unlit, warm white) sit at the front, -z.
        auto* lights = car->transform().find("lights")->entity().getComponent<MeshRenderer>();
        Vec3 lmn, lmx;
        lights->mesh->bounds(lmn, lmx);
        // The foremost point of the lights must lie within 0.1 of the car's own front end, or they
        // would be buried in the body.
        EXPECT_LT(lmn.z, mn.z + 0.1f) << car->name;
        lengths.insert(mx.z - mn.z);
    }
    for (int i = 0; i < kPlayerCarCount; ++i) {
        Vec3 mn, mx;
        treeBounds(cars[static_cast<size_t>(i)], mn, mx);
        EXPECT_GT(mx.z - mn.z, 3.5f);
        EXPECT_LT(mx.z - mn.z, 5.2f);
    }
    // The dearest car is lower than the cheapest: it looks faster.
    Vec3 a0, b0, a9, b9;
    // a0 and a9 receive the lowest corners, b0 and b9 the highest, so b.y is the height of the
    // roof.
    treeBounds(cars[0], a0, b0);
    treeBounds(cars[9], a9, b9);
    EXPECT_LT(b9.y, b0.y - 0.2f);
}

// Builders take any index and use the nearest valid one: -3 gives car 00 and 42 gives car 09.
// Callers need no range check of their own.
TEST_F(ArtTest, OutOfRangeIndicesAreClamped) {
    EXPECT_EQ(buildPlayerCar(-3)->name, "playercar00");
    EXPECT_EQ(buildPlayerCar(42)->name, "playercar09");
    expectWellFormed(buildTrafficCar(99, -7), "traffic");
    expectWellFormed(buildCollectible(-1), "collectible");
    EXPECT_NE(airplaneTexture(9), nullptr);
}

TEST_F(ArtTest, ThemesParseAndDescribeTheirRoads) {
    struct Case {
        const char* name;
        Theme theme;
        int lanes;
        float edge, y;
    } cases[] = {
        {"city", Theme::City, 4, 7.6f, 0}, {"jungle", Theme::Jungle, 3, 6.5f, 0}, {"snow", Theme::Snow, 3, 5.6f, 0},
        {"dry", Theme::Dry, 2, 4.5f, 0},   {"bridge", Theme::Bridge, 2, 3.5f, -6.58f},
    };
    for (const Case& c : cases) {
        // The parser returns an optional, and an empty one never equals a theme, so this also
        // fails on a name that is not recognised.
        ASSERT_EQ(parseTheme(c.name), c.theme) << c.name;
        EXPECT_STREQ(themeName(c.theme), c.name);
        const ThemeLook& l = look(c.theme);
        EXPECT_EQ(l.lanes, c.lanes) << c.name;
        EXPECT_FLOAT_EQ(l.roadHalfWidth, c.edge) << c.name;
        EXPECT_FLOAT_EQ(l.roadY, c.y) << c.name;
        // The fog closes before the next recycled piece (at least 516 ahead) comes into view.
        EXPECT_LT(l.fogEnd, 600) << c.name;
        EXPECT_LT(l.fogStart, l.fogEnd) << c.name;
    }
    // Names must match exactly: a capital letter or a trailing space is enough to be refused.
    for (const char* bad : {"", "City", "desert", "snow "}) EXPECT_FALSE(parseTheme(bad).has_value()) << bad;
    // Unlike parseTheme, this falls back to the city for an unknown name.
    EXPECT_EQ(themeFromName("nowhere"), Theme::City);
    EXPECT_TRUE(look(Theme::Jungle).storm);
}

// Traffic drives on the lane centres and the player's car up to the road edge: the markings
// must fall between the lanes and the asphalt must reach past where the car can go.
TEST_F(ArtTest, RoadMarkingsLieBetweenTheLanes) {
    struct Case {
        Theme theme;
        std::vector<float> lanes;
    } cases[] = {
        {Theme::City, {2.5f, 6.74f, -2.5f, -6.74f}}, {Theme::Jungle, {5.2f, 0, -5.2f}}, {Theme::Snow, {5.2f, 0, -5.2f}},
        {Theme::Dry, {2.78f, -2.78f}},               {Theme::Bridge, {2.2f, -2.2f}},
    };
    // Mesh positions are local to the road, so its surface is at y = 0 even for the bridge, whose
    // road lies at -6.58 in the scene.
    for (const Case& c : cases) {
        Entity* piece = buildRoadPiece(c.theme, "road0");
        const engine::Mesh& road = *piece->transform().find("road")->entity().getComponent<MeshRenderer>()->mesh;
        float asphalt = 0;
        int markings = 0;
        for (const Vec3& p : road.positions) {
            // Vertices at height 0 belong to the asphalt, and the largest x among them is its
            // right edge.
            if (std::abs(p.y) < 1e-4f) asphalt = std::max(asphalt, p.x);
            // Markings are recognised by their height alone, 0.02 above the asphalt. Changing that
            // lift in the builder means changing it here too.
            if (std::abs(p.y - 0.02f) > 1e-3f) continue;
            ++markings;
            for (float lane : c.lanes) EXPECT_GT(std::abs(p.x - lane), 1.0f) << themeName(c.theme) << " lane " << lane;
        }
        // Without this count the lane check would pass on a road that has no markings at all.
        EXPECT_GT(markings, 100) << themeName(c.theme);
        EXPECT_GT(asphalt, look(c.theme).roadHalfWidth + 1.0f) << themeName(c.theme);
    }
}

// A driving scene's worth of geometry: two road pieces, the pool of 13 traffic cars, the
// player car, the finish line, the airplane, pickups and weather.
TEST_F(ArtTest, DrivingSceneStaysUnderTheTriangleBudget) {
    for (int t = 0; t < kThemeCount; ++t) {
        Theme theme = static_cast<Theme>(t);
        size_t total = 0;
        for (int p = 0; p < 2; ++p) {
            Entity* piece = buildRoadPiece(theme, "road" + std::to_string(p));
            expectWellFormed(piece, themeName(theme));
            Vec3 mn, mx;
            ASSERT_TRUE(treeBounds(piece, mn, mx));
            // A piece must reach half its length to either side of its origin, so that pieces
            // placed one length apart meet without a gap.
            EXPECT_NEAR(mn.z, -kRoadPieceLength / 2, 1.0f) << themeName(theme);
            EXPECT_NEAR(mx.z, kRoadPieceLength / 2, 1.0f) << themeName(theme);
            total += treeTriangles(piece);
        }
        // The remainder goes round the traffic models until the pool of 13 is filled.
        for (int i = 0; i < 13; ++i) total += treeTriangles(buildTrafficCar(i % kTrafficModelCount, i));
        total += treeTriangles(buildPlayerCar(9));
        total += treeTriangles(buildFinishLine(look(theme).roadHalfWidth));
        total += treeTriangles(buildAirplane());
        total += treeTriangles(buildTimePower());
        for (int k = 0; k < kCollectibleCount; ++k) total += treeTriangles(buildCollectible(k));
        // The city, dry and bridge themes have no weather and give null here, so treeTriangles has
        // to accept null and count nothing for it.
        total += treeTriangles(buildWeather(theme));
        total += treeTriangles(buildExplosion(3));
        EXPECT_LT(total, 40000u) << themeName(theme);
        // Stores the total in the test's result file, so growth can be followed while it is still
        // under the limit.
        RecordProperty(std::string("triangles_") + themeName(theme), static_cast<int>(total));
    }
}

TEST_F(ArtTest, PropsAreWellFormed) {
    for (int k = 0; k < kCollectibleCount; ++k) {
        Entity* c = buildCollectible(k);
        expectWellFormed(c, c->name);
        // The spinning child turns about its own z, which points up.
        engine::Transform* model = c->transform().find("model");
        ASSERT_NE(model, nullptr);
        // Turns the child's z axis into world space; a y of 1 means it points straight up, so
        // turning about z spins the pickup like a top.
        EXPECT_NEAR((model->rotation() * Vec3{0, 0, 1}).y, 1, 1e-4f);
        Vec3 mn, mx;
        treeBounds(c, mn, mx);
        EXPECT_GT(mn.y, 0) << c->name << " hovers";
    }
    Vec3 tmn, tmx, cmn, cmx;
    Entity* tp = buildTimePower();
    expectWellFormed(tp, "timepower");
    treeBounds(tp, tmn, tmx);
    treeBounds(buildCollectible(0), cmn, cmx);
    EXPECT_GT(tmx.x - tmn.x, cmx.x - cmn.x) << "the time power is larger";

    // Half widths of the narrowest road, the bridge, and the widest, the city.
    for (float hw : {3.5f, 7.6f}) {
        Entity* f = buildFinishLine(hw);
        expectWellFormed(f, "finishline");
        Vec3 mn, mx;
        treeBounds(f, mn, mx);
        EXPECT_GT(mx.x, hw + 1) << "posts clear the road";
        EXPECT_NEAR(mn.y, 0, 0.05f) << "posts and strip stand on the road";
        EXPECT_LT(mn.x, -hw - 1);
    }

    Entity* plane = buildAirplane();
    expectWellFormed(plane, "airplane");
    ASSERT_NE(plane->getComponent<MeshRenderer>(), nullptr) << "the livery goes on the root's material";
    engine::Transform* prop = plane->transform().find("propeller");
    ASSERT_NE(prop, nullptr);
    // The airplane's nose is at +z, the opposite of the cars, which face -z.
    EXPECT_GT(prop->localPosition().z, 3) << "propeller on the nose, +z";
    for (int l = 0; l < kAirplaneLiveries; ++l) {
        auto tex = airplaneTexture(l);
        // Four bytes a pixel, one for each of the colour channels and alpha.
        ASSERT_EQ(tex->pixels.size(), static_cast<size_t>(tex->width * tex->height * 4));
        // Compares pointers, so the second call must return the same texture and not an equal
        // copy.
        EXPECT_EQ(tex, airplaneTexture(l)) << "cached";
    }
    EXPECT_NE(airplaneTexture(0)->pixels, airplaneTexture(1)->pixels);

    for (int v = 0; v < kExplosionVariants; ++v) expectWellFormed(buildExplosion(v), "explosion");
    EXPECT_EQ(buildWeather(Theme::Snow)->name, "Snow");
    EXPECT_EQ(buildWeather(Theme::Jungle)->name, "Rain");
    for (Theme t : {Theme::City, Theme::Dry, Theme::Bridge}) EXPECT_EQ(buildWeather(t), nullptr);
}

// The explosion flies apart and shrinks away; the rain keeps falling inside its box.
TEST_F(ArtTest, AnimatedPropsMoveAndStayBounded) {
    Entity* boom = buildExplosion(1);
    Entity* rain = buildWeather(Theme::Jungle);
    auto& eng = engine::Engine::get();
    // Ninety frames of 1/60 s are the 1.5 s in which the explosion must be over.
    for (int f = 0; f < 90; ++f) eng.frame(1.0 / 60);
    Vec3 mn, mx;
    ASSERT_TRUE(treeBounds(boom, mn, mx));
    float maxScale = 0;
    for (engine::Transform* c : boom->transform().children()) maxScale = std::max(maxScale, c->localScale().x);
    EXPECT_LT(maxScale, 0.05f) << "pieces shrink to nothing within 1.5 s";
    for (engine::Transform* c : rain->transform().children()) {
        float y = c->localPosition().y;
        EXPECT_TRUE(std::isfinite(y));
        // The drops have fallen for 1.5 s by now, so a height still within 10 of the centre shows
        // that they are brought back to the top.
        EXPECT_LE(std::abs(y), 10.0f);
    }
}

TEST_F(ArtTest, SoundsAreInRangeWithoutClippingAndCached) {
    // Lengths are in seconds.
    struct Case {
        const char* name;
        float minLen, maxLen;
    } cases[] = {
        {"engine", 0.5f, 3},  {"crash", 0.4f, 2},    {"pickup", 0.1f, 0.6f}, {"levelcleared", 0.8f, 3},
        {"gameover", 0.8f, 3}, {"tick", 0.02f, 0.2f}, {"count", 0.1f, 0.6f},  {"go", 0.2f, 1},
        {"vroom", 0.5f, 2},   {"airplane", 2, 8},    {"thunder", 1.5f, 5},   {"music1", 4, 16},
        {"music2", 4, 16},    {"music3", 4, 16},     {"music4", 4, 16},      {"menumusic", 4, 16},
        {"buttonclick", 0.02f, 0.2f}, {"slick", 0.2f, 1},
        {"overlayopen", 0.2f, 0.8f}, {"overlayclose", 0.2f, 0.8f}, {"overlaytick", 0.02f, 0.2f},
    };
    // A sound added without a row here changes the count and fails, so none goes unchecked.
    EXPECT_EQ(soundNames().size(), std::size(cases));
    for (const Case& c : cases) {
        auto clip = sound(c.name);
        ASSERT_NE(clip, nullptr) << c.name;
        // The samples are filled in only on loading, so this must come before anything reads them.
        clip->ensureLoaded();
        EXPECT_EQ(clip->sampleRate, 48000);
        EXPECT_EQ(clip->channels, 1);
        EXPECT_GE(clip->length(), c.minLen) << c.name;
        EXPECT_LE(clip->length(), c.maxLen) << c.name;
        float peak = 0;
        double energy = 0;
        for (float s : clip->samples) {
            ASSERT_TRUE(std::isfinite(s)) << c.name;
            peak = std::max(peak, std::abs(s));
            energy += static_cast<double>(s) * s;
        }
        EXPECT_LT(peak, 0.95f) << c.name;
        EXPECT_GT(peak, 0.3f) << c.name << " is audible";
        // The mean of the squares must exceed 0.0001, an average level of about 0.01, so a single
        // loud sample in silence does not pass.
        EXPECT_GT(energy / static_cast<double>(clip->samples.size()), 1e-4) << c.name << " is not a blip";
        EXPECT_EQ(clip, sound(c.name)) << "cached";
    }
    // One-shots start and end quietly (no click); the engine loop joins itself.
    for (const char* n : {"crash", "pickup", "tick", "vroom", "thunder", "overlayopen", "overlayclose", "overlaytick"}) {
        auto clip = sound(n);
        EXPECT_LT(std::abs(clip->samples.front()), 0.05f) << n;
        EXPECT_LT(std::abs(clip->samples.back()), 0.05f) << n;
    }
    // The seam of each loop steps no further than the clip's own sample-to-sample steps.
    for (const char* n : {"engine", "music1"}) {
        const auto clip = sound(n);  // a level's music is kept only while held
        clip->ensureLoaded();
        const auto& s = clip->samples;
        float maxStep = 0;
        for (size_t i = 1; i < s.size(); ++i) maxStep = std::max(maxStep, std::abs(s[i] - s[i - 1]));
        // At the loop point playback jumps from the last sample to the first. A jump no larger
        // than the steps inside the clip cannot be heard as a click; the extra 1% covers rounding.
        EXPECT_LE(std::abs(s.front() - s.back()), maxStep * 1.01f) << n;
    }
    EXPECT_EQ(sound("nosuch"), nullptr);
}

}  // namespace

// What a level makes for itself (its road pieces, its music) goes with it, so a run through
// every level holds one level's worth; the pieces of one level share their meshes, and the
// clips every scene plays are made once.
TEST_F(ArtTest, ALevelsRoadAndMusicGoWithItAndSharedClipsStay) {
    Entity* a = buildRoadPiece(Theme::City, "piece0");
    Entity* b = buildRoadPiece(Theme::City, "piece0");
    auto roadOf = [](Entity* e) { return e->transform().find("road")->entity().getComponent<MeshRenderer>()->mesh; };
    // A weak pointer watches the mesh without keeping it alive, so the check after the level is
    // gone is not spoiled by the test itself.
    std::weak_ptr<engine::Mesh> road = roadOf(a);
    EXPECT_EQ(roadOf(a), roadOf(b)) << "pieces of one level share their meshes";
    // The audio source now holds the music; the pointer returned by sound() is gone once this line
    // ends.
    a->addComponent<engine::AudioSource>()->clip = sound("music1");  // as a level plays its music
    std::weak_ptr<engine::AudioClip> music = sound("music1");
    const engine::AudioClipPtr click = sound("buttonclick");
    EXPECT_EQ(sound("music1"), music.lock()) << "the music is one clip while it plays";
    engine::Engine::get().destroy(a);
    engine::Engine::get().destroy(b);
    // Destroyed entities let go of what they hold during a frame, so one has to run before the
    // pointers are checked.
    engine::Engine::get().frame(1.0 / 60.0);
    EXPECT_TRUE(road.expired()) << "the road's meshes outlived the level";
    EXPECT_TRUE(music.expired()) << "the level's music outlived the level";
    EXPECT_EQ(sound("buttonclick"), click) << "a clip every scene plays is made once";
    // Once the shared meshes are gone, asking for the same piece must build them anew and not
    // return an expired entry.
    EXPECT_NE(roadOf(buildRoadPiece(Theme::City, "piece0")), nullptr) << "a piece is built again after";
}
