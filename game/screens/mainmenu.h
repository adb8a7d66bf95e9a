// The main menu, on one object of the "mainmenu" scene: signs the player in, fits the background
// to the screen, restores the sound switch, plays the intro that brings the figure, tyre, title
// and buttons into place, and answers the buttons (Play, sound, high scores, credits, the three
// web pages). The back key or Escape fades the game out and then quits from here. It builds no
// objects: the scene supplies everything it finds by name and the colliders in allColliders.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace engine {
class AudioSource;
class Entity;
}  // namespace engine
class ObserverCollider;
class ObserverTouch;

class mainmenu : public engine::Component {
public:
    // Whether sound is on; outlives the scene, restored from "sound" at each start-up.
    static inline bool isSoundOn = true;
    static void resetStatics() { isSoundOn = true; }

    // The figure's target x and the background's local scale, by exact screen width in pixels.
    struct Layout {
        float girlXPos;
        engine::Vec3 bgScale;
    };
    static Layout layoutFor(int screenWidth);

    std::vector<engine::Ref<ObserverCollider>> allColliders;  // set in the scene
    engine::Ref<engine::Entity> goLoading;                    // set in the scene

    engine::Ref<engine::AudioSource> buttonClick, bgsound, vroom, slick;
    engine::Ref<engine::Entity> goGirl, goPlay, goMG, goGameTitle, goPapaya, goRate, goWheelGlow, goWheel, goSound,
        goInfo, goCredits, goMenuBtns, goMainBg, goSettings;
    float girlXPos = 0;

    void start() override;
    void update() override;
    void onDestroy() override;

    engine::Routine MainMenuAnimation();
    void processButtonsDown(ObserverTouch& touch);
    void processButtonsUp(ObserverTouch& touch);
    // Leaving the game from the menu; one step so it can become a fade-out.
    void quitGame();

private:
    void showSoundState();
    void toggleSound();
};
