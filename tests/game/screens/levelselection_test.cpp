// The level-selection screen in its scene: the first run's seeding, the level shown first and its
// texts, browsing with the lock sign, what a tap on a level or a button does.
#include <gtest/gtest.h>

#include <string>

#include "engine/audio/audio.h"
#include "engine/tween/tween.h"
#include "game/data/CommonFunctions.h"
#include "game/screens/levelselection.h"
#include "tests/game/screens/selection_fixture.h"

namespace {

using engine::PlayerPrefs;

// The component is looked up again on each call, so a test that opens the scene a second time gets
// the current one.
class LevelSelection : public SelectionScene {
protected:
    levelselection* screen() { return find("Main Camera")->getComponent<levelselection>(); }
    // True only while the sound is still playing, so ask right after the tap, before running more
    // frames.
    bool clicked() { return find("sounds/buttonclick")->getComponent<engine::AudioSource>()->isPlaying(); }
};

TEST_F(LevelSelection, AFreshInstallSeedsTheFlagsAndShowsLevelOne) {
    open("levelselection");
    // Cars count from 0 and their flag key ends in "locked"; levels count from 1 and use
    // "_locked". Cars 0 and 1 and level 1 start open.
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(PlayerPrefs::getString(CommonFunctions::carKey(c) + "locked"), c < 2 ? "no" : "yes") << c;
    for (int l = 1; l <= 16; ++l)
        EXPECT_EQ(PlayerPrefs::getString(CommonFunctions::levelKey(l) + "_locked"), l == 1 ? "no" : "yes") << l;
    EXPECT_EQ(PlayerPrefs::getString("currentUnlockedLevel"), "level1");
    EXPECT_EQ(levelselection::selectedLevel, "level1");
    EXPECT_EQ(text("level1/target"), "Target: 510m");
    EXPECT_EQ(text("level1/time"), "Time: 57sec");
    EXPECT_EQ(text("level1/bonus"), "Win Points: 1000");
    EXPECT_EQ(text("totalpoints"), "0");
    // It grows in over 1.5 s; next is refused until then. No lock: level 1 is open.
    EXPECT_TRUE(screen()->isAnimationPlaying);
    seconds(1.55);
    EXPECT_FALSE(screen()->isAnimationPlaying);
    EXPECT_NEAR(scale("level1").x, 0.3f, 1e-4);
    // 14 is the height where the lock waits out of use; over a locked level it comes down to
    // -0.38.
    EXPECT_FLOAT_EQ(pos("lock").y, 14);
    // A second entry seeds nothing: progress made since stays.
    CommonFunctions::changeGameDictionary("level2_locked", "no");
    // Seeding again would put level 2 back to "yes", the value checked for it above.
    open("levelselection");
    EXPECT_EQ(PlayerPrefs::getString("level2_locked"), "no");
}

TEST_F(LevelSelection, InfoTextsFollowTheTable) {
    open("levelselection");
    const struct {
        const char* level;
        const char* target;
        const char* time;
        const char* bonus;
    } rows[] = {{"level16", "Target: 1630m", "Time: 100sec", "Win Points: 11000"},
                {"level7", "Target: 1250m", "Time: 110sec", "Win Points: 4000"},
                {"level12", "Target: 865m", "Time: 70sec", "Win Points: 6400"}};
    for (const auto& r : rows) {
        // Called directly, so one opened scene serves all rows and no browsing time has to pass.
        screen()->displayLevelInfo(r.level);
        const std::string L = r.level;
        EXPECT_EQ(text(L + "/target"), r.target);
        EXPECT_EQ(text(L + "/time"), r.time);
        EXPECT_EQ(text(L + "/bonus"), r.bonus);
    }
}

TEST_F(LevelSelection, BrowsingMovesOneLevelAtATimeAndDropsTheLockOverALockedOne) {
    // Seed first, then change single values: the screen then finds a seeded store and leaves level
    // 5 open.
    CommonFunctions::savePlayerData();
    PlayerPrefs::setString("level5_locked", "no");
    PlayerPrefs::setString("currentUnlockedLevel", "level5");
    PlayerPrefs::setInt("TotalScore", 4200);
    open("levelselection");
    // levelCount counts from 0, so level 5 is 4 and level 1 is 0.
    EXPECT_EQ(levelselection::levelCount, 4);
    EXPECT_EQ(text("totalpoints"), "4200");
    seconds(1.6);
    EXPECT_FLOAT_EQ(pos("lock").y, 14);
    // Next twice quickly: the second is ignored while the levels move.
    tap("buttonnext");
    // Each tap puts the tapped object's name here, so while browsing it is levelCount that tells
    // which level is shown.
    EXPECT_EQ(levelselection::selectedLevel, "buttonnext");
    tap("buttonnext");
    // From 4 to 5 and no further; had the second tap counted, this would be 6.
    EXPECT_EQ(levelselection::levelCount, 5);
    // Long enough for both the change of levels and the drop of the lock, which are checked at
    // their end positions.
    seconds(2.2);
    EXPECT_FALSE(screen()->isAnimationPlaying);
    EXPECT_NEAR(scale("level6").x, 0.3f, 1e-4);
    EXPECT_NEAR(scale("level5").x, 0.001f, 1e-6);  // back in the middle, out of sight
    EXPECT_FLOAT_EQ(pos("level5").x, 0);
    EXPECT_EQ(text("level6/target"), "Target: 400m");
    EXPECT_NEAR(pos("lock").y, -0.38f, 1e-3);  // level 6 is locked
    // A locked level only clicks and punches.
    tap("level6");
    EXPECT_TRUE(clicked());
    EXPECT_TRUE(engine::tween::isRunning(find("level6"), engine::tween::Kind::PunchScale));
    // A scene change shows only after a frame, so without this one the next check would pass even
    // if the tap had asked for a load.
    frame();
    EXPECT_EQ(scene(), "levelselection");
    // Back to level 5, which leads on to car selection.
    tap("buttonprev");
    seconds(2.2);
    EXPECT_EQ(levelselection::levelCount, 4);
    EXPECT_GT(pos("lock").y, 13);
    // This tap replaces the "buttonprev" left in selectedLevel with the level's own name, which
    // car selection needs to find there.
    tap("level5");
    EXPECT_EQ(levelselection::selectedLevel, "level5");
    EXPECT_FALSE(find("btns")->activeSelf());
    EXPECT_TRUE(find("loadingindicator")->activeSelf());
    frame();
    EXPECT_EQ(scene(), "carselection");
}

TEST_F(LevelSelection, ThePreviousButtonAtLevelOneDoesNothingAndBackLeavesTheMusicBehind) {
    engine::Entity* music = engine::Engine::get().create("bgsound");
    // The music must outlive scene loads; otherwise opening the screen would already remove it and
    // the check after Back would prove nothing.
    engine::Engine::get().dontDestroyOnLoad(music);
    // The Ref turns false once the entity is destroyed, so it can still be tested then, unlike the
    // raw pointer.
    const engine::Ref<engine::Entity> kept = music;
    open("levelselection");
    seconds(1.6);
    // At index 0 there is no wrap to level 16: the count stays 0 and no move starts.
    tap("buttonprev");
    EXPECT_EQ(levelselection::levelCount, 0);
    EXPECT_FALSE(screen()->isAnimationPlaying);
    tap("buttonback");
    frame();
    EXPECT_FALSE(kept);
    EXPECT_EQ(scene(), "mainmenu");
}

TEST_F(LevelSelection, TheCardsRestingInTheMiddleNeverCatchAFingerMeantForTheShownOne) {
    CommonFunctions::savePlayerData();
    PlayerPrefs::setString("level9_locked", "no");
    PlayerPrefs::setString("currentUnlockedLevel", "level9");
    open("levelselection");
    seconds(1.6);
    // The exact middle of the screen, where the fifteen other cards wait at scale 0.001.
    EXPECT_EQ(frontMost({640, 360}), "level9");
    tapAt({640, 360});
    EXPECT_EQ(levelselection::selectedLevel, "level9");
}

TEST_F(LevelSelection, ADamagedCurrentLevelShowsLevelOne) {
    CommonFunctions::savePlayerData();
    // There are 16 levels, so this name matches none. The screen falls back to level 1, writes
    // that back to the store and logs a warning naming the bad value.
    PlayerPrefs::setString("currentUnlockedLevel", "level99");
    open("levelselection");
    EXPECT_EQ(levelselection::selectedLevel, "level1");
    EXPECT_EQ(levelselection::levelCount, 0);
    EXPECT_EQ(PlayerPrefs::getString("currentUnlockedLevel"), "level1");
    // An assert, because front() on an empty list is undefined.
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(warnings.front().find("level99"), std::string::npos);
}

TEST_F(LevelSelection, TheWidthRowsPlaceTheButtonsAndEveryFaceIsOnScreen) {
    // Exact widths pick a row (854 shares 800's); any other width takes the last one.
    const struct {
        int w, h;
        // bgX is a scale, the other two are positions. Height plays no part: 1280x720 and 1280x800
        // share their values. Nor is the nearest width chosen: 720 lies between 480 and 800 yet
        // gets the same 4 as 1920.
        float bgX, backX, nextX;
    } rows[] = {{480, 320, 2.4f, -7.18f, 7.8f},    {800, 480, 2.5f, -8.2f, 8.8f},   {854, 480, 2.5f, -8.2f, 8.8f},
                {1024, 768, 3, -8.2f, 8.8f},        {1280, 720, 3, -7.88f, 8.25f},   {1280, 800, 3, -7.88f, 8.25f},
                {1920, 1080, 4, -7.34f, 8.25f},     {2400, 1080, 4, -7.34f, 8.25f}, {720, 480, 4, -7.34f, 8.25f}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h));
        // Each size starts from a full reset, with the content registered again before the scene
        // opens, so no row depends on the one before it.
        app::resetAll();
        engine::log::setEcho(false);
        content::registerAll();
        open("levelselection", r.w, r.h);
        EXPECT_FLOAT_EQ(scale("mainbg").x, r.bgX);
        EXPECT_FLOAT_EQ(pos("buttonback").x, r.backX);
        EXPECT_FLOAT_EQ(pos("buttonback").y, 4.85f);
        EXPECT_FLOAT_EQ(pos("buttonnext").x, r.nextX);
        // Previous mirrors next, so 8.8 gives -8.8; back has an x of its own.
        EXPECT_FLOAT_EQ(pos("buttonprev").x, -r.nextX);
        for (const char* b : {"buttonback", "buttonprev", "buttonnext"}) {
            // Right coordinates alone do not prove a button can be hit at this size, so each one
            // is also aimed at, and a refusal prints its reason.
            const app::TapAim aim = app::aimTap(*find(b));
            EXPECT_TRUE(aim.ok()) << aim.refusal;
        }
    }
}

}  // namespace
