#include "game/level/gameplayUI.h"

#include "game/data/PlayerSettings.h"

#include <string>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/resets.h"
#include "engine/core/screen.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/tween/tween.h"
#include "game/data/CommonFunctions.h"
#include "game/level/carscript.h"
#include "game/level/replays.h"
#include "game/data/CarChoice.h"
#include "game/data/LevelChoice.h"
#include "game/data/PlayerSettings.h"
#include "toolkit/anim/Animation2D.h"
#include "toolkit/anim/AnimationContainer.h"
#include "toolkit/input/ObserverCollider.h"
#include "toolkit/input/ObserverTouch.h"
#include "game/screens/SceneLookup.h"

namespace {

constexpr const char* kNormalLook = "mats/Duskholm";
constexpr const char* kPressedLook = "mats/DuskholmLight";

using scene::buttonName;
using scene::setLook;

bool isOneOf(const std::string& s, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (s == n) return true;
    return false;
}

}  // namespace

gameplayUI::Layout gameplayUI::layoutFor(int screenWidth) {
    if (screenWidth >= 1000) return {{571, 91, 0}, {-21, 12, -10}};
    return {{567, 91, 0}, {-18.7f, 12, -10}};
}

void gameplayUI::awake() {
    onMessage("doResume", [this](const engine::MessageArg&) { doResume(); });
    onMessage("celebrate", [this](const engine::MessageArg&) { celebrate(); });
    CommonFunctions::hideBannerAds();
    engine::log::info(LevelChoice::selectedLevel);
}

void gameplayUI::start() {
    for (auto& c : allColliders)
        if (ObserverCollider* oc = c.get()) {
            oc->TouchDown += {this, &gameplayUI::processButtonsDown};
            oc->TouchUp += {this, &gameplayUI::processButtonsUp};
        }

    if (engine::Entity* click = engine::find("scenesounds/snd_btnclick"))
        auBtnClick = click->getComponent<engine::AudioSource>();
    disabled = engine::find("disabled");
    goDisp = engine::find("gameplayUI/disp");
    goPause = engine::find("gameplayUI/PauseButton1");
    pauseMenu = engine::find("pausemenu");
    gameOverMenu = engine::find("gameover");
    levelClearedMenu = engine::find("levelcleared");
    gameCompleted = engine::find("gamecompleted");

    speedBuster = CommonFunctions::floatData(CarChoice::selectedCar + "speedbuster");

    const Layout l = layoutFor(engine::Screen::width);
    if (goDisp) goDisp->transform().setLocalPosition(l.disp);
    if (goPause) goPause->transform().setLocalPosition(l.pause);

    if (disabled) disabled->setActive(false);
}

void gameplayUI::onDestroy() {
    // The colliders usually go with the scene too; any that outlive it must not call back here.
    for (auto& c : allColliders)
        if (ObserverCollider* oc = c.get()) {
            oc->TouchDown -= {this, &gameplayUI::processButtonsDown};
            oc->TouchUp -= {this, &gameplayUI::processButtonsUp};
        }
}

void gameplayUI::processButtonsDown(ObserverTouch& touch) {
    const std::string name = buttonName(touch);
    if (name == "disabled") return;
    CommonFunctions::PlaySound(auBtnClick.get());
    if (name != "PauseButton" && name != kSettingsButton) setLook(touch, kPressedLook);
}

void gameplayUI::processButtonsUp(ObserverTouch& touch) {
    const std::string name = buttonName(touch);
    if (name == "disabled") return;

    // The speed-up buttons only settle back into place, so they keep the pressed look.
    if (name == "speedupleft" || name == "speedupright") {
        if (ObserverCollider* c = touch.TouchCollider.get())
            engine::tween::moveTo(&c->entity(), {.y = kSpeedUpY, .time = 0.1f, .easetype = "easeOutQuint"});
    } else if (name != "PauseButton" && name != kSettingsButton) {
        setLook(touch, kNormalLook);
    }

    engine::Engine& eng = engine::world();
    if (name == "PauseButton") {
        pauseGame();
    } else if (name == "PResume") {
        resumeGame();
    } else if (name == kSettingsButton) {
        if (engine::Entity* board = engine::find(PlayerSettings::kScreen)) eng.sendMessage(*board, PlayerSettings::kOpenMessage);
    } else if (isOneOf(name, {"PRestart", "GOPlayAgain", "LCPlayAgain"})) {
        isGamePaused = false;
        sendPauseMenuAway(true);
        eng.loadScene("loading");
    } else if (isOneOf(name, {"PMainMenu", "GOMainMenu", "LCMainMenu", "GCMainMenu"})) {
        sendPauseMenuAway(false);
        LevelChoice::selectedLevel.clear();
        eng.loadScene("loading");
    } else if (name == "LCNextLevel") {
        engine::log::info(LevelChoice::selectedLevel);
        if (LevelChoice::selectedLevel == "level16") {
            if (disabled) disabled->setActive(true);
            if (levelClearedMenu) levelClearedMenu->setActive(false);
            bringIn(gameCompleted.get());
        } else {
            LevelChoice::selectedLevel =
                "level" + std::to_string(CommonFunctions::getLevelNumber(LevelChoice::selectedLevel, 5) + 1);
            eng.loadScene("levelselection");
        }
    } else if (name == "LCWatchBest") {
        std::string message;
        if (!replays::watchBest(LevelChoice::selectedLevel, message))
            if (engine::Entity* e = engine::find("levelcleared/replaymessage"))
                if (auto* t = e->getComponent<engine::TextLabel>()) t->setText(message);
    } else if ((name == "speedupleft" || name == "speedupright") && !isGamePaused) {
        // One extra step of the car's own ramp; a paused game changes nothing, the speed included.
        carscript::carInitialSpeed = carscript::rampSpeed(carscript::carInitialSpeed, speedBuster, carscript::carMaxSpeed);
    }
}

void gameplayUI::pauseGame() {
    if (carscript::isGameOver || carscript::isLevelCleared) return;
    isGamePaused = true;
    pauseMenuLeaving = false;
    CommonFunctions::PuaseAllSounds(true);
    pauseSprites();
    holdWorldTweens(true);
    if (disabled) disabled->setActive(true);
    bringIn(pauseMenu.get());
}

void gameplayUI::resumeGame() {
    CommonFunctions::PuaseAllSounds(false);
    sendPauseMenuAway(true);
}

void gameplayUI::doResume() {
    pauseMenuLeaving = false;
    isGamePaused = false;
    if (disabled) disabled->setActive(false);
    resumeSprites();
    holdWorldTweens(false);
}

void gameplayUI::holdWorldTweens(bool held) {
    // What moves in the world by tweens: the camera (the countdown's swoop, a crash's shake) and
    // the countdown's pulse. The panels' own slides go on.
    if (engine::Camera* cam = engine::Camera::main()) engine::tween::hold(&cam->entity(), held);
    engine::tween::hold(engine::find("countdown"), held);
}

void gameplayUI::pauseSprites() {
    // Pausing takes a sprite out of the container's list, so the list is copied first. A second
    // pause (the window losing focus while paused) finds nothing more to pause.
    std::vector<engine::Ref<Animation2D>> playing = AnimationContainer::Instance()->AnimationList();
    for (auto& ref : playing)
        if (Animation2D* a = ref.get(); a && a->IsPlaying()) {
            a->OnPause();
            pausedSprites.push_back(ref);
        }
}

void gameplayUI::resumeSprites() {
    std::vector<engine::Ref<Animation2D>> paused;
    paused.swap(pausedSprites);
    for (auto& ref : paused)
        if (Animation2D* a = ref.get()) a->OnResume();
}

void gameplayUI::celebrate() {
    if (!levelClearedMenu) return;
    std::vector<Animation2D*> sprites;
    levelClearedMenu->getComponentsInChildren(sprites);
    for (Animation2D* a : sprites) {
        a->Show();
        a->Play(a->CurrentEvent);
    }
}

void gameplayUI::bringIn(engine::Entity* panel) {
    engine::tween::moveTo(panel, {.y = kPanelInY, .time = kPanelTime, .easetype = "easeOutElastic"});
}

void gameplayUI::sendPauseMenuAway(bool thenResume) {
    engine::TweenArgs args{.y = kPanelAwayY, .time = kPanelTime, .easetype = "easeInElastic"};
    if (thenResume) {
        args.oncomplete = "doResume";
        args.oncompletetarget = &entity();
        pauseMenuLeaving = true;
    }
    engine::tween::moveTo(pauseMenu.get(), args);
}

void gameplayUI::update() {
    // Leaving the game (another window, the app sent to the background) pauses it as the pause
    // button would; coming back leaves it paused until the player resumes.
    const engine::InputState& in = engine::Input::state();
    if (in.focusLost) pauseGame();
    // While the settings screen is open over the pause panel, the keys are its own.
    const bool keys = !PlayerSettings::screenTakesKeys();
    if (keys && (engine::Input::getKeyDown(engine::Key::Escape) || engine::Input::getKeyDown(engine::Key::Back))) {
        if (isGamePaused && !pauseMenuLeaving)
            resumeGame();
        else if (!isGamePaused)
            pauseGame();
    }

    // Each end-of-run panel is asked in once when its flag turns on: asking again would start a
    // new slide (and its trace record) each time the last one had ended.
    if (carscript::isGameOver) {
        if (disabled) disabled->setActive(true);
        if (!gameOverAsked) bringIn(gameOverMenu.get());
    }
    gameOverAsked = carscript::isGameOver;
    if (carscript::isLevelCleared) {
        if (disabled) disabled->setActive(true);
        if (!levelClearedAsked) bringIn(levelClearedMenu.get());
        if (!celebrated) {
            celebrated = true;
            invoke("celebrate", kPanelTime);  // once the panel has slid in
        }
    }
    levelClearedAsked = carscript::isLevelCleared;
}

namespace {
const engine::resets::Registration registered{engine::resets::Stage::Game, [] { gameplayUI::resetStatics(); }};
}
