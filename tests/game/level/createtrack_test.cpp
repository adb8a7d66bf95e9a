/*
 * Checks the component that keeps the road going: it moves road pieces ahead of the camera, places
 * traffic waves from a fixed pool, drops collectibles and sends an airplane over. build() creates
 * the objects, prefabs and textures it looks up, adds the component and runs one step; level and
 * theme must be chosen before that. Most tests then call a spawn method directly, after narrowing
 * its random range or setting the shared static speed, pause flag and traffic count. The last
 * three let game time run instead, to check the schedules that call those methods.
 */
#include "game/level/createtrack.h"

#include <cmath>
#include <set>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "tests/game/level/level_scene.h"

namespace {
using engine::Engine;
using engine::Entity;
using engine::Vec3;

class CreateTrack : public LevelScene {
protected:
    // Road pieces under "roads", a pool under "trafficcars", the airplane, its sound, the six
    // collectible prefabs and the three airplane textures; then one frame so start() has run.
    createtrack* build(int pool = 13, std::vector<float> roadZ = {0, -516}) {
        // Each call adds a full set of objects under fixed names, so a test that builds more than
        // once runs SetUp and TearDown around each build.
        Engine& eng = Engine::get();
        Entity* roads = eng.create("roads");
        for (size_t i = 0; i < roadZ.size(); ++i) {
            Entity* p = eng.create("road" + std::to_string(i), roads);
            p->transform().setPosition({0, 0, roadZ[i]});
        }
        Entity* cars = eng.create("trafficcars");
        for (int i = 0; i < pool; ++i) {
            Entity* c = eng.create("traffic" + std::to_string(i), cars);
            Entity* body = eng.create("body", c);
            // Car and body are switched off separately, which lets a test see that placing a car
            // wakes its children and not just the root.
            body->setActive(false);
            c->setActive(false);
        }
        Entity* plane = eng.create("airplane");
        Entity* hull = eng.create("hull", plane);
        hull->addComponent<engine::MeshRenderer>(nullptr, std::make_shared<engine::Material>());
        plane->setActive(false);
        Entity* sounds = eng.create("scenesounds");
        eng.create("snd_airplane", sounds)->addComponent<engine::AudioSource>()->clip =
            std::make_shared<engine::AudioClip>(engine::AudioClip{"plane", 100, 1, std::vector<float>(1000, 0.f)});
        for (const char* n : {"collectibles_apple", "collectibles_cake", "collectibles_kiwi", "collectibles_pizza",
                              "collectibles_sodacan", "collectibles_coin"}) {
            std::string name = n;
            // The name is captured by value because the prefab function runs long after this loop
            // has ended. The spawned entity carries the same name, which collectiblesOnRoad() uses
            // to recognise it.
            eng.registerPrefab("prefabs/collectibles/" + name, [name] { return Engine::get().create(name); });
        }
        for (int i = 0; i < 3; ++i) {
            auto t = std::make_shared<engine::Texture>();
            // The name is what lets the airplane test tell which of the three textures was put on.
            t->name = "airplane_" + std::to_string(i);
            eng.addResource<engine::Texture>("airplaneTex/airplane_" + std::to_string(i), t);
        }
        auto* b = eng.create("track")->addComponent<createtrack>();
        step();
        return b;
    }
    // Also finds parked cars: tests read activeSelf() on pool entries that have not been placed.
    static Entity* pool(int i) { return engine::find("trafficcars/traffic" + std::to_string(i)); }
    static std::vector<Entity*> collectiblesOnRoad() {
        std::vector<Entity*> out;
        for (auto& e : Engine::get().entities())
            if (e->name.rfind("collectibles_", 0) == 0 && !e->destroyPending()) out.push_back(e.get());
        return out;
    }
};

TEST_F(CreateTrack, ReadsLevelTimingsAndThemeSettings) {
    levelselection::selectedLevel = "level16";
    carselection::selectedEnv = "bridge";
    createtrack* b = build();
    EXPECT_EQ(b->addTrafficVehicleInterval, 3);
    EXPECT_EQ(b->trafficVehicleLoopMin, 3);
    EXPECT_EQ(b->trafficVehicleLoopMax, 6);
    EXPECT_EQ(b->distBetCarMin, 110);
    EXPECT_EQ(b->distBetCarMax, 130);
    EXPECT_EQ(b->addCollectibleInterval, 5);
    EXPECT_FLOAT_EQ(b->trackYPos, -6.58f);
    EXPECT_FLOAT_EQ(b->roadBoundary, 3.5f);
    ASSERT_EQ(b->collectibles.size(), 6u);
    // The list order is checked at both ends, from apple to coin.
    EXPECT_EQ(b->collectibles.front(), "collectibles_apple");
    EXPECT_EQ(b->collectibles.back(), "collectibles_coin");
    EXPECT_EQ(b->trackPatch.size(), 2u);
    EXPECT_EQ(b->trafficCars.size(), 13u);
    EXPECT_TRUE(b->airplane);
}

TEST_F(CreateTrack, ThemeTable) {
    struct Row {
        const char* theme;
        float boundary;
        int lanes;
        float y;
    } rows[] = {{"city", 7.6f, 4, 0},  {"jungle", 6.5f, 3, 0},      {"snow", 5.6f, 3, 0},
                {"dry", 4.5f, 2, 0},   {"bridge", 3.5f, 2, -6.58f}, {"mainmenu", 0, 0, 0}};
    // These are static lookups by theme name, so no scene is built. The main menu gets zero for
    // boundary, lanes and height.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.theme);
        EXPECT_FLOAT_EQ(createtrack::roadBoundaryFor(r.theme), r.boundary);
        EXPECT_EQ(createtrack::laneCountFor(r.theme), r.lanes);
        EXPECT_FLOAT_EQ(createtrack::trackYFor(r.theme), r.y);
    }
}

TEST_F(CreateTrack, RoadPiecesLeapFrogInListOrder) {
    carselection::selectedEnv = "bridge";
    // The third piece starts far behind, yet waits until the first two have gone.
    createtrack* b = build(13, {0, -516, 5000});
    auto z = [](int i) { return engine::find("roads/road" + std::to_string(i))->transform().position(); };

    struct Move {
        float cameraZ;
        Vec3 road0, road1, road2;
        int trackCount;
    } moves[] = {
        {172, {0, 0, 0}, {0, 0, -516}, {0, 0, 5000}, 0},                              // nothing 300 behind yet
        {-299, {0, 0, 0}, {0, 0, -516}, {0, 0, 5000}, 0},                             // 299 behind: stays
        {-300, {0, -6.58f, -1032}, {0, 0, -516}, {0, 0, 5000}, 1},                    // first goes to -1032
        {-816, {0, -6.58f, -1032}, {0, -6.58f, -1548}, {0, 0, 5000}, 2},              // then the second
        {-816, {0, -6.58f, -1032}, {0, -6.58f, -1548}, {0, -6.58f, -2064}, 3},        // the third's turn at last
        {-816, {0, -6.58f, -1032}, {0, -6.58f, -1548}, {0, -6.58f, -2064}, 0},        // end of list: wrap, no move
        {-1332, {0, -6.58f, -2580}, {0, -6.58f, -1548}, {0, -6.58f, -2064}, 1},       // round two
    };
    // Each step looks at one piece only, the one trackCount points to, and moves it once it is at
    // least 300 behind the camera. A piece at 0 stays with the camera at -299 and moves at -300.
    // When trackCount reaches the list size, one step is spent on setting it back to 0. That is
    // why the same camera position, -816, appears three times with different results.
    for (const Move& m : moves) {
        SCOPED_TRACE(m.cameraZ);
        setCameraZ(m.cameraZ);
        step();
        EXPECT_EQ(z(0), m.road0);
        EXPECT_EQ(z(1), m.road1);
        EXPECT_EQ(z(2), m.road2);
        EXPECT_EQ(b->trackCount, m.trackCount);
    }
    // Addroad holds the next free distance. The four moves went to 1032, 1548, 2064 and 2580, each
    // 516 further, so 3096 is next.
    EXPECT_EQ(b->Addroad, 3096);
}

TEST_F(CreateTrack, WaveSizeIsDrawnFromMinToExclusiveMax) {
    createtrack* b = build();  // level 1: waves of 2 or 3
    std::set<int> sizes;
    for (int i = 0; i < 200; ++i) {
        // With the count back at 0 the limit on traffic cannot block the wave, and the count
        // afterwards equals the size drawn.
        createtrack::totalTrafficVehicles = 0;
        b->AddTrafficVehicle1();
        sizes.insert(createtrack::totalTrafficVehicles);
    }
    EXPECT_EQ(sizes, (std::set<int>{2, 3}));
}

TEST_F(CreateTrack, WaveIsPlacedWholeOrSkippedWhole) {
    createtrack* b = build();
    struct Row {
        const char* label;
        int onRoad, size;
        float speed;
        bool paused;
        int placed;
    } rows[] = {
        {"fits exactly at 12", 10, 2, 100, false, 2},
        {"one too many: skipped, not trimmed", 10, 3, 100, false, 0},
        {"empty road", 0, 3, 100, false, 3},
        {"full road", 12, 1, 100, false, 0},
        {"paused", 0, 2, 100, true, 0},
        {"just after a crash", 0, 2, 20, false, 0},
        {"just under half the top", 0, 2, 49.9f, false, 0},
        {"exactly half the top", 0, 2, 50, false, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        createtrack::totalTrafficVehicles = r.onRoad;
        // The maximum is exclusive, so a range from size to size + 1 can only draw size.
        b->trafficVehicleLoopMin = r.size;
        b->trafficVehicleLoopMax = r.size + 1;
        carscript::carInitialSpeed = r.speed;
        gameplayUI::isGamePaused = r.paused;
        const int before = b->countTrafficCars;
        b->AddTrafficVehicle1();
        EXPECT_EQ(createtrack::totalTrafficVehicles - r.onRoad, r.placed);
        // countTrafficCars is the next pool index and wraps at 13. Adding 13 before the remainder
        // keeps the difference positive: going from 12 to 2 gives 3 cars.
        EXPECT_EQ((b->countTrafficCars - before + 13) % 13, r.placed);
    }
}

TEST_F(CreateTrack, WaveCarsSitAtTheDrawnDistanceAndSpacing) {
    createtrack* b = build();
    // The half makes the rounding visible. A drawn distance of 500 gives -600.5, floored to -601,
    // which is 500.5 from the camera; 599 gives -700, which is 599.5. Those are the two bounds
    // below.
    setCameraZ(-100.5f);
    b->trafficVehicleLoopMin = 4;
    b->trafficVehicleLoopMax = 5;
    b->AddTrafficVehicle1();
    const Vec3 first = pool(0)->transform().position();
    // floor(camera z - d) with d a whole number in [500, 600).
    EXPECT_EQ(first.z, std::floor(first.z));
    EXPECT_GE(-100.5f - first.z, 500.5f);
    EXPECT_LE(-100.5f - first.z, 599.5f);
    std::set<int> steps;
    for (int i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        Entity* car = pool(i);
        const float gap = first.z - car->transform().position().z;
        // Each car is its own step times its index behind the first, the step in [60, 80).
        const int stepLen = static_cast<int>(gap) / i;
        // The division above drops any fraction, so this equality holds only if the gap is a whole
        // multiple of the index. Neighbours can be closer than a step: 79 for car 1 and 2 x 60 for
        // car 2 leaves 41 between them.
        EXPECT_FLOAT_EQ(gap, static_cast<float>(stepLen * i));
        EXPECT_GE(stepLen, 60);
        EXPECT_LT(stepLen, 80);
        steps.insert(stepLen);
        EXPECT_EQ(car->transform().position().y, 0);
    }
    EXPECT_GT(steps.size(), 1u) << "steps are drawn per car";
    for (int i = 0; i < 4; ++i) {
        Entity* car = pool(i);
        EXPECT_TRUE(car->activeSelf());
        EXPECT_TRUE(car->transform().find("body")->entity().activeSelf()) << "descendants come back too";
        // Forward points down the road, away from the camera, so a car moving along its own -z
        // comes toward the player.
        const Vec3 f = car->transform().forward();
        EXPECT_NEAR(f.z, -1, 1e-5) << "drives along its -z toward the player";
        EXPECT_NEAR(f.x, 0, 1e-5);
    }
    // The wave of four took entries 0 to 3; the next one stays parked.
    EXPECT_FALSE(pool(4)->activeSelf());
}

// The lane counter carries over from wave to wave, and one car per round is spent on its reset.
// Within a wave that car repeats the last lane. On a two-lane road a wave of 3 gives 2.78, -2.78,
// -2.78, and the next wave starts at lane 0. After a wave of 2, the next wave opens on the reset,
// so its first two cars both get lane 0. A theme without lanes leaves cars on the centre line.
TEST_F(CreateTrack, LanesRunAcrossWavesAndTagsFollowTheLane) {
    struct Row {
        const char* theme;
        std::vector<int> waves;
        std::vector<float> xs;
        std::vector<const char*> tags;
    } rows[] = {
        {"dry", {3, 2}, {2.78f, -2.78f, -2.78f, 2.78f, -2.78f},
         {"carontrack_left", "carontrack_right", "carontrack_right", "carontrack_left", "carontrack_right"}},
        // A wave that opens on the reset takes lane 0.
        {"dry", {2, 2}, {2.78f, -2.78f, 2.78f, 2.78f},
         {"carontrack_left", "carontrack_right", "carontrack_left", "carontrack_left"}},
        {"city", {5}, {2.5f, 6.74f, -2.5f, -6.74f, -6.74f},
         {"carontrack_left", "carontrack_left", "carontrack_right", "carontrack_right", "carontrack_right"}},
        // The snow right lane spins as a left one; the centre line as a right one.
        {"snow", {3}, {5.2f, 0, -5.2f}, {"carontrack_left", "carontrack_right", "carontrack_left"}},
        {"bridge", {2}, {2.2f, -2.2f}, {"carontrack_left", "carontrack_right"}},
        {"nowhere", {2}, {0, 0}, {"carontrack_right", "carontrack_right"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.theme);
        // Every row needs a new scene and a lane counter at its start. The theme is set after
        // SetUp and before build().
        SetUp();
        carselection::selectedEnv = r.theme;
        createtrack* b = build();
        int n = 0;
        for (int size : r.waves) {
            b->trafficVehicleLoopMin = size;
            b->trafficVehicleLoopMax = size + 1;
            b->AddTrafficVehicle1();
            n += size;
        }
        ASSERT_EQ(createtrack::totalTrafficVehicles, n);
        // No row places more than five cars, so the pool of 13 does not wrap and car i is pool
        // entry i.
        for (int i = 0; i < n; ++i) {
            EXPECT_FLOAT_EQ(pool(i)->transform().position().x, r.xs[static_cast<size_t>(i)]) << "car " << i;
            EXPECT_EQ(pool(i)->tag, r.tags[static_cast<size_t>(i)]) << "car " << i;
        }
        TearDown();
    }
}

TEST_F(CreateTrack, PoolWrapsToTheOldestCarWhereverItIs) {
    // Three cars and waves of two: the first wave takes entries 0 and 1, the second takes 2 and
    // then 0 again, leaving the index at 1.
    createtrack* b = build(3);
    b->trafficVehicleLoopMin = 2;
    b->trafficVehicleLoopMax = 3;
    b->AddTrafficVehicle1();
    const float oldZ = pool(0)->transform().position().z;
    setCameraZ(-2000);
    b->AddTrafficVehicle1();  // pool 2, then pool 0 again
    EXPECT_EQ(b->countTrafficCars, 1);
    // The total counts placements, so it reads 4 although only three cars exist; reusing a car
    // does not lower it.
    EXPECT_EQ(createtrack::totalTrafficVehicles, 4);
    EXPECT_LT(pool(2)->transform().position().z, -2400);
    EXPECT_LT(pool(0)->transform().position().z, -2400);
    EXPECT_GT(oldZ, -500);
}

TEST_F(CreateTrack, CollectiblesDropAheadWithinTheRoad) {
    carselection::selectedEnv = "dry";
    createtrack* b = build();
    setCameraZ(-40);
    std::set<std::string> names;
    // No frame runs between these calls, so the camera stays at -40 and each item lands 800 ahead,
    // at -840. The 120 draws give all six kinds ample chance to turn up.
    for (int i = 0; i < 120; ++i) b->AddCollectibles();
    auto on = collectiblesOnRoad();
    ASSERT_EQ(on.size(), 120u);
    for (Entity* c : on) {
        names.insert(c->name);
        const Vec3 p = c->transform().position();
        EXPECT_EQ(p.y, 0);
        EXPECT_EQ(p.z, -840);
        EXPECT_LE(std::fabs(p.x), 4.5f);
    }
    EXPECT_EQ(names.size(), 6u) << "every collectible can come";

    gameplayUI::isGamePaused = true;
    b->AddCollectibles();
    EXPECT_EQ(collectiblesOnRoad().size(), 120u);
}

TEST_F(CreateTrack, AirplaneIsPlacedByDirection) {
    createtrack* b = build();
    setCameraZ(-1000);
    std::set<std::string> seen, skins;
    // Each call places the same airplane again, with direction and texture drawn at random; 60
    // calls give four directions and three textures ample chance to appear.
    for (int i = 0; i < 60; ++i) {
        b->AirPlane();
        Entity* plane = b->airplane.get();
        ASSERT_TRUE(plane->activeSelf());
        EXPECT_TRUE(plane->transform().find("hull")->entity().activeSelf());
        const std::string& dir = createtrack::planePosition;
        seen.insert(dir);
        const Vec3 p = plane->transform().position();
        const Vec3 f = plane->transform().forward();
        SCOPED_TRACE(dir);
        if (dir == "front" || dir == "back") {
            EXPECT_EQ(p.x, std::floor(p.x));
            EXPECT_GE(p.x, -9);
            EXPECT_LE(p.x, 9);
            EXPECT_EQ(p.y, 10);
            // From a camera at -1000, the front plane starts 800 ahead and faces back toward it,
            // while the back plane starts 100 behind and faces down the road.
            EXPECT_EQ(p.z, dir == "front" ? -1800 : -900);
            EXPECT_NEAR(f.z, dir == "front" ? 1 : -1, 1e-5);
        } else {
            const bool left = dir == "left";
            // The side planes start 26 out and 50 ahead of the camera, left being positive x.
            EXPECT_EQ(p, (Vec3{left ? 26.0f : -26.0f, 8.66f, -1050}));
            EXPECT_NEAR(f.x, left ? -1 : 1, 1e-5) << "crosses the road";
            // Euler angles are read back in the range 0 to 360, so a bank of -27 shows as 333.
            EXPECT_NEAR(plane->transform().eulerAngles().z, 360 - 27, 1e-3) << "banked";
            EXPECT_EQ(plane->transform().localScale(), (Vec3{1.1f, 1.1f, 1.1f}));
        }
        auto* mr = plane->getComponentInChildren<engine::MeshRenderer>();
        ASSERT_TRUE(mr->material().texture);
        skins.insert(mr->material().texture->name);
    }
    EXPECT_EQ(seen, (std::set<std::string>{"front", "back", "left", "right"}));
    EXPECT_EQ(skins, (std::set<std::string>{"airplane_0", "airplane_1", "airplane_2"}));
    EXPECT_TRUE(engine::find("scenesounds/snd_airplane")->getComponent<engine::AudioSource>()->isPlaying());
}

// The pause is tested before anything else happens: no direction is stored, the plane stays
// inactive and its sound does not start.
TEST_F(CreateTrack, PausedFlyOverDoesNothing) {
    createtrack* b = build();
    gameplayUI::isGamePaused = true;
    b->AirPlane();
    EXPECT_FALSE(b->airplane->activeSelf());
    EXPECT_EQ(createtrack::planePosition, "");
    EXPECT_FALSE(engine::find("scenesounds/snd_airplane")->getComponent<engine::AudioSource>()->isPlaying());
}

TEST_F(CreateTrack, SchedulesStartAtTenAndTwentyFiveSeconds) {
    build();
    // The times stop 0.1 s short of a due moment and then just past it, so rounding in the summed
    // steps cannot decide the result. The later runs end near 15.1 s and 25.1 s.
    runSeconds(9.9);
    EXPECT_EQ(createtrack::totalTrafficVehicles, 0);
    EXPECT_TRUE(collectiblesOnRoad().empty());
    runSeconds(0.2);
    EXPECT_GE(createtrack::totalTrafficVehicles, 2) << "first wave at 10 s";
    EXPECT_EQ(collectiblesOnRoad().size(), 1u) << "first collectible at 10 s";
    runSeconds(5);
    EXPECT_EQ(collectiblesOnRoad().size(), 2u) << "then every 5 s on level 1";
    EXPECT_FALSE(engine::find("airplane")->activeSelf());
    runSeconds(10);
    EXPECT_TRUE(engine::find("airplane")->activeSelf()) << "plane at 25 s";
}

TEST_F(CreateTrack, PauseSkipsSpawnsButKeepsTheSchedule) {
    build();
    gameplayUI::isGamePaused = true;
    runSeconds(12);
    EXPECT_TRUE(collectiblesOnRoad().empty());
    EXPECT_EQ(createtrack::totalTrafficVehicles, 0);
    gameplayUI::isGamePaused = false;
    // The call due at 10 s ran during the pause and was lost, not put off. The next one comes at
    // 15 s, not 5 s after the pause ended at 12 s.
    runSeconds(3);  // 15 s: the next collectible is due on the original beat
    EXPECT_EQ(collectiblesOnRoad().size(), 1u);
}

TEST_F(CreateTrack, EndOfRunCancelsEverySchedule) {
    for (bool gameOver : {true, false}) {
        SCOPED_TRACE(gameOver ? "game over" : "level cleared");
        SetUp();
        createtrack* b = build();
        // At 11 s the first wave and the first collectible are out, so the counts taken here are
        // the baseline for the rest of the test.
        runSeconds(11);
        const int traffic = createtrack::totalTrafficVehicles;
        const size_t pickups = collectiblesOnRoad().size();
        (gameOver ? carscript::isGameOver : carscript::isLevelCleared) = true;
        // One step with the flag set is enough for the component to notice the end of the run and
        // cancel its schedules.
        step();
        carscript::isGameOver = carscript::isLevelCleared = false;  // cancelled for good, not paused
        runSeconds(30);
        EXPECT_EQ(createtrack::totalTrafficVehicles, traffic);
        EXPECT_EQ(collectiblesOnRoad().size(), pickups);
        // The plane is due at 25 s and about 41 s have passed, so an inactive plane shows that its
        // schedule was cancelled as well.
        EXPECT_FALSE(b->airplane->activeSelf());
        EXPECT_FALSE(b->isInvoking("AddTrafficVehicle1"));
        TearDown();
    }
}

}  // namespace
