// The main menu in its real scene: start-up (sign-in, sound switch, layout rows), the intro, the
// buttons by name and by finger, credits, Play and the music that outlives the scene, and quitting.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/setup.h"
#include "app/tap_locator.h"
#include "content/art/art.h"
#include "content/content.h"
#include "content/prefabs/prefabs.h"
#include "content/scenes/menu_common.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/core/trace.h"
#include "engine/input/input.h"
#include "engine/platform/application.h"
#include "game/data/GameSettings.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/sdk/game_services.h"
#include "engine/store/store.h"
#include "game/data/CommonFunctions.h"
#include "game/screens/mainmenu.h"
#include "toolkit/anim/FadeEffects.h"
#include "toolkit/input/DragObserver.h"
#include "toolkit/input/ObserverCollider.h"
#include "toolkit/input/ObserverTouch.h"
#include "tests/support/run_binary.h"

namespace {

using engine::Engine;
using engine::Entity;
using engine::Vec3;

// Runs the menu in its registered scene and drives it in two ways. touchOf() with
// processButtonsUp() or processButtonsDown() hands the menu a ready-made touch and skips the
// search for what lies under the finger, while press() goes through the input state and so also
// tests what is front-most. The log sink fills `logs`, which logged() searches, and open() must
// run before `menu` is used.
class MainMenu : public ::testing::Test {
protected:
    // The reset comes first, so that the sink, the scenes and the headless flag set after it are
    // the ones the test runs with.
    void SetUp() override {
        app::resetAll();
        engine::log::setEcho(false);
        engine::log::setSink([this](engine::log::Level, std::string_view m) { logs.emplace_back(m); });
        content::registerAll();
        engine::Application::isHeadless = true;  // web addresses are traced, not opened
    }
    void TearDown() override { app::resetAll(); }

    // Call this before open(), because the menu signs in as it starts. The board id given to the
    // services and the one in HighScoresId must agree for a reported score to reach the board that
    // is read back.
    void useLocalServices() {
        saveDir = testsupport::tempDir("mainmenu");
        engine::sdk::GameServicesClient::install(engine::sdk::makeLocalGameServices(saveDir, "board", {}));
        CommonFunctions::HighScoresId = "board";
    }
    // The screen size is set before the load because the menu picks its layout row from the width.
    // loadScene() only asks for the scene; the frame after it makes the switch, and then the
    // component can be found.
    void open(int width = 1280, int height = 720) {
        engine::Screen::width = width;
        engine::Screen::height = height;
        Engine::get().loadScene("mainmenu");
        frame();
        menu = Engine::get().find("mainmenu")->getComponent<mainmenu>();
        ASSERT_NE(menu, nullptr);
    }
    static void frame(int n = 1) {
        for (int i = 0; i < n; ++i) Engine::get().frame(1.0 / 60);
    }
    // Adding 0.5 rounds to the nearest whole frame, so a product that falls just below a whole
    // number does not lose one: 1.6 seconds is 96 frames.
    static void seconds(double s) { frame(static_cast<int>(s * 60 + 0.5)); }

    void tapSound() {
        ObserverTouch t = touchOf("btnsound");
        menu->processButtonsUp(t);
    }
    // Only the collider is filled in, since the tests use this touch to tell the menu which button
    // is meant, wherever that button stands on the screen.
    ObserverTouch touchOf(const std::string& name) {
        ObserverTouch t(0, DragObserver::Instance());
        t.TouchCollider = Engine::get().find(name)->getComponent<ObserverCollider>();
        return t;
    }
    // A finger at a screen point: down for a frame, then up.
    static void press(engine::Vec2 at) {
        engine::InputState& in = engine::Input::state();
        in.beginFrame();
        // Press and release carry the same finger id, 3, so they belong to one touch, and each
        // gets a frame of its own so that the menu sees the press before the release.
        in.touchDown(3, at);
        frame();
        in.beginFrame();
        in.touchUp(3, at);
        frame();
        in.beginFrame();
    }
    // Where a finger would tap the object; by default it must be one a finger could make.
    static engine::Vec2 where(const std::string& name, bool reachable = true) {
        // With `reachable` false the point is returned even if the object is refused as a target,
        // which lets a test aim at a spot where something else now lies on top.
        const app::TapAim aim = app::aimTap(*Engine::get().find(name));
        if (reachable) {
            EXPECT_TRUE(aim.ok()) << aim.refusal;
        }
        return aim.at;
    }
    static std::string look(const std::string& name) {
        auto& mat = Engine::get().find(name)->getComponent<engine::MeshRenderer>()->sharedMaterial();
        return mat ? mat->name : "";
    }
    static engine::AudioSource* source(const std::string& name) {
        return Engine::get().find(name)->getComponent<engine::AudioSource>();
    }
    static bool active(const std::string& name) { return Engine::get().find(name)->activeInHierarchy(); }
    // The whole line has to be equal; a longer message that merely contains the text does not
    // count.
    bool logged(const std::string& line) const {
        return std::find(logs.begin(), logs.end(), line) != logs.end();
    }

    mainmenu* menu = nullptr;
    std::vector<std::string> logs;
    std::string saveDir;
};

// Rows are picked by equality. 800 and 854 share one, but 853 falls through to the default of -10
// and {6, 1, 3.4}, just as 720, 1080 and 1920 do.
TEST(MainMenuLayout, RowsByExactScreenWidth) {
    struct Row {
        int width;
        float x;
        Vec3 scale;
    } rows[] = {
        {480, -10.15f, {3.332245f, 1, 2.2f}}, {800, -12.42f, {4, 1, 2.278887f}}, {854, -12.42f, {4, 1, 2.278887f}},
        {1024, -13.26f, {5, 1, 2.2f}},        {1280, -10.15f, {5, 1, 2.2f}},     {720, -10, {6, 1, 3.4f}},
        {1080, -10, {6, 1, 3.4f}},            {1920, -10, {6, 1, 3.4f}},         {853, -10, {6, 1, 3.4f}},
    };
    for (const Row& r : rows) {
        const mainmenu::Layout l = mainmenu::layoutFor(r.width);
        EXPECT_FLOAT_EQ(l.girlXPos, r.x) << r.width;
        EXPECT_EQ(l.bgScale, r.scale) << r.width;
    }
}

// The backdrop's base size is ours to choose: at every width the rows name, and on today's wide
// phones, the row's scale must cover the whole view.
TEST_F(MainMenu, TheBackdropFillsTheScreenAtEveryRow) {
    const std::pair<int, int> screens[] = {{480, 320},  {800, 480},  {854, 480},   {1024, 768}, {1024, 600},
                                           {1280, 720}, {1280, 800}, {1920, 1080}, {2400, 1080}};
    for (auto [w, h] : screens) {
        open(w, h);
        const Vec3 s = Engine::get().find("mainbg")->transform().localScale();
        // The camera size is half the height of the view, so half the width is that size times the
        // aspect ratio: at 2400x1080 it is 2.22 times the camera size.
        const float halfW = content::scenes::kMenuCameraSize * static_cast<float>(w) / static_cast<float>(h);
        EXPECT_GE(content::scenes::kMenuBackdropSide * s.x * 0.5f, halfW) << w << "x" << h;
        // The height is the tightest case. Where the row's z scale is 2.2, the side times 1.1 must
        // reach the camera size, so the side may not go below about 0.91 of it; the widths in this
        // list ask for slightly less.
        EXPECT_GE(content::scenes::kMenuBackdropSide * s.z * 0.5f, content::scenes::kMenuCameraSize) << w << "x" << h;
    }
}

TEST_F(MainMenu, FirstLaunchStoresSoundOnAndSoundOffSurvivesARestart) {
    open();
    // The test has stored nothing, so the 1 found here was written by the menu as it started.
    EXPECT_EQ(engine::PlayerPrefs::getInt("sound"), 1);
    EXPECT_TRUE(mainmenu::isSoundOn);
    EXPECT_EQ(engine::AudioListener::volume(), 1);
    EXPECT_EQ(look("btnsound"), "mats/soundon");

    seconds(2);
    // One release has to change four things together: the static flag, the stored value, the
    // listener volume and the button's material.
    tapSound();
    EXPECT_FALSE(mainmenu::isSoundOn);
    EXPECT_EQ(engine::PlayerPrefs::getInt("sound"), 0);
    EXPECT_EQ(engine::AudioListener::volume(), 0);
    EXPECT_EQ(look("btnsound"), "mats/soundoff");

    // A new process: the statics start over, the store keeps "sound".
    mainmenu::resetStatics();
    // The volume is put back to 1 by hand, so the 0 expected below can only come from the menu
    // reading the stored switch.
    engine::AudioListener::setVolume(1);
    Engine::get().loadScene("mainmenu");
    frame();
    // Loading the scene again built a new menu component, so the pointer must be fetched anew
    // before tapSound() uses it.
    menu = Engine::get().find("mainmenu")->getComponent<mainmenu>();
    EXPECT_FALSE(mainmenu::isSoundOn);
    EXPECT_EQ(engine::AudioListener::volume(), 0);
    EXPECT_EQ(look("btnsound"), "mats/soundoff");
    // The intro still plays its sounds; the volume keeps them silent.
    EXPECT_TRUE(source("sounds/slick")->isPlaying());
    seconds(1.1);
    EXPECT_TRUE(source("bgsound")->isPlaying());

    tapSound();
    EXPECT_EQ(engine::PlayerPrefs::getInt("sound"), 1);
    EXPECT_EQ(engine::AudioListener::volume(), 1);
    EXPECT_EQ(look("btnsound"), "mats/soundon");
}

TEST_F(MainMenu, TheIntroBringsEverythingIntoPlace) {
    // A width of 854 selects a row whose figure position and backdrop scale both differ from the
    // default, so a menu that ignored the width would fail the checks below.
    open(854, 480);
    Entity* play = Engine::get().find("menubuttons/btnPlay");
    EXPECT_EQ(play->transform().localScale(), (Vec3{0, 0, 0}));
    EXPECT_TRUE(source("sounds/slick")->isPlaying());
    EXPECT_FALSE(source("sounds/vroom")->isPlaying());
    // The checkpoints count from the frame inside open(): 34 frames (0.57 s) here, 64 (1.07 s)
    // when the music must have begun, and 100 (1.67 s) when everything must be in place. A change
    // to the intro's timing has to stay within these bounds or move them.
    seconds(0.55);
    EXPECT_TRUE(source("sounds/vroom")->isPlaying());
    EXPECT_FLOAT_EQ(Engine::get().find("girl")->transform().position().x, -12.42f);  // the 800 row
    EXPECT_EQ(play->transform().localScale(), (Vec3{0, 0, 0}));
    EXPECT_FALSE(source("bgsound")->isPlaying());
    seconds(0.5);
    EXPECT_TRUE(source("bgsound")->isPlaying());
    seconds(0.6);
    EXPECT_FLOAT_EQ(Engine::get().find("tyremain")->transform().position().y, -2);
    EXPECT_FLOAT_EQ(Engine::get().find("tyreglow")->transform().position().y, -2);
    EXPECT_FLOAT_EQ(Engine::get().find("gameTitle")->transform().position().x, 5.37f);
    EXPECT_EQ(play->transform().localScale(), (Vec3{0.45f, 0.45f, 0.45f}));
    EXPECT_EQ(Engine::get().find("menubuttons/btnMoreGames")->transform().localScale(), (Vec3{0.6f, 0.3f, 0.24f}));
    for (const char* b : {"btnsound", "btnHighScore", "btnInfo", "btnRate"})
        EXPECT_EQ(Engine::get().find(std::string("menubuttons/") + b)->transform().localScale(), (Vec3{0.3f, 0.3f, 0.3f})) << b;
    EXPECT_EQ(Engine::get().find("mainbg")->transform().localScale(), (Vec3{4, 1, 2.278887f}));
    EXPECT_EQ(engine::Screen::sleepTimeout, engine::SleepTimeout::NeverSleep);
}

TEST_F(MainMenu, EveryTouchDownClicksAndOnlyPlayChangesItsLook) {
    open();
    engine::AudioSource* click = source("sounds/buttonclick");
    // The loop walks the menu's own collider list, so a button added there is checked without
    // touching this test.
    for (auto& c : menu->allColliders) {
        const std::string name = c->entity().name;
        // The click is silenced before each press; otherwise one still sounding from the button
        // before would satisfy the check.
        click->stop();
        ObserverTouch t = touchOf(name);
        menu->processButtonsDown(t);
        EXPECT_TRUE(click->isPlaying()) << name;
        if (name == "btnPlay") {
            EXPECT_EQ(look(name), "mats/mainmenubtnslight");
            ObserverTouch other = touchOf("btnRate");
            menu->processButtonsUp(other);  // a release elsewhere leaves Play pressed
            EXPECT_EQ(look(name), "mats/mainmenubtnslight");
        }
    }
    // This is the check in the other direction: the loop above would pass on an empty or shortened
    // list, so each expected name is looked up here.
    for (const char* n : {"btnPlay", "btnMoreGames", "btnsound", "btnHighScore", "btnInfo", "btnRate", "btnpravicy", "credits"}) {
        bool listed = false;
        for (auto& c : menu->allColliders) listed |= c->entity().name == n;
        EXPECT_TRUE(listed) << n;
    }
}

TEST_F(MainMenu, PlayShowsThePressedLookWhileHeldAndTakesTheMusicAlong) {
    // Level selection may not be built in this tree; a stand-in scene takes the load.
    if (!Engine::get().hasScene("levelselection")) Engine::get().registerScene("levelselection", [] {});
    open();
    seconds(1.6);
    // The pointer is kept so that the source found after the scene change can be compared by
    // identity and not just by name.
    engine::AudioSource* music = source("bgsound");
    ASSERT_TRUE(music->isPlaying());
    const engine::Vec2 at = where("btnPlay");
    engine::InputState& in = engine::Input::state();
    in.beginFrame();
    in.touchDown(3, at);
    for (int i = 0; i < 10; ++i) {  // held: the touch stays down over these frames
        frame();
        in.beginFrame();
    }
    EXPECT_EQ(look("btnPlay"), "mats/mainmenubtnslight");
    // Ten frames of holding have changed the button's look but not the scene; the load waits for
    // the release.
    EXPECT_EQ(Engine::get().sceneName(), "mainmenu");
    in.beginFrame();
    in.touchUp(3, at);
    // The frame with the release restores the look, hides the buttons and shows the loading
    // indicator. The scene itself changes one frame later, which leaves time to read the music's
    // position in between.
    frame();
    EXPECT_EQ(look("btnPlay"), "mats/mainmenubtns");
    EXPECT_TRUE(active("loadingindicator"));
    EXPECT_FALSE(active("menubuttons"));
    const float before = music->time();
    frame();
    EXPECT_EQ(Engine::get().sceneName(), "levelselection");
    Entity* kept = Engine::get().find("bgsound");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->getComponent<engine::AudioSource>(), music);
    EXPECT_TRUE(music->isPlaying());
    EXPECT_GT(music->time(), before);  // not started again
    EXPECT_EQ(Engine::get().find("menubuttons"), nullptr);
}

TEST_F(MainMenu, ComingBackWithTheMusicStillPlayingDoesNotRestartIt) {
    Engine& eng = Engine::get();
    Entity* kept = eng.create("bgsound");
    auto* music = kept->addComponent<engine::AudioSource>();
    music->clip = content::art::sound("menumusic");
    music->loop = true;
    eng.dontDestroyOnLoad(kept);
    music->play();
    // Half a second of music plays before the menu opens. With the 97 frames that follow, an
    // undisturbed track stands near 2.1 s, whereas one restarted by the intro, which starts music
    // more than half a second in, would be at about 1 s and fail the 1.5 s check.
    frame(30);
    open();
    seconds(1.6);
    EXPECT_EQ(source("bgsound"), music);
    EXPECT_GT(music->time(), 1.5f);
    int musicObjects = 0;
    // find() returns a single object, so a second "bgsound" brought in by the scene would go
    // unnoticed without this count. Each comparison adds 0 or 1.
    for (auto& e : eng.entities()) musicObjects += e->name == "bgsound";
    EXPECT_EQ(musicObjects, 1);
}

TEST_F(MainMenu, WithCreditsOpenOnlyThePanelTakesTouches) {
    open();
    seconds(1.6);
    press(where("btnInfo"));
    EXPECT_TRUE(active("credits"));
    EXPECT_FALSE(active("menubuttons"));
    engine::AudioSource* click = source("sounds/buttonclick");
    // Opening the credits has just played the click, so it is stopped here; silence after the next
    // press then shows that nothing answered it.
    click->stop();
    // Where the sound switch was: the board does not reach the corner, and nothing else answers.
    Engine::get().find("menubuttons")->setActive(true);
    // The button group is switched on only while the point is worked out. No frame runs in
    // between, so the menu never handles input with both the buttons and the credits showing.
    const engine::Vec2 corner = where("btnsound", false);
    Engine::get().find("menubuttons")->setActive(false);
    press(corner);
    EXPECT_FALSE(click->isPlaying());
    EXPECT_EQ(engine::PlayerPrefs::getInt("sound"), 1);
    // Over Play the board is on top; touching it closes the credits.
    Engine::get().find("menubuttons")->setActive(true);
    const engine::Vec2 overPlay = where("btnPlay", false);
    Engine::get().find("menubuttons")->setActive(false);
    // The press lands where Play stands, yet it must reach the board: the click sounds, the
    // credits close and the buttons return, while the scene stays the main menu.
    press(overPlay);
    EXPECT_TRUE(click->isPlaying());
    EXPECT_FALSE(active("credits"));
    EXPECT_TRUE(active("menubuttons"));
    EXPECT_EQ(Engine::get().sceneName(), "mainmenu");
}

TEST_F(MainMenu, TheWebButtonsOpenTheAddressesOfTheSettings) {
    // The three addresses differ, so the traced order shows which button opened which page.
    GameSettings::current().storePageUrl = "https://store.example/headlong";
    GameSettings::current().developerPageUrl = "https://store.example/dev";
    GameSettings::current().privacyPolicyUrl = "http://privacy.example/";
    engine::Application::isHeadless = true;
    const std::string dir = testsupport::tempDir("menuurls");
    ASSERT_TRUE(engine::trace::open(dir + "/t.jsonl"));
    open();
    for (const char* b : {"btnRate", "btnMoreGames", "btnpravicy"}) {
        ObserverTouch t = touchOf(b);
        menu->processButtonsUp(t);
    }
    // The trace is closed before the file is read, so that reading starts only when writing has
    // ended.
    engine::trace::close();
    std::vector<std::string> urls;
    for (const auto& line : testsupport::lines(testsupport::readFile(dir + "/t.jsonl")))
        if (line.find("\"ev\":\"url\"") != std::string::npos) urls.push_back(line);
    // This is a fatal check because the lines below index three entries; with fewer, the test
    // stops here. The order follows the button list above.
    ASSERT_EQ(urls.size(), 3u);
    EXPECT_NE(urls[0].find("https://store.example/headlong"), std::string::npos);
    EXPECT_NE(urls[1].find("https://store.example/dev"), std::string::npos);
    EXPECT_NE(urls[2].find("http://privacy.example/"), std::string::npos);
}

TEST_F(MainMenu, SignInWithTheLocalPlayerSendsScoresToTheLeaderboard) {
    // The services go in before the menu opens, since the sign-in request is made as the menu
    // starts; the extra frame after open() gives its answer time to arrive.
    useLocalServices();
    open();
    frame();
    EXPECT_TRUE(logged("User Authenticated"));
    EXPECT_TRUE(engine::sdk::Social::localUserAuthenticated());
    // The leaderboard button opens the board now.
    ObserverTouch t = touchOf("btnHighScore");
    menu->processButtonsUp(t);
    frame();
    // The open leaderboard is recognised by its hold on the pointer, the same flag that stops the
    // back key from quitting.
    EXPECT_TRUE(engine::Input::pointerCaptured);
    // What the player car reports when a level is cleared on Android arrives.
    CommonFunctions::ReportLeaderboardWithGlobalID(4321);
    frame();
    EXPECT_TRUE(logged("New score. = 4321"));
    auto board = engine::sdk::readLeaderboard(saveDir);
    bool mine = false;
    // The board may hold other entries, so it is enough that one of them has both this player and
    // this score.
    for (auto& e : board) mine |= e.player == "You" && e.score == 4321;
    EXPECT_TRUE(mine);
}

TEST_F(MainMenu, AFailedSignInActivatesTheServicesAndTheMenuWorksTheSame) {
    engine::sdk::GameServicesClient::install(engine::sdk::makeNoGameServices());  // every sign-in fails
    open();
    frame(2);
    EXPECT_TRUE(logged("User not Authenticated"));
    EXPECT_TRUE(logged("sign in status : failed"));
    // Activation belongs to the failure path: the menu turns the services on after the refused
    // sign-in and then carries on as usual.
    EXPECT_TRUE(engine::sdk::GameServicesClient::instance().activated());
    ObserverTouch t = touchOf("btnHighScore");
    menu->processButtonsUp(t);  // not signed in: nothing opens
    frame();
    EXPECT_FALSE(engine::Input::pointerCaptured);
    seconds(1.6);
    EXPECT_EQ(Engine::get().find("menubuttons/btnPlay")->transform().localScale(), (Vec3{0.45f, 0.45f, 0.45f}));
}

TEST_F(MainMenu, BackKeyOrEscapeFadesOutThenQuitsUnlessSomethingCoversTheMenu) {
    struct Row {
        engine::Key key;
        bool covered;
    } rows[] = {{engine::Key::Escape, false}, {engine::Key::Back, false}, {engine::Key::Back, true}};
    for (const Row& r : rows) {
        // The framework has already called SetUp() once and will call TearDown() again after the
        // body, so both must stand being repeated.
        SetUp();  // a run quits once: each row starts a fresh one
        // The fade object is created before the menu scene and marked to survive the load, so it
        // is there when the key is pressed.
        Engine::get().dontDestroyOnLoad(content::prefabs::buildScreenEffects());
        open();
        auto* fade = Engine::get().find("ScreenEffects")->getComponent<FadeEffects>();
        engine::InputState& in = engine::Input::state();
        engine::Input::pointerCaptured = r.covered;  // an ad or the leaderboard is open
        in.beginFrame();
        in.setKey(r.key, true);
        frame();
        in.beginFrame();
        in.setKey(r.key, false);
        EXPECT_FALSE(in.quit) << "the screen fades out first";
        EXPECT_EQ(fade->enabled(), !r.covered) << r.covered;
        // The key frame and these 27 make 28 frames, or 0.47 s, and the game must still be
        // running. Three more make 31, or 0.52 s, and by then it must have quit, so the fade has
        // to end between the two.
        seconds(0.45);
        EXPECT_FALSE(in.quit);
        frame(3);
        EXPECT_EQ(in.quit, !r.covered) << "once it is black; " << r.covered;
        TearDown();
    }
}

}  // namespace
