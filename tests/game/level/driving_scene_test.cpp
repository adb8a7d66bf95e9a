// The five driving scenes and the prefabs hold everything the driving components look up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/setup.h"
#include "content/content.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "game/level/Smoothfollow.h"
#include "game/level/TrafficCar.h"
#include "game/level/carscript.h"
#include "game/level/createtrack.h"
#include "game/level/lightflicker.h"
#include "game/level/removeobjects.h"
#include "game/screens/carselection.h"
#include "game/screens/levelselection.h"

namespace {

using engine::Engine;
using engine::Entity;

// Each test gets a reset app with the content registered, but no scene: a test that needs one
// calls open, while the prefab tests write the selection statics themselves and build objects
// straight from the engine.
class DrivingScene : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes before the registration, so the content is registered on an emptied app.
        // The theme test repeats these three calls in the same order for each scene.
        app::resetAll();
        engine::log::setEcho(false);
        content::registerAll();
    }
    void TearDown() override { app::resetAll(); }
    // The selections are statics and are written before the load, so whatever the scene reads from
    // them while loading or in its first frame sees this level and car. The one frame lets the new
    // scene run once before a test looks at it.
    void open(const std::string& scene, const std::string& level) {
        levelselection::selectedLevel = level;
        carselection::selectedCar = "playercar00";
        carselection::selectedEnv = scene;
        Engine::get().loadScene(scene);
        Engine::get().frame(1.0 / 60);
    }
};

TEST_F(DrivingScene, EveryThemeHoldsWhatTheCarTrackAndActorsFind) {
    struct Row {
        const char* scene;
        const char* level;
        const char* weather;  // nullptr: none
        // Expected height of the second road piece: level with the first in four themes, 6.58
        // below zero on the bridge.
        float roadY;
    } rows[] = {{"city", "level1", nullptr, 0}, {"jungle", "level2", "Rain", 0}, {"snow", "level4", "Snow", 0},
                {"dry", "level6", nullptr, 0},  {"bridge", "level3", nullptr, -6.58f}};
    // Gathered over all five scenes, since a storm is demanded of at least one of them and not of
    // a particular one.
    bool anyStorm = false;
    for (const auto& r : rows) {
        // A fresh world for each row, so that an object left by the previous theme cannot satisfy
        // a lookup in this one.
        app::resetAll();
        engine::log::setEcho(false);
        content::registerAll();
        open(r.scene, r.level);
        Engine& eng = Engine::get();
        for (const char* path : {"startpoint", "countdown", "gameplayUI/disp/time", "gameplayUI/disp/speed",
                                 "gameplayUI/disp/points", "gameplayUI/PauseButton1", "playercar", "finishline"})
            EXPECT_NE(eng.find(path), nullptr) << r.scene << ": " << path;
        // One frame after the load the button is still hidden; the in-level screen's tests find it
        // active seven seconds in, past the countdown.
        EXPECT_FALSE(eng.find("gameplayUI/PauseButton1")->activeSelf()) << r.scene;
        for (const char* s : {"snd_carrun", "snd_collect", "snd_btnclick", "snd_bg1", "snd_bg2", "snd_bg3", "snd_bg4",
                              "snd_carcrash", "snd_levelcleared", "snd_vroom", "snd_gameover", "snd_timeout",
                              "snd_three", "snd_two", "snd_one", "snd_go", "snd_airplane", "snd_thunder"}) {
            // The sounds are looked up one by one under their parent, and the asserts stop the
            // test before a missing object or source is dereferenced.
            Entity* e = eng.find(std::string("scenesounds/") + s);
            ASSERT_NE(e, nullptr) << r.scene << ": " << s;
            auto* src = e->getComponent<engine::AudioSource>();
            ASSERT_NE(src, nullptr) << s;
            EXPECT_NE(src->clip, nullptr) << s;
        }
        EXPECT_TRUE(eng.find("scenesounds/snd_carrun")->getComponent<engine::AudioSource>()->loop);

        engine::Camera* cam = engine::Camera::main();
        ASSERT_NE(cam, nullptr);
        // The follow component must already sit on the main camera but be switched off at this
        // point of the run.
        auto* follow = cam->entity().getComponent<Smoothfollow>();
        ASSERT_NE(follow, nullptr);
        EXPECT_FALSE(follow->enabled()) << r.scene;

        Entity* roads = eng.find("roads");
        ASSERT_NE(roads, nullptr);
        // Exactly two pieces make up the starting road. The second lies at z -516 because the car
        // drives towards negative z, so it continues the road ahead of the first.
        ASSERT_EQ(roads->transform().childCount(), 2u);
        EXPECT_FLOAT_EQ(roads->transform().child(0)->position().z, 0);
        EXPECT_FLOAT_EQ(roads->transform().child(1)->position().z, -516);
        EXPECT_FLOAT_EQ(roads->transform().child(1)->position().y, r.roadY);

        Entity* pool = eng.find("trafficcars");
        ASSERT_NE(pool, nullptr);
        // Thirteen is a lower bound: a theme may hold more traffic cars, and the loop below checks
        // whatever number it finds.
        EXPECT_GE(pool->transform().childCount(), 13u);
        for (auto* c : pool->transform().children()) {
            // Pool cars start inactive, so none is on the road yet, and each must already carry
            // its components for when it is switched on.
            EXPECT_FALSE(c->entity().activeSelf());
            EXPECT_NE(c->entity().getComponent<TrafficCar>(), nullptr);
            EXPECT_NE(c->entity().getComponent<removeobjects>(), nullptr);
            EXPECT_NE(c->entity().getComponent<engine::Collider>(), nullptr);
        }
        Entity* plane = eng.find("airplane");
        ASSERT_NE(plane, nullptr);
        EXPECT_FALSE(plane->activeSelf());
        // Only the jungle and snow rows name an object here. For the other themes nothing is
        // looked up, so a null does not check that weather is absent.
        if (r.weather) {
            EXPECT_NE(eng.find(r.weather), nullptr) << r.scene;
        }
        std::vector<lightflicker*> storms;
        eng.findObjectsOfType(storms, true);
        anyStorm |= !storms.empty();
        EXPECT_NE(eng.findObjectOfType<createtrack>(), nullptr);
    }
    EXPECT_TRUE(anyStorm);
}

TEST_F(DrivingScene, PrefabsCarryTheirTagsAndColliders) {
    // No scene is opened in this test; the prefabs are built into an empty world with only the
    // theme chosen.
    carselection::selectedEnv = "city";
    struct Row {
        std::string path;
        const char* tag;
    };
    // Several prefabs may share a tag: apple, kiwi and soda can all expect collect_100, so the tag
    // names a kind of pickup and not one model.
    std::vector<Row> rows = {{"prefabs/finishline", "finishline"},
                             {"prefabs/collectibles/collectibles_timepower", "timepower"},
                             {"prefabs/collectibles/collectibles_apple", "collect_100"},
                             {"prefabs/collectibles/collectibles_cake", "collect_200"},
                             {"prefabs/collectibles/collectibles_kiwi", "collect_100"},
                             {"prefabs/collectibles/collectibles_pizza", "collect_200"},
                             {"prefabs/collectibles/collectibles_sodacan", "collect_100"},
                             {"prefabs/collectibles/collectibles_coin", "collect_500"}};
    for (const auto& r : rows) {
        Entity* e = Engine::get().instantiate(r.path, {}, {});
        ASSERT_NE(e, nullptr) << r.path;
        EXPECT_EQ(e->tag, r.tag) << r.path;
        auto* col = e->getComponent<engine::Collider>();
        ASSERT_NE(col, nullptr) << r.path;
        EXPECT_TRUE(col->isTrigger);
        // Wrapping the literal in a std::string compares the text; two const char pointers would
        // compare addresses. The finish line is the one row not required to carry removeobjects.
        if (r.tag != std::string("finishline")) {
            EXPECT_NE(e->getComponent<removeobjects>(), nullptr) << r.path;
        }
    }
    // The index is appended without padding, giving carcollision0 to carcollision3. The player
    // cars below use two digits instead.
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(Engine::get().instantiate("prefabs/explosions/carcollision" + std::to_string(i), {}, {}), nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(Engine::get().resource<engine::Texture>("airplaneTex/airplane_" + std::to_string(i)), nullptr);
}

TEST_F(DrivingScene, EveryPlayerCarCarriesTheCarComponentAColliderAndRenderers) {
    levelselection::selectedLevel = "level1";
    carselection::selectedEnv = "city";
    for (int i = 0; i < 10; ++i) {
        char key[32];
        // Two digits with a leading zero, so 3 gives playercar03. The longest key has 11
        // characters and fits the buffer with its terminator.
        std::snprintf(key, sizeof key, "playercar%02d", i);
        // Selected before the prefab is built, so the selection and the car being made name the
        // same key.
        carselection::selectedCar = key;
        Entity* e = Engine::get().instantiate(std::string("prefabs/playercars/") + key, {}, {});
        ASSERT_NE(e, nullptr) << key;
        EXPECT_NE(e->getComponent<carscript>(), nullptr) << key;
        EXPECT_NE(e->getComponent<engine::Collider>(), nullptr) << key;
        std::vector<engine::MeshRenderer*> rs;
        // The search takes in the car's children, so a car whose meshes hang below its root passes
        // too; one renderer is enough.
        e->getComponentsInChildren(rs);
        EXPECT_FALSE(rs.empty()) << key;
    }
}

TEST_F(DrivingScene, ExplosionsCleanThemselvesUp) {
    // A Ref tests false once its entity is gone, which a raw pointer could not tell.
    engine::Ref<Entity> boom = Engine::get().instantiate("prefabs/explosions/carcollision2", {}, {});
    ASSERT_TRUE(boom);
    // At most 180 frames, three seconds of game time, and the loop stops early as soon as the
    // explosion has destroyed itself.
    for (int i = 0; i < 60 * 3 && boom; ++i) Engine::get().frame(1.0 / 60);
    EXPECT_FALSE(boom);
}

// Uses no fixture, as only the selection rules are tested and no scene is loaded. A level without
// a scene brings its own theme, so level4 gives snow; a named theme without a level falls back to
// level1 and playercar00; "selection" is no theme and ends on level1's city.
TEST(DrivingOptions, LevelAndCarSetTheSelectionsAndTheTheme) {
    struct Row {
        std::string scene, level, car;
        bool ok;
        std::string selLevel, selCar, selEnv, first;
    } rows[] = {
        // With no scene the game opens on its splash and the menus choose; --level and --car
        // still preset the selections.
        {"", "", "", true, "", "", "", "splash"},
        {"", "level4", "playercar03", true, "level4", "playercar03", "snow", "splash"},
        {"snow", "level4", "", true, "level4", "playercar00", "snow", "splash"},
        {"jungle", "", "", true, "level1", "playercar00", "jungle", "splash"},
        {"selection", "", "", true, "level1", "playercar00", "city", "splash"},
        {"", "level16", "playercar09", true, "level16", "playercar09", "dry", "splash"},
        {"", "level0", "", false, "", "", "", ""},
        {"", "", "car00", false, "", "", "", ""},
    };
    for (const auto& r : rows) {
        app::resetAll();
        // An empty option is not checked, since leaving it out is allowed. The two messages are
        // joined, so the result is empty only when both keys are accepted.
        const std::string err = (r.level.empty() ? "" : content::levelKeyError(r.level)) +
                                (r.car.empty() ? "" : content::carKeyError(r.car));
        EXPECT_EQ(err.empty(), r.ok) << r.level << r.car;
        if (!r.ok) {
            // A refusal has to name the key that was typed, for instance level0, so that the user
            // can see which option was wrong.
            EXPECT_NE(err.find(r.level.empty() ? r.car : r.level), std::string::npos) << err;
            continue;
        }
        content::applySelections({r.scene, r.level, r.car});
        EXPECT_EQ(levelselection::selectedLevel, r.selLevel);
        EXPECT_EQ(carselection::selectedCar, r.selCar);
        EXPECT_EQ(carselection::selectedEnv, r.selEnv);
        EXPECT_EQ(content::firstScene(), r.first);
    }
    // There is no TearDown here, and the selection statics would otherwise carry over into the
    // next test.
    app::resetAll();
}

}  // namespace
