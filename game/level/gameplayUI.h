// The in-level screen of a driving scene, on the object "scripts": the pause and speed-up buttons,
// the pause, game-over, level-cleared and game-completed panels, and the ways out of the scene.
// It also pauses when the player leaves (focus loss, back key). It builds no objects: the scene
// supplies the panels, buttons and touchable colliders it names.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {
class AudioSource;
class Entity;
}  // namespace engine
class Animation2D;
class ObserverCollider;
class ObserverTouch;

class gameplayUI : public engine::Component {
public:
    // The run state's pause flag: the pause menu is open (or sliding away after resume).
    static inline bool isGamePaused = false;
    static void resetStatics() { isGamePaused = false; }

    // Panel placement: world y of a panel object, reached by a 0.5-second tween.
    static constexpr float kPanelInY = -91.5f;
    static constexpr float kPanelAwayY = -45;
    static constexpr float kPanelTime = 0.5f;
    static constexpr float kSpeedUpY = -91;  // where a released speed-up button settles
    static constexpr const char* kSettingsButton = "PSettings";  // the pause panel's gear

    // Local places of the display group and the pause button group, by screen width in pixels.
    struct Layout {
        engine::Vec3 disp;
        engine::Vec3 pause;
    };
    static Layout layoutFor(int screenWidth);

    std::vector<engine::Ref<ObserverCollider>> allColliders;  // set in the scene
    engine::Ref<engine::Entity> pauseMenu, gameOverMenu, levelClearedMenu, gameCompleted, disabled;
    engine::Ref<engine::Entity> goDisp, goPause;
    float speedBuster = 0;
    engine::Ref<engine::AudioSource> auBtnClick;

    void processButtonsDown(ObserverTouch& touch);
    void processButtonsUp(ObserverTouch& touch);
    // Called by the tween that sends the pause menu away.
    void doResume();

    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

private:
    void pauseGame();
    void resumeGame();
    void bringIn(engine::Entity* panel);
    void sendPauseMenuAway(bool thenResume);
    bool pauseMenuLeaving = false;  // resumed, waiting for the slide to end
    // Sprites playing when the game paused, resumed with it.
    void pauseSprites();
    void holdWorldTweens(bool held);
    void resumeSprites();
    std::vector<engine::Ref<Animation2D>> pausedSprites;
    // The level-cleared panel's sprites start once, when it has come in.
    void celebrate();
    bool celebrated = false;
    bool gameOverAsked = false, levelClearedAsked = false;  // its panel has been asked in
};
