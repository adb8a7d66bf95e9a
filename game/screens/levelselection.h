// The level-selection screen, on the main camera's object of the "levelselection" scene: the first
// run's seeding of the lock flags, a carousel of the sixteen level objects with their target, time
// and win-points texts, the lock sign over a locked level, and the ways on (an unlocked level leads
// to car selection) and back (to the main menu). The scene supplies every object it names.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "game/data/LevelChoice.h"

namespace engine {
class AudioSource;
class Entity;
class TextLabel;
}  // namespace engine
class ObserverCollider;
class ObserverTouch;

// `selectedLevel` and `levelCount` come from LevelChoice, where the driving scene reads them.
class levelselection : public engine::Component, public LevelChoice {
public:
    std::vector<engine::Ref<engine::Entity>> levels;  // set in the scene: "level1".."level16" in order
    int prevLevel = 0;
    int currentLevel = 0;
    engine::Ref<engine::TextLabel> levelTarget, levelTime, levelBonusPoints;
    std::vector<engine::Ref<ObserverCollider>> allColliders;  // set in the scene
    engine::Ref<engine::Entity> levelLocked;
    engine::Ref<engine::Entity> goBtns;
    engine::Ref<engine::Entity> goMainBg;
    bool isAnimationPlaying = false;
    engine::Ref<engine::AudioSource> auBtnClick;
    engine::Ref<engine::Entity> goLoading;  // set in the scene

    void processButtonsDown(ObserverTouch& touch);
    void processButtonsUp(ObserverTouch& touch);
    void displayLevelInfo(const std::string& L);
    // Tween completions, sent to the main camera's object.
    void AnimationFinished();
    void getNextLevel(const std::string& s);

    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

private:
    void browse(int d);
    void dropLock();
    void goBack();
    bool leaving = false;  // a level or back was chosen: the scene is changing
};
