/*
 * Builds the menu in start(): it looks up the scene's objects, fits them to the screen width,
 * restores the sound setting, hooks the touches and starts the intro routine. From then on touches
 * are handled by the name of the button and the back key by update(). The sound state lives in
 * isSoundOn, the store, the listener's volume and the button's material, which have to change
 * together. Once fadequit is under way, touch-ups and further quit requests are ignored.
 */
#include "game/screens/mainmenu.h"

#include <string>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/resets.h"
#include "engine/core/screen.h"
#include "engine/input/input.h"
#include "engine/platform/application.h"
#include "game/data/GameSettings.h"
#include "engine/render/renderer.h"
#include "engine/sdk/game_services.h"
#include "engine/store/store.h"
#include "engine/tween/tween.h"
#include "game/data/CommonFunctions.h"
#include "game/screens/fadequit.h"
#include "game/screens/settingspanel.h"
#include "toolkit/input/ObserverCollider.h"
#include "toolkit/input/ObserverTouch.h"
#include "game/screens/SceneLookup.h"

namespace {

constexpr const char* kPlayNormal = "mats/mainmenubtns";
constexpr const char* kPlayPressed = "mats/mainmenubtnslight";
constexpr const char* kSoundOn = "mats/soundon";
constexpr const char* kSoundOff = "mats/soundoff";
constexpr float kStepWait = 0.5f;  // seconds between the intro's steps

using scene::buttonName;

// Gives null both when the object is absent and when it has no audio source.
engine::AudioSource* source(const char* name) {
    engine::Entity* e = engine::find(name);
    return e ? e->getComponent<engine::AudioSource>() : nullptr;
}

// A missing material leaves the renderer with none rather than the old look.
void giveMaterial(engine::Entity* e, const char* path) {
    auto* r = e ? e->getComponent<engine::MeshRenderer>() : nullptr;
    if (!r) return;
    if (!r->setMaterial(path)) r->setSharedMaterial(nullptr);
}

void setActiveTree(const engine::Ref<engine::Entity>& e, bool on) {
    if (e) e->setActive(on);
}

}  // namespace

// Matches exact pixel widths, not ranges: 854 shares the values of 800, while 1920 falls through
// to the last line.
mainmenu::Layout mainmenu::layoutFor(int w) {
    if (w == 480) return {-10.15f, {3.332245f, 1, 2.2f}};
    if (w == 800 || w == 854) return {-12.42f, {4, 1, 2.278887f}};
    if (w == 1024) return {-13.26f, {5, 1, 2.2f}};
    if (w == 1280) return {-10.15f, {5, 1, 2.2f}};
    return {-10, {6, 1, 3.4f}};
}

void mainmenu::start() {
    // Sign-in does not hold the menu up; its answer arrives on a later frame.
    engine::sdk::GameServicesClient::instance().localUserAuthenticate([](bool ok) {
        if (ok) {
            engine::log::info("User Authenticated");
        } else {
            CommonFunctions::InitLeaderBoared();
            engine::log::info("User not Authenticated");
        }
    });
    engine::Screen::sleepTimeout = engine::SleepTimeout::NeverSleep;

    buttonClick = source("sounds/buttonclick");
    bgsound = source("bgsound");
    vroom = source("sounds/vroom");
    slick = source("sounds/slick");
    goGirl = engine::find("girl");
    goPlay = engine::find("menubuttons/btnPlay");
    goMG = engine::find("menubuttons/btnMoreGames");
    goGameTitle = engine::find("gameTitle");
    goPapaya = engine::find("menubuttons/btnHighScore");
    goRate = engine::find("menubuttons/btnRate");
    goWheelGlow = engine::find("tyreglow");
    goWheel = engine::find("tyremain");
    goSound = engine::find("menubuttons/btnsound");
    goInfo = engine::find("menubuttons/btnInfo");
    goSettings = engine::find("menubuttons/btnsettings");
    goCredits = engine::find("credits");
    goMenuBtns = engine::find("menubuttons");
    goMainBg = engine::find("mainbg");

    const Layout l = layoutFor(engine::Screen::width);
    girlXPos = l.girlXPos;
    if (goMainBg) goMainBg->transform().setLocalScale(l.bgScale);

    // A first run stores 1, so sound starts on. On later runs a value other than 1 means muted.
    if (!engine::PlayerPrefs::hasKey("sound")) engine::PlayerPrefs::setInt("sound", 1);
    isSoundOn = engine::PlayerPrefs::getInt("sound") == 1;
    engine::AudioListener::setVolume(isSoundOn ? 1.0f : 0.0f);
    showSoundState();

    // onDestroy() walks the same list to undo this, so both loops must name the same handlers.
    for (auto& c : allColliders)
        if (ObserverCollider* oc = c.get()) {
            oc->TouchDown += {this, &mainmenu::processButtonsDown};
            oc->TouchUp += {this, &mainmenu::processButtonsUp};
        }
    // Started last because the intro uses girlXPos and the references filled in above.
    startRoutine(MainMenuAnimation());
}

void mainmenu::onDestroy() {
    // Colliders that outlive the menu must not call back into it.
    for (auto& c : allColliders)
        if (ObserverCollider* oc = c.get()) {
            oc->TouchDown -= {this, &mainmenu::processButtonsDown};
            oc->TouchUp -= {this, &mainmenu::processButtonsUp};
        }
}

// Plays in three steps half a second apart: the girl slides in, then the wheel and title arrive,
// then the buttons grow. Objects are fetched from their references after each wait, not held as
// raw pointers across it.
engine::Routine mainmenu::MainMenuAnimation() {
    using engine::tween::moveTo;
    using engine::tween::scaleTo;
    CommonFunctions::PlaySound(slick.get());
    moveTo(goGirl.get(), {.x = girlXPos, .time = 0.5f, .easetype = "linear"});
    // The wait equals the 0.5 second tweens, so one step begins as the last one ends; changing
    // either time alone makes them overlap or leaves a gap.
    co_await engine::wait(kStepWait);

    moveTo(goWheel.get(), {.y = -2.0f, .time = 0.5f, .easetype = "easeOutBounce"});
    moveTo(goWheelGlow.get(), {.y = -2.0f, .time = 0.5f, .easetype = "easeOutBounce"});
    moveTo(goGameTitle.get(), {.x = 5.37f, .time = 0.5f, .easetype = "easeOutBack"});
    CommonFunctions::PlaySound(vroom.get());
    co_await engine::wait(kStepWait);

    // Starts once the wheel has dropped and lasts three seconds, so it is still spinning well
    // after the buttons have reached full size.
    engine::tween::rotateBy(goWheel.get(), {.amount = engine::Vec3{0, 8000, 0}, .time = 3.0f});
    const auto grow = [](engine::Entity* e, engine::Vec3 s) {
        scaleTo(e, {.x = s.x, .y = s.y, .z = s.z, .time = 0.5f, .easetype = "linear"});
    };
    grow(goPlay.get(), {0.45f, 0.45f, 0.45f});
    grow(goMG.get(), {0.6f, 0.3f, 0.24f});
    for (engine::Entity* e : {goSound.get(), goPapaya.get(), goInfo.get(), goRate.get(), goSettings.get()})
        grow(e, {0.3f, 0.3f, 0.3f});
    // Music that is already playing is left alone instead of starting over.
    if (engine::AudioSource* music = bgsound.get(); music && !music->isPlaying()) music->play();
}

void mainmenu::processButtonsDown(ObserverTouch& touch) {
    CommonFunctions::PlaySound(buttonClick.get());
    // The dereference relies on buttonName() giving "btnPlay" only for a touch that has a
    // collider.
    if (buttonName(touch) == "btnPlay") giveMaterial(&touch.TouchCollider->entity(), kPlayPressed);
}

void mainmenu::processButtonsUp(ObserverTouch& touch) {
    if (fadequit::quitting()) return;  // the game is going: no button leads anywhere now
    const std::string name = buttonName(touch);
    const GameSettings& settings = GameSettings::current();
    if (name == "btnPlay") {
        // Undoes the pressed look that processButtonsDown() gave the button.
        giveMaterial(&touch.TouchCollider->entity(), kPlayNormal);
        setActiveTree(goLoading, true);
        setActiveTree(goMenuBtns, false);
        // Marked before the load so the music plays on through level selection. It ends when the
        // loading screen, or the way back from level selection, destroys "bgsound".
        if (engine::AudioSource* music = bgsound.get()) engine::world().dontDestroyOnLoad(&music->entity());
        engine::world().loadScene("levelselection");
    } else if (name == "btnsound") {
        toggleSound();
    } else if (name == "btnsettings") {
        // Does nothing if the scene has no board or the board carries no panel.
        if (engine::Entity* board = engine::find("settings"))
            if (auto* panel = board->getComponent<settingspanel>()) panel->open();
    } else if (name == "btnHighScore") {
        CommonFunctions::ShowLeaderboardUIWithGlobalID();
    } else if (name == "btnInfo") {
        // The credits and the buttons swap places, so the buttons are hidden while the credits are
        // up. The board is itself the button that closes them, in the next branch.
        setActiveTree(goCredits, true);
        setActiveTree(goMenuBtns, false);
    } else if (name == "credits") {
        setActiveTree(goCredits, false);
        setActiveTree(goMenuBtns, true);
    } else if (name == "btnRate") {
        engine::Application::openURL(settings.storePageUrl);
    } else if (name == "btnMoreGames") {
        engine::Application::openURL(settings.developerPageUrl);
    } else if (name == "btnpravicy") {
        engine::Application::openURL(settings.privacyPolicyUrl);
    }
}

void mainmenu::toggleSound() {
    isSoundOn = !isSoundOn;
    engine::AudioListener::setVolume(isSoundOn ? 1.0f : 0.0f);
    // Stored at once as 1 or 0, the form start() reads back on the next visit to the menu.
    engine::PlayerPrefs::setInt("sound", isSoundOn ? 1 : 0);
    showSoundState();
}

// The material shows the present state, not what a touch would do: sound on gives kSoundOn.
void mainmenu::showSoundState() { giveMaterial(engine::find("btnsound"), isSoundOn ? kSoundOn : kSoundOff); }

void mainmenu::update() {
    // While an ad or the leaderboard covers the menu the key is theirs, as their own screens on a
    // phone would take it.
    if (engine::Input::pointerCaptured || settingspanel::takesKeys()) return;
    // Either key will do; the method goes on only in a frame where one of them went down.
    if (!engine::Input::getKeyDown(engine::Key::Back) && !engine::Input::getKeyDown(engine::Key::Escape)) return;
    // Open credits are closed by the key as by a touch on the board; only the menu itself quits.
    if (goCredits && goCredits->activeSelf()) {
        // The same swap as a touch on the credits board, so both ways of closing leave the menu
        // alike.
        setActiveTree(goCredits, false);
        setActiveTree(goMenuBtns, true);
    } else {
        quitGame();
    }
}

void mainmenu::quitGame() {
    // begin() ignores a repeat by itself; testing here also keeps the log to one line per quit.
    if (fadequit::quitting()) return;  // a second press does not restart the fade
    engine::log::info("quitting from the main menu");
    fadequit::begin();
}

namespace {
const engine::resets::Registration registered{engine::resets::Stage::Game, [] { mainmenu::resetStatics(); }};
}
