// The in-level screen in a real driving scene: buttons by name, the panels' slides, the layout on
// several screens, pausing when the player leaves, and the ways out of the scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/setup.h"
#include "app/tap_locator.h"
#include "content/content.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/core/trace.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/tween/tween.h"
#include "game/level/carscript.h"
#include "game/level/gameplayUI.h"
#include "game/screens/carselection.h"
#include "game/screens/levelselection.h"
#include "toolkit/anim/Animation2D.h"
#include "toolkit/anim/AnimationContainer.h"
#include "toolkit/input/DragObserver.h"
#include "toolkit/input/ObserverCollider.h"
#include "toolkit/input/ObserverTouch.h"

namespace {

using engine::Engine;
using engine::Entity;
using engine::Vec3;

// Fixture for the in-level screen. A test calls open first, which fills ui and click with pointers
// into the loaded scene; both go stale when another scene replaces it, so a test that goes on
// after a reload must look them up again. Handlers can be called directly through down, up and
// tap, or reached through the real input path with touchAt.
class GameplayUI : public ::testing::Test {
protected:
    void SetUp() override {
        app::resetAll();
        engine::log::setEcho(false);
        // Keeps error messages only. Each view is copied into a string, because the text it points
        // to need not outlive the call.
        engine::log::setSink([this](engine::log::Level l, std::string_view m) {
            if (l == engine::log::Level::Error) errors.emplace_back(m);
        });
        content::registerAll();
    }
    void TearDown() override { app::resetAll(); }

    // The screen size is set before the load so that the layout is made for it. Changing it
    // afterwards would not test the same path.
    void open(int width = 1280, int height = 720, const std::string& level = "level1") {
        engine::Screen::width = width;
        engine::Screen::height = height;
        levelselection::selectedLevel = level;
        carselection::selectedCar = "playercar00";
        carselection::selectedEnv = "city";
        Engine::get().loadScene("city");
        frame();
        ui = Engine::get().find("scripts")->getComponent<gameplayUI>();
        ASSERT_NE(ui, nullptr);
        click = Engine::get().find("scenesounds/snd_btnclick")->getComponent<engine::AudioSource>();
    }
    static void frame(int n = 1) {
        for (int i = 0; i < n; ++i) Engine::get().frame(1.0 / 60);
    }
    // Adding 0.5 makes the cast round to the nearest frame instead of cutting off: 0.6 seconds is
    // 36 frames, 0.15 is 9.
    static void seconds(double s) { frame(static_cast<int>(s * 60 + 0.5)); }

    // Straight to the handlers, as the touch observer calls them.
    void down(const std::string& name) {
        // The collider is put into the touch by hand, so no hit test takes place and a button can
        // be pressed even when its panel is out of view or the blocker covers it. No frame runs
        // either: the checks after a tap see what the handler did at once.
        ObserverTouch t(0, DragObserver::Instance());
        t.TouchCollider = Engine::get().find(name)->getComponent<ObserverCollider>();
        ui->processButtonsDown(t);
    }
    void up(const std::string& name) {
        ObserverTouch t(0, DragObserver::Instance());
        t.TouchCollider = Engine::get().find(name)->getComponent<ObserverCollider>();
        ui->processButtonsUp(t);
    }
    void tap(const std::string& name) {
        down(name);
        up(name);
    }
    // A real finger on the screen at the centre of an object's touch box, down and up.
    static void touchAt(const std::string& name) { touchAt(app::aimTap(*Engine::get().find(name)).at); }
    // The frame helper does not call beginFrame, so this does it before each event and once more
    // at the end. Press and release are thus seen in separate frames, and the release is not left
    // as current input for the frames that follow.
    static void touchAt(engine::Vec2 at) {
        engine::InputState& in = engine::Input::state();
        in.beginFrame();
        in.touchDown(3, at);
        frame();
        in.beginFrame();
        in.touchUp(3, at);
        frame();
        in.beginFrame();
    }
    static float y(const std::string& name) { return Engine::get().find(name)->transform().position().y; }
    static bool active(const std::string& name) { return Engine::get().find(name)->activeSelf(); }
    // The material's name is how the tests tell a button's normal look from its pressed one.
    static std::string look(const std::string& name) {
        return Engine::get().find(name)->getComponent<engine::MeshRenderer>()->sharedMaterial()->name;
    }

    gameplayUI* ui = nullptr;
    engine::AudioSource* click = nullptr;
    std::vector<std::string> errors;
};

TEST_F(GameplayUI, SceneHoldsEveryButtonAsATouchableColliderTheScreenHears) {
    open();
    std::vector<std::string> names;
    for (auto& c : ui->allColliders) {
        ASSERT_TRUE(c);
        names.push_back(c->entity().name);
        // Exactly one listener for each direction: with two, a single touch would run the handler
        // twice, and with none the button would be dead.
        EXPECT_EQ(c->TouchDown.size(), 1u) << c->entity().name;
        EXPECT_EQ(c->TouchUp.size(), 1u) << c->entity().name;
    }
    // These are bare object names, not paths. The blocker, "disabled", must be among the colliders
    // although it is inactive at the start.
    for (const char* b : {"PauseButton", "PResume", "PRestart", "PMainMenu", "GOPlayAgain", "GOMainMenu", "LCNextLevel",
                          "LCPlayAgain", "LCMainMenu", "GCMainMenu", "speedupleft", "speedupright", "disabled"})
        EXPECT_NE(std::find(names.begin(), names.end(), b), names.end()) << b;
    EXPECT_NE(Engine::get().find("gameplayUI/PauseButton1/PauseButton"), nullptr);
    for (const char* t : {"levelcleared/levelscore", "levelcleared/totalscore"})
        EXPECT_NE(Engine::get().find(t)->getComponent<engine::TextLabel>(), nullptr) << t;
    EXPECT_FALSE(active("disabled"));
    // All four panels wait at the away height, -45, until something asks them in.
    for (const char* p : {"pausemenu", "gameover", "levelcleared", "gamecompleted"}) EXPECT_EQ(y(p), -45) << p;
    EXPECT_EQ(look("PResume"), "mats/Duskholm");
    EXPECT_NE(Engine::get().resource<engine::Material>("mats/DuskholmLight"), nullptr);
}

// The narrow layout applies below a width of 1000, whatever the shape of the screen: 999x600 gets
// 567 and 1000x600 gets 571, while 800x480, with the same proportions as 1000x600, still gets 567.
TEST_F(GameplayUI, LayoutPutsTheGroupsInTheTopCornersAndThePanelsInAndOutOfView) {
    struct Row {
        int w, h;
        float dispX, pauseX;
    } rows[] = {{800, 480, 567, -18.7f}, {1280, 720, 571, -21}, {1920, 1080, 571, -21}, {2400, 1080, 571, -21},
                {999, 600, 567, -18.7f}, {1000, 600, 571, -21}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h));
        app::resetAll();
        engine::log::setEcho(false);
        content::registerAll();
        open(r.w, r.h);
        Entity* disp = Engine::get().find("gameplayUI/disp");
        Entity* pause = Engine::get().find("gameplayUI/PauseButton1");
        EXPECT_EQ(disp->transform().localPosition(), (Vec3{r.dispX, 91, 0}));
        EXPECT_EQ(pause->transform().localPosition(), (Vec3{r.pauseX, 12, -10}));

        const engine::Camera* cam = DragObserver::Instance()->Cam.get();
        const float W = static_cast<float>(r.w), H = static_cast<float>(r.h);
        // The display group's origin is its top-right anchor; the pause button hugs the top-left.
        Vec3 d = cam->worldToScreenPoint(disp->transform().position());
        // Screen y grows upwards here. At 1280x720 the anchor must fall between x 1216 and 1280
        // and above y 676.8, near the corner but still on the screen.
        EXPECT_GT(d.x, W * 0.95f);
        EXPECT_LT(d.x, W);
        EXPECT_GT(d.y, H * 0.94f);
        EXPECT_LT(d.y, H);
        auto* pb = Engine::get().find("PauseButton")->getComponent<ObserverCollider>();
        // The corners of the touch box are tested, not the object's origin: the left edge must lie
        // within the first 5% of the width and the top edge within the last 10% of the height.
        const auto box = pb->RecalculateBounds();
        Vec3 lo = cam->worldToScreenPoint(box.min()), hi = cam->worldToScreenPoint(box.max());
        EXPECT_GT(lo.x, 0);
        EXPECT_LT(lo.x, W * 0.05f);
        EXPECT_GT(hi.y, H * 0.9f);
        EXPECT_LT(hi.y, H);

        // A panel at -91.5 is centred; at -45 none of it is in view.
        Entity* panel = Engine::get().find("levelcleared");
        Vec3 mn, mx;
        panel->getComponent<engine::MeshRenderer>()->mesh->bounds(mn, mx);
        // The centre is projected at the panel's own depth, as the camera may place the same x and
        // y elsewhere at another z.
        const Vec3 c = cam->worldToScreenPoint({0, gameplayUI::kPanelInY, panel->transform().position().z});
        EXPECT_NEAR(c.x, W / 2, 0.5f);
        EXPECT_NEAR(c.y, H / 2, 0.5f);
        // The panel's lowest point at the away height has to be above the top of the screen, which
        // puts the rest of it out of view too.
        const Vec3 awayBottom = cam->worldToScreenPoint({0, gameplayUI::kPanelAwayY + mn.y, 0});
        EXPECT_GT(awayBottom.y, H);
        const Vec3 inTop = cam->worldToScreenPoint({0, gameplayUI::kPanelInY + mx.y, 0});
        EXPECT_LT(inTop.y, H);
    }
}

// Pausing acts at once, but resuming has two stages: the sound returns with the tap, while the
// pause flag, the blocker and the car wait until the menu has slid out.
TEST_F(GameplayUI, PauseFreezesTheRunAndResumeWaitsForTheSlide) {
    open();
    seconds(7);  // past the countdown
    ASSERT_TRUE(active("gameplayUI/PauseButton1"));
    tap("PauseButton");
    EXPECT_TRUE(click->isPlaying());
    EXPECT_EQ(look("PauseButton"), "ui/pause");  // the pause button has no pressed look
    EXPECT_TRUE(gameplayUI::isGamePaused);
    EXPECT_TRUE(active("disabled"));
    // The click is muted with the rest of the sound, yet it still counts as playing, so both
    // checks hold after the same tap.
    EXPECT_TRUE(click->mute());
    seconds(0.6);
    EXPECT_FLOAT_EQ(y("pausemenu"), -91.5f);
    // The position is compared exactly afterwards, because a paused car must not move at all in
    // that second.
    const float z = Engine::get().find("playercar")->transform().position().z;
    seconds(1);
    EXPECT_EQ(Engine::get().find("playercar")->transform().position().z, z);

    tap("PResume");
    EXPECT_FALSE(click->mute());
    // 24 frames are not enough for the slide, so the run is still held; the 12 frames added below
    // carry it past the end.
    seconds(0.4);
    EXPECT_TRUE(gameplayUI::isGamePaused);
    EXPECT_TRUE(active("disabled"));
    EXPECT_EQ(Engine::get().find("playercar")->transform().position().z, z);
    seconds(0.2);
    EXPECT_FALSE(gameplayUI::isGamePaused);
    EXPECT_FALSE(active("disabled"));
    EXPECT_FLOAT_EQ(y("pausemenu"), -45);
    frame(2);
    // The car drives towards negative z, so a smaller value means that it is moving again.
    EXPECT_LT(Engine::get().find("playercar")->transform().position().z, z);
}

TEST_F(GameplayUI, PauseAfterTheRunEndedOnlyClicks) {
    // Both ways a run can end are tried, each in a fresh world, because the flags are statics and
    // the first pass leaves its panel in.
    for (bool cleared : {false, true}) {
        SCOPED_TRACE(cleared ? "level cleared" : "game over");
        app::resetAll();
        engine::log::setEcho(false);
        content::registerAll();
        open();
        seconds(6);
        (cleared ? carscript::isLevelCleared : carscript::isGameOver) = true;
        seconds(0.6);  // the panel is in, the blocker up
        ASSERT_TRUE(active("disabled"));
        touchAt("PauseButton");  // a real finger: nothing lies in front of the button
        EXPECT_TRUE(click->isPlaying());
        EXPECT_FALSE(gameplayUI::isGamePaused);
        EXPECT_FALSE(click->mute());
        // Long enough for a whole slide: had the tap been taken as a pause, the pause menu would
        // have arrived by now.
        seconds(0.6);
        EXPECT_FLOAT_EQ(y("pausemenu"), -45);
        EXPECT_FLOAT_EQ(y(cleared ? "levelcleared" : "gameover"), -91.5f);
        EXPECT_FLOAT_EQ(y(cleared ? "gameover" : "levelcleared"), -45);
        EXPECT_TRUE(active("disabled"));
    }
}

// One step is added and the sum is cut at the top speed: 20 becomes 20.26, while 99.9 would reach
// 100.16 and ends at 100. A car already above the top, at 101, is left alone and not pulled down.
TEST_F(GameplayUI, SpeedUpAddsOneBoosterStepUpToTheTop) {
    open();
    struct Row {
        float speed, top, expected;
    } rows[] = {{20, 100, 20.26f}, {100, 100, 100}, {99.9f, 100, 100}, {101, 100, 101}};
    // Fixed here so that the expected sums do not depend on the scene's own value.
    ui->speedBuster = 0.26f;
    for (const auto& r : rows)
        for (const char* b : {"speedupleft", "speedupright"}) {
            // Written again before each tap, since the left button has already raised the speed
            // and the right one would otherwise start from 20.26.
            carscript::carInitialSpeed = r.speed;
            carscript::carMaxSpeed = r.top;
            tap(b);
            EXPECT_FLOAT_EQ(carscript::carInitialSpeed, r.expected) << b << " at " << r.speed;
        }
}

TEST_F(GameplayUI, ButtonsShowThePressedLookWhileHeld) {
    open();
    down("PResume");
    EXPECT_EQ(look("PResume"), "mats/DuskholmLight");
    // Only the button being held changes; its neighbour shares the normal material and must keep
    // it.
    EXPECT_EQ(look("PRestart"), "mats/Duskholm");
    up("PResume");
    EXPECT_EQ(look("PResume"), "mats/Duskholm");
    // The speed-up buttons settle at their place and keep the pressed look.
    tap("speedupleft");
    EXPECT_EQ(look("speedupleft"), "mats/DuskholmLight");
    // The tap starts a move that is still running when the handler returns. Twelve frames later it
    // has ended at its resting height.
    EXPECT_TRUE(engine::tween::isRunning(Engine::get().find("speedupleft"), engine::tween::Kind::MoveTo));
    seconds(0.2);
    EXPECT_FLOAT_EQ(y("speedupleft"), gameplayUI::kSpeedUpY);
}

TEST_F(GameplayUI, TheBlockerSwallowsTouches) {
    open();
    seconds(6);
    touchAt("PauseButton");
    ASSERT_TRUE(gameplayUI::isGamePaused);
    seconds(0.6);
    // The pause tap started this sound. It is stopped so that a playing click further down can
    // only come from a new touch.
    click->stop();
    // A finger beside the open menu lands on the blocker: no click, no action.
    carscript::carInitialSpeed = 20;
    touchAt(engine::Vec2{100, 360});
    EXPECT_FALSE(click->isPlaying());
    EXPECT_TRUE(gameplayUI::isGamePaused);
    // Shows that the finger really hit the blocker. Without this check, a touch that hit nothing
    // would pass the test as well.
    EXPECT_EQ(DragObserver::Instance()->Touches[0].TouchCollider->entity().name, "disabled");
    // And straight at the handlers.
    tap("disabled");
    EXPECT_FALSE(click->isPlaying());
    EXPECT_EQ(carscript::carInitialSpeed, 20);
    // The panel's buttons lie in front of it.
    touchAt("PResume");
    EXPECT_TRUE(click->isPlaying());
}

// The level moves on by one until the last: level7 leads to level8 and its selection screen, while
// level16 stays selected and brings in the game-completed panel without leaving the scene.
TEST_F(GameplayUI, NextLevelGoesToLevelSelectionOrShowsTheGameCompleted) {
    open(1280, 720, "level7");
    carscript::isLevelCleared = true;
    frame();
    tap("LCNextLevel");
    EXPECT_EQ(levelselection::selectedLevel, "level8");
    // The selection changes within the tap, but the scene is only replaced when the next frame
    // runs.
    frame();
    EXPECT_EQ(Engine::get().sceneName(), "levelselection");

    app::resetAll();
    engine::log::setEcho(false);
    content::registerAll();
    open(1280, 720, "level16");
    carscript::isLevelCleared = true;
    frame();
    tap("LCNextLevel");
    EXPECT_EQ(levelselection::selectedLevel, "level16");
    EXPECT_FALSE(Engine::get().loadPending());
    // The old panel is switched off, not slid away, while the blocker stays up for the panel that
    // replaces it.
    EXPECT_FALSE(active("levelcleared"));
    EXPECT_TRUE(active("disabled"));
    seconds(0.6);
    EXPECT_FLOAT_EQ(y("gamecompleted"), -91.5f);
    EXPECT_EQ(Engine::get().sceneName(), "city");
}

TEST_F(GameplayUI, RetryAndMainMenuGoThroughLoading) {
    open(1280, 720, "level8");
    tap("PauseButton");
    tap("PRestart");
    // The flag is a static and outlives the scene, so restart has to clear it itself; otherwise
    // the new run would begin paused.
    EXPECT_FALSE(gameplayUI::isGamePaused);
    // Each frame carries out one load: the first reaches the loading scene, the second the scene
    // it leads to.
    frame();
    EXPECT_EQ(Engine::get().sceneName(), "loading");
    frame();
    EXPECT_EQ(Engine::get().sceneName(), "city");
    EXPECT_EQ(levelselection::selectedLevel, "level8");

    // The restart built a new scene with a new screen component, and the old pointer belongs to
    // the one that was replaced.
    ui = Engine::get().find("scripts")->getComponent<gameplayUI>();
    carscript::isGameOver = true;
    tap("GOMainMenu");
    // Going to the main menu forgets the level, whereas the restart above kept level8.
    EXPECT_EQ(levelselection::selectedLevel, "");
    frame();
    EXPECT_EQ(Engine::get().sceneName(), "loading");
    frame();
    EXPECT_EQ(Engine::get().sceneName(), "mainmenu");
}

TEST_F(GameplayUI, LeavingTheGamePausesAndComingBackDoesNotResume) {
    open();
    seconds(6);
    engine::InputState& in = engine::Input::state();
    in.beginFrame();
    in.setFocus(false);
    frame();
    EXPECT_TRUE(gameplayUI::isGamePaused);
    EXPECT_TRUE(active("disabled"));
    EXPECT_FALSE(click->isPlaying());  // no button was touched
    in.beginFrame();
    in.setFocus(true);
    // A full second with the focus back shows that the pause is not lifted by returning: only the
    // player ends it.
    seconds(1);
    EXPECT_TRUE(gameplayUI::isGamePaused);
    EXPECT_FLOAT_EQ(y("pausemenu"), -91.5f);

    // The back key resumes the open menu, and pauses again once the run goes on.
    auto pressBack = [&](engine::Key k) {
        in.beginFrame();
        in.setKey(k, true);
        frame();
        in.beginFrame();
        in.setKey(k, false);
        frame();
    };
    pressBack(engine::Key::Escape);
    // A second press while the menu slides away does not start the slide over.
    seconds(0.25);
    pressBack(engine::Key::Escape);
    // About 37 frames have now passed since the first press but only 20 since the second. The
    // slide takes more than 24, so it can only be over if the second press did not restart it.
    seconds(0.3);
    EXPECT_FALSE(gameplayUI::isGamePaused);
    pressBack(engine::Key::Back);
    EXPECT_TRUE(gameplayUI::isGamePaused);

    // After the finish line leaving changes nothing.
    ui->doResume();
    carscript::isLevelCleared = true;
    in.beginFrame();
    in.setFocus(false);
    frame();
    // doResume ends the pause without waiting for a slide, so a pause seen here could only come
    // from losing the focus.
    EXPECT_FALSE(gameplayUI::isGamePaused);
}

// The focus is lost 12 frames into the resume slide. The slide's end would lift the pause while
// the player is away, so it must be called off and the menu brought back in.
TEST_F(GameplayUI, LeavingWhileTheMenuSlidesAwayKeepsThePause) {
    open();
    seconds(6);
    tap("PauseButton");
    seconds(0.6);
    tap("PResume");
    seconds(0.2);
    engine::InputState& in = engine::Input::state();
    in.beginFrame();
    in.setFocus(false);
    frame();
    seconds(1);
    EXPECT_TRUE(gameplayUI::isGamePaused);
    EXPECT_TRUE(active("disabled"));
    EXPECT_FLOAT_EQ(y("pausemenu"), -91.5f);
}

}  // namespace

namespace {

// Gives null both when the path finds nothing and when the object has no animation.
Animation2D* sprite(const std::string& path) {
    Entity* e = Engine::get().find(path);
    return e ? e->getComponent<Animation2D>() : nullptr;
}

TEST_F(GameplayUI, PauseHoldsEveryPlayingSpriteAndResumeRestartsThem) {
    open();
    seconds(7);
    Animation2D* coin = sprite("gameplayUI/disp/coin");
    ASSERT_NE(coin, nullptr);
    ASSERT_TRUE(coin->IsPlaying());
    // A second sprite of the scene that is playing, and one that is not: only the first is held.
    Animation2D* flag = sprite("levelcleared/flagleft");
    ASSERT_NE(flag, nullptr);
    flag->Play();
    // Never started, so it shows that a pause marks only playing sprites and that resuming does
    // not start the others.
    Animation2D* other = sprite("levelcleared/flagright");
    engine::InputState& in = engine::Input::state();

    tap("PauseButton");
    EXPECT_TRUE(coin->IsPaused());
    EXPECT_TRUE(flag->IsPaused());
    EXPECT_FALSE(other->IsPaused());
    // Held sprites leave the list of running ones. The second pause below therefore finds it empty
    // and must not replace what the first one remembered, or resuming would restart nothing.
    EXPECT_TRUE(AnimationContainer::Instance()->AnimationList().empty());
    const int shown = coin->CurrentFrame;
    seconds(1);
    EXPECT_EQ(coin->CurrentFrame, shown);
    in.beginFrame();
    in.setFocus(false);  // paused again while paused: nothing is lost
    frame();
    in.beginFrame();
    in.setFocus(true);
    frame();

    tap("PResume");
    seconds(0.6);
    EXPECT_FALSE(gameplayUI::isGamePaused);
    EXPECT_TRUE(coin->IsPlaying());
    EXPECT_TRUE(flag->IsPlaying());
    EXPECT_FALSE(other->IsPlaying());
    EXPECT_FALSE(coin->IsPaused());
}

TEST_F(GameplayUI, LevelClearedPanelPlaysItsFlagsAndConfettiOnce) {
    open();
    seconds(6);
    Animation2D* confetti = sprite("levelcleared/confetti");
    ASSERT_NE(confetti, nullptr);
    EXPECT_FALSE(confetti->entity().activeSelf());
    // The trace is opened just before the level is marked cleared, so moves made earlier in the
    // scene are not counted.
    const std::string tracePath = (std::filesystem::path(::testing::TempDir()) / "cleared_trace.jsonl").string();
    ASSERT_TRUE(engine::trace::open(tracePath));
    carscript::isLevelCleared = true;
    // 24 frames fall inside the slide and the 9 that follow go past its end, which is where the
    // confetti must start.
    seconds(0.4);
    EXPECT_FALSE(confetti->IsPlaying()) << "not while the panel slides in";
    seconds(0.15);
    EXPECT_TRUE(confetti->IsPlaying());
    EXPECT_TRUE(confetti->entity().activeSelf());
    EXPECT_TRUE(sprite("levelcleared/flagleft")->IsPlaying());
    EXPECT_TRUE(sprite("levelcleared/flagright")->IsPlaying());
    seconds(1);
    EXPECT_FALSE(confetti->IsPlaying());
    EXPECT_FALSE(confetti->entity().activeSelf()) << "hidden once it has played";
    EXPECT_TRUE(sprite("levelcleared/flagleft")->IsPlaying()) << "the flags loop";
    // The message is only built when the check fails, so front is not called on an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    // The panel was asked in once, not again each time its slide had ended.
    engine::trace::close();
    std::ifstream in(tracePath);
    int moves = 0;
    for (std::string line; std::getline(in, line);) {
        auto j = nlohmann::json::parse(line);
        // The comparison adds 0 or 1. A line lacking one of these keys yields a null, which equals
        // no string, so other events simply count as 0.
        moves += j["ev"] == "tween" && j["kind"] == "moveTo" && j["path"] == "levelcleared";
    }
    std::filesystem::remove(tracePath);
    EXPECT_EQ(moves, 1);
}

}  // namespace
