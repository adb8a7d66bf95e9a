// What the car's contacts and the level clock do to a run: crashes, pickups, the finish line
// with unlocking and banking, the labels, the warning pulse and the time-out, and the progress bar.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/setup.h"
#include "content/prefabs/prefabs.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/core/trace.h"
#include "engine/physics/physics.h"
#include "engine/platform/application.h"
#include "engine/render/camera.h"
#include "engine/render/gui.h"
#include "engine/render/renderer.h"
#include "engine/sdk/ads.h"
#include "engine/sdk/online_services.h"
#include "engine/store/store.h"
#include "engine/tween/tween.h"
#include "game/data/CommonFunctions.h"
#include "game/level/Smoothfollow.h"
#include "game/level/addcar.h"
#include "game/level/cleared_run.h"
#include "game/level/carscript.h"
#include "game/level/gameplayUI.h"
#include "game/level/progressbar.h"
#include "game/screens/carselection.h"
#include "game/screens/levelselection.h"
#include "engine/store/sqlite_store.h"
#include "tests/support/kill_at_sync.h"
#include "tests/support/run_binary.h"

namespace {

using engine::Engine;
using engine::Entity;
using engine::PlayerPrefs;
using engine::Vec3;
using nlohmann::json;

// At 0.02 s a frame, the frame counts below read as times: 50 frames are a second, 100 frames are
// two, 240 frames are 4.8 s.
constexpr double kDt = 1.0 / 50;  // one physics step per frame

// The run's state sits in class statics, which outlive the scene. They are cleared on both sides
// of a test, so that a game over or a reduced speed cannot leak into the next one.
void resetGame() {
    CommonFunctions::resetStatics();
    carscript::resetStatics();
    gameplayUI::resetStatics();
    Smoothfollow::resetStatics();
}

// A driving scene cut down to what the contacts and the clock touch: the car with its trigger,
// camera and follow, the labels, the sounds, explosions that say where they were made, and the
// level-cleared texts. The trace is on, so sounds, ad requests and store writes can be counted.
class Scoring : public ::testing::Test {
protected:
    // Also called by hand, paired with TearDown(), by tests that loop over rows, so it must leave
    // nothing of an earlier row: the record list and the mark go back to empty along with the game
    // and engine state.
    void SetUp() override {
        app::resetAll();
        resetGame();
        engine::log::setEcho(false);
        // A fixed seed makes the random draws repeat from run to run.
        engine::Random::seed(5);
        tracePath = testsupport::tempDir("scoring") + "/t.jsonl";
        records_.clear();
        mark_ = 0;
        ASSERT_TRUE(engine::trace::open(tracePath));
        engine::sdk::AdNetwork::install(engine::sdk::makeLocalAdNetwork(false));
    }
    // The trace is closed before the resets, so that nothing they do ends up in the file.
    void TearDown() override {
        engine::trace::close();
        resetGame();
        app::resetAll();
    }

    // Order matters here. The chosen level, car and theme go into the statics and the prefabs are
    // registered before the spawner is created at the end. The car must be there as soon as addcar
    // has been added, since it is looked up without running a frame.
    void build(const std::string& level, const std::string& carKey = "playercar00", bool clearedPanel = true) {
        levelselection::selectedLevel = level;
        carselection::selectedCar = carKey;
        carselection::selectedEnv = CommonFunctions::themeForLevel(level);
        Engine& eng = Engine::get();
        eng.addSystem(&engine::AudioMixer::get());
        eng.registerPrefab("prefabs/playercars/" + carKey, [] {
            Entity* e = Engine::get().create("model");
            e->addComponent<engine::MeshRenderer>(nullptr, std::make_shared<engine::Material>());
            auto* box = e->addComponent<engine::BoxCollider>();
            // Raised by 0.7, half its height of 1.4, so the bottom of the box lies at the car's
            // origin and the box spans 0 to 1.4 in y.
            box->size = {2, 1.4f, 4};
            box->center = {0, 0.7f, 0};
            e->addComponent<carscript>();
            return e;
        });
        eng.registerPrefab("prefabs/finishline", [] {
            Entity* e = Engine::get().create("fl");
            e->tag = "finishline";
            e->addComponent<engine::BoxCollider>()->size = {20, 30, 1};
            return e;
        });
        eng.registerPrefab("prefabs/collectibles/collectibles_timepower", [] {
            Entity* e = Engine::get().create("tp");
            e->tag = "timepower";
            return e;
        });
        for (int v = 0; v < 4; ++v)
            eng.registerPrefab("prefabs/explosions/carcollision" + std::to_string(v), [] {
                Entity* e = Engine::get().create("boom");
                e->tag = "explosion";
                return e;
            });
        cam = eng.create("Main Camera");
        cam->tag = "MainCamera";
        cam->addComponent<engine::Camera>();
        cam->transform().setPosition({0, 4, 150});
        // Off from the start. The finish-line test therefore has to turn it on first, or it could
        // not see the car turn it off.
        cam->addComponent<Smoothfollow>()->setEnabled(false);
        eng.create("countdown")->addComponent<engine::TextLabel>();
        Entity* ui = eng.create("gameplayUI");
        Entity* disp = eng.create("disp", ui);
        // The starting text is recognisable, so a test can tell a label nobody has written yet
        // ("scene time") from one the run has filled in.
        for (const char* n : {"time", "speed", "points"}) {
            auto* l = eng.create(n, disp)->addComponent<engine::TextLabel>();
            l->setText(std::string("scene ") + n);
        }
        // Left out when a test wants to show that the finish works without the panel.
        if (clearedPanel) {
            Entity* panel = eng.create("levelcleared");
            for (const char* n : {"levelscore", "totalscore"}) eng.create(n, panel)->addComponent<engine::TextLabel>();
            panel->setActive(false);  // brought in by the in-level screen
        }
        auto clip = std::make_shared<engine::AudioClip>();
        // One short silent clip serves all the sources. The tests tell sounds apart by the path of
        // the source in the trace, not by what is played.
        clip->samples.assign(480, 0.0f);
        Entity* sounds = eng.create("scenesounds");
        for (const char* n : {"snd_carrun", "snd_collect", "snd_btnclick", "snd_bg1", "snd_bg2", "snd_bg3", "snd_bg4",
                              "snd_carcrash", "snd_levelcleared", "snd_vroom", "snd_gameover", "snd_timeout",
                              "snd_three", "snd_two", "snd_one", "snd_go"})
            eng.create(n, sounds)->addComponent<engine::AudioSource>()->clip = clip;
        eng.create("spawner")->addComponent<addcar>();
        carEntity = eng.find("playercar");
        ASSERT_NE(carEntity, nullptr);
        car = carEntity->getComponent<carscript>();
    }

    // Runs whole engine frames, physics included. Tests that need exact clock values pass 1/64
    // instead of the default step.
    static void frames(int n, double dt = kDt) {
        for (int i = 0; i < n; ++i) Engine::get().frame(dt);
    }
    // The limit of 1000 frames, 20 s at the default step, makes a countdown that never ends a
    // failed test instead of a hang. On return the clock has already had its first pass, so
    // LevelTime is one frame short of the full level time.
    void untilDriving() {
        for (int i = 0; i < 1000 && car->isCountDown; ++i) frames(1);
        ASSERT_FALSE(car->isCountDown);
    }
    Vec3 carPos() const { return carEntity->transform().position(); }
    // A path that finds nothing gives a readable mismatch in the failed expectation instead of a
    // null dereference.
    static std::string text(const std::string& path) {
        Entity* e = Engine::get().find(path);
        return e ? e->getComponent<engine::TextLabel>()->text() : "(missing)";
    }

    // A trigger object with a tag, whose contact arrives in the next physics step.
    static Entity* thing(const std::string& tag, Vec3 at) {
        Entity* e = Engine::get().create(tag);
        e->tag = tag;
        e->transform().setPosition(at);
        e->addComponent<engine::BoxCollider>()->size = {2, 1.6f, 4};
        return e;
    }
    // Delivers a contact at once, as the physics step would.
    void touch(const std::string& tag, Vec3 at = {0, 0, 0}) {
        // No frame runs here, so the checks that follow see the bare effect of the contact,
        // without a step of the clock or the speed ramp. After a crash the speed is exactly 20
        // this way, but 20 plus speedBooster when the contact comes through frames(1).
        Entity* e = thing(tag, at);
        car->onTriggerEnter(*e->getComponent<engine::Collider>());
    }

    // Records traced since the last mark() with ev == kind and field == value.
    int traced(const std::string& kind, const std::string& field, const std::string& value) {
        // Brings in the newest records first, so a count is right without a separate pull().
        pull();
        int n = 0;
        for (size_t i = mark_; i < records_.size(); ++i) {
            const json& j = records_[i];
            // The contains() test has to come before the lookup, because records differ in their
            // fields and indexing a const json object with a key it lacks is not allowed.
            if (j["ev"] == kind && j.contains(field) && j[field] == value) ++n;
        }
        return n;
    }
    void mark() {
        // Pulling first puts everything traced so far before the mark. The old records stay in the
        // list; just the starting index moves.
        pull();
        mark_ = records_.size();
    }
    // Moves what the trace file holds into records_ (reopening empties the file).
    void pull() {
        // Closing first gets the complete trace onto disk before it is read. Because reopening
        // empties the file, a record is read once and cannot be counted twice.
        engine::trace::close();
        for (const auto& line : testsupport::lines(testsupport::readFile(tracePath))) records_.push_back(json::parse(line));
        engine::trace::open(tracePath);
    }
    int sounds(const std::string& name) { return traced("sound", "path", "scenesounds/" + name); }
    // Counts the question whether a rewarded video is available, which is what the end of a run
    // leaves in the trace, not videos shown.
    int rewardRequests() { return traced("ad", "call", "isRewardedVideoAvailable"); }
    static int count(const std::string& tag) {
        int n = 0;
        // Entities already marked for destruction can still be in the list, so they are skipped.
        for (auto& e : Engine::get().entities())
            if (!e->destroyPending() && e->tag == tag) ++n;
        return n;
    }

    std::string tracePath;
    std::vector<json> records_;
    // Index into records_ of the first record that traced() looks at.
    size_t mark_ = 0;
    // These three pointers are set by build(). A loop that calls TearDown() and SetUp() must call
    // build() again before using them.
    Entity* cam = nullptr;
    Entity* carEntity = nullptr;
    carscript* car = nullptr;
};

// ---------------------------------------------------------------- crashes

TEST_F(Scoring, CrashSpinsTheTrafficCarOffAndCostsSpeedNotPoints) {
    // The traffic car is turned to yaw and moved 20 units along its new heading (sin yaw, 0, cos
    // yaw). At 200 degrees that is about -6.84 in x and -18.79 in z, the mirror image of the left
    // car. The carontrack_other row is not turned and goes straight toward +z.
    struct Row {
        const char* tag;
        float yaw;
        Vec3 moved;  // where the traffic car lands relative to where it was
    } rows[] = {
        {"carontrack_left", 160, {20 * std::sin(160 * engine::kDeg2Rad), 0, 20 * std::cos(160 * engine::kDeg2Rad)}},
        {"carontrack_right", 200, {20 * std::sin(200 * engine::kDeg2Rad), 0, 20 * std::cos(200 * engine::kDeg2Rad)}},
        {"carontrack_other", 0, {0, 0, 20}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.tag);
        // The framework has already called SetUp() once and will call TearDown() once more at the
        // end, so this order keeps the calls paired. A fresh scene is needed because the car is
        // still blinking after the previous row and would ignore the crash.
        TearDown();
        SetUp();
        build("level1");
        untilDriving();
        // Well above 20, so the drop in speed can be seen.
        carscript::carInitialSpeed = 100;
        car->collectedPoints = 300;
        mark();
        // Half a unit to the side and one along z lies inside the car's own 2 by 4 footprint, so
        // the boxes overlap at once.
        const Vec3 at = carPos() + Vec3{0.5f, 0, -1};
        Entity* other = thing(r.tag, at);
        frames(1);  // the contact arrives in this frame's physics step
        EXPECT_TRUE(car->isBlinking);
        EXPECT_TRUE(car->isCameraShaking);
        // The contact sets the speed to 20 and the ramp then adds one speedBooster, all in the
        // same frame.
        EXPECT_NEAR(carscript::carInitialSpeed, 20 + car->speedBooster, 1e-4);  // then the ramp's one frame
        EXPECT_EQ(car->collectedPoints, 300);
        EXPECT_EQ(sounds("snd_carcrash"), 1);
        ASSERT_EQ(count("explosion"), 1);
        // The explosion belongs where the traffic car was hit, 4 further toward -z and 2 above the
        // player's car, not where the traffic car lands.
        const Vec3 boom = Engine::get().findWithTag("explosion")->transform().position();
        EXPECT_NEAR(boom.x, at.x, 1e-4);
        EXPECT_NEAR(boom.y, carPos().y + 2, 1e-4);
        EXPECT_NEAR(boom.z, at.z - 4, 1e-4);
        const Vec3 d = other->transform().position() - at;
        EXPECT_NEAR(d.x, r.moved.x, 1e-3);
        EXPECT_NEAR(d.z, r.moved.z, 1e-3);
        // A yaw of 200 may be read back as -160. Adding 360 and taking the remainder brings both
        // forms to 200.
        EXPECT_NEAR(std::fmod(other->transform().eulerAngles().y + 360, 360), r.yaw, 1e-3);
        EXPECT_FALSE(carscript::isGameOver);
    }
    // A crash at 160 makes a left car jump about 18.8 toward -z and 6.8 toward +x.
    EXPECT_NEAR(rows[0].moved.x, 6.84, 0.01);
    EXPECT_NEAR(rows[0].moved.z, -18.79, 0.01);
}

TEST_F(Scoring, ACrashWhileBlinkingDoesNothing) {
    build("level1");
    untilDriving();
    touch("carontrack_left", carPos());
    // Lets the speed climb above 20 again. Otherwise a second crash, which would set it back to
    // 20, could not be told from an ignored one.
    frames(10);
    const float speed = carscript::carInitialSpeed;
    ASSERT_GT(speed, 20);
    mark();
    // This one goes through the physics step, so the contact really arrives and it is the blinking
    // that turns it away.
    Entity* second = thing("carontrack_right", carPos() + Vec3{0, 0, -1});
    const Vec3 was = second->transform().position();
    frames(1);
    EXPECT_EQ(sounds("snd_carcrash"), 0);
    EXPECT_NEAR(carscript::carInitialSpeed, speed + car->speedBooster, 1e-4);  // ramps on
    EXPECT_EQ(count("explosion"), 1);
    EXPECT_EQ(second->transform().position(), was);
    // The blink ends after two seconds and the next crash counts again.
    frames(100);
    // 10 + 1 + 100 frames of 0.02 s make 2.22 s since the first crash.
    EXPECT_FALSE(car->isBlinking);
    touch("carontrack_left", carPos());
    EXPECT_FLOAT_EQ(carscript::carInitialSpeed, 20);
    EXPECT_EQ(count("explosion"), 2);
}

TEST_F(Scoring, TwoTrafficCarsInOneStepCrashOnce) {
    build("level1");
    untilDriving();
    // Both boxes overlap the car in the same step. The first contact starts the blinking, and that
    // already shields the car from the second one.
    Entity* first = thing("carontrack_left", carPos() + Vec3{1, 0, -1});
    Entity* second = thing("carontrack_right", carPos() + Vec3{-1, 0, -1});
    const Vec3 secondWas = second->transform().position();
    mark();
    frames(1);
    EXPECT_EQ(sounds("snd_carcrash"), 1);
    EXPECT_EQ(count("explosion"), 1);
    EXPECT_NEAR(std::fmod(first->transform().eulerAngles().y + 360, 360), 160, 1e-3);  // created first, reported first
    EXPECT_EQ(second->transform().position(), secondWas);
}

// ---------------------------------------------------------------- pickups

TEST_F(Scoring, CollectiblesScoreByTierFromTheTable) {
    // The score depends on the level as well as the tag: collect_500 gives 500 on level1 but 800
    // on level16. A tag without a tier, collect_gold, adds nothing and leaves the label still, yet
    // it plays the sound and flies off like the rest.
    struct Row {
        const char* level;
        const char* tag;
        int points;  // 0: no tier
    } rows[] = {
        {"level1", "collect_100", 100}, {"level1", "collect_500", 500}, {"level16", "collect_500", 800},
        {"level11", "collect_100", 300}, {"level6", "collect_200", 400}, {"level1", "collect_gold", 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.level) + " " + r.tag);
        TearDown();
        SetUp();
        build(r.level);
        untilDriving();
        // Starting from 50 shows that the points are added to the score and do not replace it.
        car->collectedPoints = 50;
        // 30 units from the car the boxes do not overlap, so the contact comes from the direct
        // call below.
        const Vec3 at{2, 0, carPos().z - 30};
        Entity* item = thing(r.tag, at);
        mark();
        car->onTriggerEnter(*item->getComponent<engine::Collider>());
        EXPECT_EQ(car->collectedPoints, 50 + r.points);
        EXPECT_EQ(sounds("snd_collect"), 1);
        EXPECT_EQ(engine::tween::isRunning(Engine::get().find("gameplayUI/disp/points"), engine::tween::Kind::PunchScale),
                  r.points > 0);
        frames(15);  // 0.3 s: the flight of 0.2 s is over
        // The flight ends at x 0 and y 20, with z 20 less than where the item lay: from (2, 0, z)
        // to (0, 20, z - 20).
        EXPECT_EQ(item->transform().position(), (Vec3{0, 20, at.z - 20}));
        EXPECT_EQ(text("gameplayUI/disp/points"), std::to_string(50 + r.points));
    }
}

TEST_F(Scoring, TheTimePowerAddsFiveSecondsAndFliesOff) {
    build("level1");
    untilDriving();
    // Read just before the contact with no frame in between, so the difference is the bonus alone.
    const float before = car->LevelTime;
    const Vec3 at{-3, 0, carPos().z - 10};
    touch("timepower", at);
    EXPECT_FLOAT_EQ(car->LevelTime, before + 5);
    EXPECT_EQ(car->collectedPoints, 0);
    EXPECT_FALSE(engine::tween::isRunning(Engine::get().find("gameplayUI/disp/points")));
    Entity* tp = Engine::get().find("timepower");
    EXPECT_TRUE(engine::tween::isRunning(tp, engine::tween::Kind::MoveTo));
}

// ---------------------------------------------------------------- the finish line

TEST_F(Scoring, TheFinishLineUnlocksAndBanks) {
    // The new total is the banked total plus the points plus a bonus for the level: 1000 for
    // level1, 1900 for level3, 8000 for level15 and 11000 for level16. So level1 with 500 banked
    // and 1200 points gives 2700. Clearing level16 leaves level16 stored, as no further level
    // follows it.
    struct Row {
        const char* level;
        int highestUnlocked;
        int banked;  // -1: no stored total yet
        int points;
        const char* storedLevel;
        int total;
    } rows[] = {
        {"level1", 1, -1, 700, "level2", 1700},
        {"level3", 10, 500, 0, "level4", 500 + 1900},  // follows the level cleared, not the highest
        {"level15", 15, 0, 100, "level16", 8100},
        {"level16", 16, 9000, 1200, "level16", 9000 + 1200 + 11000},
        {"level1", 1, 500, 1200, "level2", 2700},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.level);
        TearDown();
        SetUp();
        // Starts at 2 because level 1 is expected to be open without a flag being set here. The
        // flags have to be in place before the scene is built.
        for (int l = 2; l <= r.highestUnlocked; ++l) CommonFunctions::changeGameDictionary(CommonFunctions::levelKey(l) + "_locked", "no");
        // A missing total and a stored 0 are separate cases, and both must count as nothing
        // banked.
        if (r.banked >= 0) PlayerPrefs::setInt("TotalScore", r.banked);
        build(r.level);
        untilDriving();
        cam->getComponent<Smoothfollow>()->setEnabled(true);
        car->collectedPoints = r.points;
        touch("finishline", carPos());
        EXPECT_TRUE(carscript::isLevelCleared);
        EXPECT_EQ(PlayerPrefs::getString("currentUnlockedLevel"), r.storedLevel);
        EXPECT_EQ(PlayerPrefs::getInt("TotalScore"), r.total);
        EXPECT_EQ(text("levelcleared/levelscore"), "Level Score: " + std::to_string(r.points));
        EXPECT_EQ(text("levelcleared/totalscore"), "Total Score: " + std::to_string(r.total));
        for (int l = 1; l <= 16; ++l) {
            // Clearing an early level must not lock later ones again. With 10 levels open,
            // clearing level3 stores level4, and levels 1 to 10 are still open.
            const bool open = l <= std::max(r.highestUnlocked, CommonFunctions::getLevelNumber(r.storedLevel, 5));
            EXPECT_EQ(CommonFunctions::getGameDictionaryData(CommonFunctions::levelKey(l) + "_locked"), open ? "no" : "yes") << l;
        }
        EXPECT_EQ(sounds("snd_levelcleared"), 1);
        EXPECT_EQ(rewardRequests(), 1);
        EXPECT_FALSE(cam->getComponent<Smoothfollow>()->enabled());
        EXPECT_FALSE(carEntity->getComponent<engine::Collider>()->enabled());
    }
}

// The game killed at each of the finish line's syncs to disk: the store holds the cleared level
// whole (next level unlocked, points banked, and with the online client the run queued for the
// scores server) or as it was, never half of it.
TEST_F(Scoring, AKillAtTheFinishLineLeavesAllOrNothing) {
    // The zero and the 0xff are there to show that the queue keeps raw bytes and does not cut them
    // off or treat them as text.
    const std::vector<uint8_t> run = {'r', 'u', 'n', 0, 0xff, 7};
    for (const bool online : {false, true}) {
        SCOPED_TRACE(online ? "online services" : "local services");
        const std::string dir = testsupport::tempDir("finish-kill");
        // Opens the store anew from disk, as the next start of the game would, and lets go of it
        // again at the end so that the directory is free for the next round.
        auto read = [&] {
            std::string error;
            auto s = engine::SqliteStore::open(dir, error);
            EXPECT_TRUE(s) << error;
            PlayerPrefs::setStore(std::move(s));
            json j = {{"level", PlayerPrefs::getString("currentUnlockedLevel")},
                      {"flag", PlayerPrefs::getString("level2_locked")},
                      {"total", PlayerPrefs::getInt("TotalScore")}};
            if (online) {
                const auto keys = engine::sdk::outboxKeys();
                j["queued"] = keys.size();
                j["run"] = keys.empty() ? "" : engine::sdk::outboxRun(keys[0]);
            }
            PlayerPrefs::reset();
            return j;
        };
        // The two states allowed on disk. Before the finish level 2 is locked and the total is
        // 500; after it level 2 is open and the total is 500 + 1200 + 1000 = 2700. A mixture, such
        // as level 2 open with a total of 500, fails the check.
        json before = {{"level", ""}, {"flag", "yes"}, {"total", 500}};
        json after = {{"level", "level2"}, {"flag", "no"}, {"total", 500 + 1200 + 1000}};
        if (online) {
            before.update({{"queued", 0}, {"run", ""}});
            after.update({{"queued", 1}, {"run", std::string(run.begin(), run.end())}});
        }
        int kills = 0;
        // The four callbacks, in order: put the store into its starting state, bring the game up
        // to the finish line, cross it, and compare what is on disk.
        const int syncs = testsupport::killAtEverySync(
            [&] {
                // Each round starts from an empty directory, so an earlier round's result cannot
                // pass for this one's.
                std::filesystem::remove_all(dir);
                std::string error;
                auto s = engine::SqliteStore::open(dir, error);
                ASSERT_TRUE(s) << error;
                PlayerPrefs::setStore(std::move(s));
                // Writes the default player data, which gives the "yes" for level2_locked expected
                // in the state before.
                CommonFunctions::savePlayerData();
                PlayerPrefs::setInt("TotalScore", 500);
                PlayerPrefs::reset();
            },
            [&] {
                std::string error;
                PlayerPrefs::setStore(engine::SqliteStore::open(dir, error));
                if (online) {
                    // No server: the run can only be queued.
                    engine::sdk::GameServicesClient::install(engine::sdk::makeOnlineGameServices(
                        "http://127.0.0.1:1", engine::sdk::makeOfflineTransport("no server in this test"), engine::sdk::makeNoGameServices(), ""));
                    // Supplies known bytes as the run, so the queued copy can be compared byte for
                    // byte.
                    cleared_run::setSource([&](int64_t, uint64_t) { return run; });
                }
                build("level1");
                untilDriving();
                car->collectedPoints = 1200;
            },
            [&] { touch("finishline", carPos()); },
            [&](bool killed, int sync) {
                const json got = read();
                if (killed) ++kills;
                EXPECT_TRUE(got == before || got == after) << "killed at sync " << sync << ": " << got.dump();
                // A round that was not killed has to reach the full result; the old state is
                // accepted only after a kill.
                if (!killed) {
                    EXPECT_EQ(got, after);
                }
            });
        EXPECT_GE(syncs, 1) << "the finish line writes through at least one sync";
        // As many rounds were killed as there are syncs, so no sync went untested.
        EXPECT_EQ(kills, syncs);
    }
}

TEST_F(Scoring, TheScoreIsReportedOnlyOnAndroid) {
    for (auto platform : {engine::RuntimePlatform::Android, engine::RuntimePlatform::Desktop}) {
        TearDown();
        SetUp();
        // Set before build(), so the whole scene comes up on the platform under test.
        engine::Application::platform = platform;
        PlayerPrefs::setInt("TotalScore", 500);
        build("level1");
        untilDriving();
        car->collectedPoints = 1200;
        touch("finishline", carPos());
        EXPECT_EQ(traced("services", "call", "reportScore"), platform == engine::RuntimePlatform::Android ? 1 : 0);
    }
}

TEST_F(Scoring, TheFinishAfterATimeOutOrASecondTimeDoesNothing) {
    build("level1");
    untilDriving();
    car->collectedPoints = 400;
    // Less than one frame of 0.02 s, so the next frame times the run out.
    car->LevelTime = 0.01f;
    frames(1);
    ASSERT_TRUE(carscript::isGameOver);
    touch("finishline", carPos());
    EXPECT_FALSE(carscript::isLevelCleared);
    EXPECT_FALSE(PlayerPrefs::hasKey("TotalScore"));
    EXPECT_FALSE(PlayerPrefs::hasKey("currentUnlockedLevel"));
    EXPECT_EQ(text("levelcleared/levelscore"), "");

    // Lifting the flag by hand lets the finish count after all. The contact is delivered straight
    // to the car, so it does not matter that a time-out switches the collider off.
    carscript::isGameOver = false;
    touch("finishline", carPos());
    touch("finishline", carPos());
    // 400 points plus the level1 bonus of 1000. Banking twice would give 2800.
    EXPECT_EQ(PlayerPrefs::getInt("TotalScore"), 1400);  // banked once
}

TEST_F(Scoring, AMissingPanelOrCameraFollowIsNoCrash) {
    build("level2", "playercar01", false);
    untilDriving();
    cam->getComponent<Smoothfollow>()->setEnabled(false);
    Engine::get().destroy(cam->getComponent<Smoothfollow>());
    // One frame lets the removal take effect before the contact arrives.
    frames(1);
    touch("finishline", carPos());
    EXPECT_TRUE(carscript::isLevelCleared);
    // No points were collected, so this is the level2 bonus alone.
    EXPECT_EQ(PlayerPrefs::getInt("TotalScore"), 1600);
}

TEST(ScoringRules, BankingSaturatesInsteadOfWrapping) {
    EXPECT_EQ(carscript::bankedTotal(500, 1200, 1000), 2700);
    // The plain sum is 2147496000, which is 12353 above the largest 32-bit int, so the result
    // stays at that limit.
    EXPECT_EQ(carscript::bankedTotal(2147480000, 5000, 11000), 2147483647);
}

// ---------------------------------------------------------------- the clock and the labels

TEST(ScoringRules, TheTimeLabelShowsWholeSecondsLeft) {
    // Fractions are dropped, not rounded, so 11.99 shows 11. Below zero it shows 0, and above a
    // minute it goes on counting in seconds, so 116 stays 116.
    struct Row {
        float t;
        int shown;
    } rows[] = {{58, 58}, {11.99f, 11}, {11, 11}, {10.99f, 10}, {0.5f, 0}, {60, 60}, {60.5f, 60}, {59.99f, 59},
                {116, 116}, {-0.5f, 0}};
    for (const auto& r : rows) EXPECT_EQ(carscript::clockSeconds(r.t), r.shown) << r.t;
}

TEST_F(Scoring, LabelsHoldTheirSceneTextThroughTheCountdownThenShowTheRun) {
    build("level1");
    frames(100);  // two seconds of countdown
    EXPECT_TRUE(car->isCountDown);
    EXPECT_EQ(text("gameplayUI/disp/time"), "scene time");
    EXPECT_EQ(text("gameplayUI/disp/speed"), "scene speed");
    EXPECT_FLOAT_EQ(car->LevelTime, 58);
    untilDriving();
    // The first pass shows the full clock, then loses the whole frame.
    EXPECT_EQ(text("gameplayUI/disp/time"), "58");
    EXPECT_NEAR(car->LevelTime, 58 - kDt, 1e-4);
    EXPECT_EQ(text("gameplayUI/disp/points"), "0");
    const float t0 = car->LevelTime;
    frames(240);
    EXPECT_NEAR(car->LevelTime, t0 - 4.8, 1e-3);  // real time
    // The label is written before the frame's time is taken off, so the last one was written at
    // about 53.2.
    EXPECT_EQ(text("gameplayUI/disp/time"), "53");

    // Paused: the clock and the labels stand.
    gameplayUI::isGamePaused = true;
    const float paused = car->LevelTime;
    frames(100);
    EXPECT_FLOAT_EQ(car->LevelTime, paused);
    gameplayUI::isGamePaused = false;
    frames(1);
    // The first frame after the pause takes off a single step; the two seconds spent paused are
    // not made up.
    EXPECT_NEAR(car->LevelTime, paused - kDt, 1e-4);
}

TEST_F(Scoring, TheSpeedLabelIsTwiceTheSpeed) {
    build("level1", "playercar00");
    untilDriving();
    frames(400);  // past the ramp
    ASSERT_FLOAT_EQ(carscript::carInitialSpeed, 100);
    EXPECT_EQ(text("gameplayUI/disp/speed"), "200");
    touch("carontrack_left", carPos());
    // The label is read after one more frame and shows twice the crash speed of 20.
    frames(1);
    EXPECT_EQ(text("gameplayUI/disp/speed"), "40");
}

TEST_F(Scoring, TheLastTenSecondsTurnRedAndPulseOnceASecond) {
    build("level1");
    untilDriving();
    const double dt = 1.0 / 64;  // exact in binary, so the clock lands on 11 and 1 exactly
    Entity* timeObj = Engine::get().find("gameplayUI/disp/time");
    auto* label = timeObj->getComponent<engine::TextLabel>();
    const engine::Color white = label->color();

    car->LevelTime = 11.5f;
    frames(1, dt);
    EXPECT_EQ(text("gameplayUI/disp/time"), "11");
    // One step above 11, so this frame brings the clock to exactly 11, the edge where the warning
    // must not have begun.
    car->LevelTime = 11 + static_cast<float>(dt);
    frames(1, dt);
    ASSERT_FLOAT_EQ(car->LevelTime, 11);
    EXPECT_FALSE(engine::tween::isRunning(timeObj)) << "no pulse at exactly 11";
    EXPECT_EQ(label->color(), white);
    // Takes the clock to 10.984375, the first value below 11. The pulse and the colour start here,
    // while the label needs another frame to show 10.
    frames(1, dt);
    EXPECT_TRUE(engine::tween::isRunning(timeObj, engine::tween::Kind::PunchScale));
    EXPECT_EQ(label->color(), carscript::kRed);
    frames(1, dt);
    EXPECT_EQ(text("gameplayUI/disp/time"), "10");

    // From 10.97 down to 1: the pulses end each second with the warning sound.
    mark();
    while (car->LevelTime > 1) frames(1, dt);
    ASSERT_FLOAT_EQ(car->LevelTime, 1);
    // A pulse takes about a second and the first starts just below 11, so nine have ended by the
    // time the clock stands at 1. The tenth is still running, and its sound is the one counted
    // further down.
    EXPECT_EQ(sounds("snd_timeout"), 9);
    // At 1 and below nothing is asked for: the last pulse runs out with no new one.
    mark();
    // 64 steps of 1/64 s are one second, enough for the last pulse to run out.
    frames(64, dt);
    EXPECT_FALSE(engine::tween::isRunning(timeObj));
    EXPECT_EQ(sounds("snd_timeout"), 1);
}

TEST_F(Scoring, TheTimePowerLiftsTheClockOutOfTheWarningButItStaysRed) {
    build("level1");
    untilDriving();
    Entity* timeObj = Engine::get().find("gameplayUI/disp/time");
    car->LevelTime = 8;
    frames(1);
    ASSERT_TRUE(engine::tween::isRunning(timeObj));
    touch("timepower", {0, 0, carPos().z - 60});
    frames(60);  // the running pulse ends; no new one above 11
    // 8 less one frame plus 5 is 12.98, and 60 frames later about 11.78 is left.
    EXPECT_GT(car->LevelTime, 11);
    EXPECT_FALSE(engine::tween::isRunning(timeObj));
    EXPECT_EQ(timeObj->getComponent<engine::TextLabel>()->color(), carscript::kRed);
}

TEST_F(Scoring, TheTimeOutHappensOnce) {
    build("level1");
    untilDriving();
    car->collectedPoints = 900;
    const double dt = 1.0 / 64;
    // 4/64 is exact in a float, so three frames leave 1/64 and the fourth reaches exactly 0, which
    // already counts as a time-out.
    car->LevelTime = static_cast<float>(4 * dt);
    mark();
    frames(3, dt);
    EXPECT_FALSE(carscript::isGameOver);
    frames(1, dt);
    EXPECT_TRUE(carscript::isGameOver);
    const Vec3 p = carPos();
    // Four more seconds, in which a time-out that repeats would add a second sound and ad request.
    frames(200);
    EXPECT_EQ(sounds("snd_gameover"), 1);
    EXPECT_EQ(rewardRequests(), 1);
    EXPECT_FALSE(carEntity->getComponent<engine::Collider>()->enabled());
    EXPECT_EQ(carPos(), p);  // the car stands
    // The 900 points are lost: a time-out banks nothing.
    EXPECT_FALSE(PlayerPrefs::hasKey("TotalScore"));
    EXPECT_EQ(text("gameplayUI/disp/time"), "0");  // the labels keep their last values
    EXPECT_EQ(text("gameplayUI/disp/points"), "900");
}

// ---------------------------------------------------------------- the progress bar

TEST_F(Scoring, TheProgressMarkerClimbsTheBarToTheFinish) {
    engine::Screen::width = 800;
    // An odd height, because 481 / 2 is 240 as an integer and 240.5 as a float, and the bar's
    // position is expected to use 240.
    engine::Screen::height = 481;
    Engine& eng = Engine::get();
    // Static because the engine is handed a pointer to it and is not reset until TearDown(), after
    // the locals of the test are gone.
    static engine::GuiSystem gui;
    eng.addSystem(&gui);
    // Start at 172 and finish at -828 make a course of 1000 units, so the car at -328 has covered
    // 500 of them, or 50 percent.
    eng.create("startpoint")->transform().setPosition({0, 0, 172});
    eng.create("finishline")->transform().setPosition({0, 0.5f, -828});
    Entity* carObj = eng.create("playercar");
    carObj->transform().setPosition({0, 0, 172});
    auto* bar = eng.create("progressbar")->addComponent<progressbar>();
    // The names do no more than let the two drawn commands be found in the draw list below.
    bar->progBar.name = "rail";
    bar->progIcon.name = "marker";
    frames(1);
    EXPECT_FLOAT_EQ(bar->barHeight, 481 / 1.5f);
    EXPECT_FLOAT_EQ(bar->barWidth, 24);
    EXPECT_FLOAT_EQ(bar->progIconSize, 16);
    EXPECT_FLOAT_EQ(bar->barProgress, 0);
    EXPECT_FLOAT_EQ(bar->iconRect().y, bar->barHeight - 16);  // resting on the bottom

    carObj->transform().setPosition({0, 0, -328});
    frames(1);
    EXPECT_FLOAT_EQ(bar->playerProgress, 50);
    EXPECT_FLOAT_EQ(bar->barProgress, bar->barHeight * 0.5f);
    // Measured from the top of the bar, so y gets smaller as the car advances.
    EXPECT_FLOAT_EQ(bar->iconRect().y, bar->barHeight * 0.5f - 16);
    // Half the bar's width less half the icon's, which centres the marker on the bar.
    EXPECT_FLOAT_EQ(bar->iconRect().x, 12 - 8);

    // Drawn at the left edge, centred by the integer half of the height.
    const float top = 240 - bar->barHeight * 0.5f;
    int drawn = 0;
    for (const engine::GuiCommand* cmd : engine::gui::drawList()) {
        const engine::GuiCommand& c = *cmd;
        // Commands without a style cannot be matched by name, and reading the name would
        // dereference null.
        if (!c.style) continue;
        if (c.style->name == "rail" && c.kind == engine::GuiCommand::Kind::Box) {
            ++drawn;
            EXPECT_FLOAT_EQ(c.rect.x, 5);
            EXPECT_FLOAT_EQ(c.rect.y, top);
            EXPECT_FLOAT_EQ(c.rect.height, bar->barHeight);
        } else if (c.style->name == "marker") {
            ++drawn;
            EXPECT_EQ(c.kind, engine::GuiCommand::Kind::Label);
            // iconRect() is relative to the bar, so the bar's own left edge of 5 is added to the
            // icon's 4.
            EXPECT_FLOAT_EQ(c.rect.x, 5 + 4);
            EXPECT_FLOAT_EQ(c.rect.y, top + bar->barHeight * 0.5f - 16);
            EXPECT_FLOAT_EQ(c.rect.width, 16);
        }
    }
    // Without this count the test would pass if nothing were drawn, since the checks in the loop
    // would not run.
    EXPECT_EQ(drawn, 2);

    // Start and finish at one z, or a missing car: no division by zero, no crash.
    eng.find("finishline")->transform().setPosition({0, 0, 172});
    frames(1);
    EXPECT_FLOAT_EQ(bar->barProgress, 0);
    eng.destroy(carObj);
    // Two frames, so that at least one full update runs with the car gone.
    frames(2);
    EXPECT_FLOAT_EQ(bar->barProgress, 0);
}

// ---------------------------------------------------------------- the explosions' own clean-up

TEST_F(Scoring, ExplosionsClearThemselvesAway) {
    content::prefabs::registerAll();
    for (int v = 0; v < 4; ++v) {
        Entity* e = Engine::get().instantiate("prefabs/explosions/carcollision" + std::to_string(v), {0, 2, -4}, {});
        ASSERT_NE(e, nullptr) << v;
    }
    // Taken after the four explosions are made, so it includes them and whatever entities they
    // brought along.
    const size_t withBursts = Engine::get().entities().size();
    frames(50);  // a second: still bursting
    EXPECT_EQ(Engine::get().entities().size(), withBursts);
    frames(50);
    EXPECT_LT(Engine::get().entities().size(), withBursts);
    // rfind() with position 0 tests for a prefix, so this fails if an entity whose name begins
    // with carcollision is left after the two seconds.
    for (auto& e : Engine::get().entities()) EXPECT_EQ(e->name.rfind("carcollision", 0), std::string::npos);
}

}  // namespace
