// The car-selection screen, on the main camera's object of the "carselection" scene: a carousel of
// the ten player cars with their handling, speed and price, the lock sign and unlock button of a
// locked car, the purchase window and the not-enough-points message, free points from a rewarded
// video, and the way into the run (an unlocked car) and back (to level selection). The scene
// supplies every object it names.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "game/data/CarChoice.h"

namespace engine {
class AudioSource;
class Entity;
class TextLabel;
}  // namespace engine
class ObserverCollider;
class ObserverTouch;

// `selectedCar` and `selectedEnv` come from CarChoice, where the driving scene reads them.
class carselection : public engine::Component, public CarChoice {
public:
    static constexpr int kFreePoints = 1000;  // what a watched "Free Coins Points" video gives

    std::vector<engine::Ref<engine::Entity>> cars;  // set in the scene: "playercar00".."playercar09"
    int prevCar = 0;
    int currentCar = 0;
    int carCount = 0;
    engine::Ref<engine::TextLabel> handlingValu, speedValue, unlockValue;
    std::vector<engine::Ref<ObserverCollider>> allColliders;  // set in the scene
    engine::Ref<engine::Entity> carLocked;
    engine::Ref<engine::Entity> btnUnlock;
    engine::Ref<engine::Entity> goBtns;
    engine::Ref<engine::Entity> goMainBg;
    bool isAnimationPlaying = false;
    bool isDisabled = false;
    engine::Ref<engine::AudioSource> auBtnClick;
    engine::Ref<engine::Entity> goLoading;          // set in the scene
    engine::Ref<engine::TextLabel> totalpoints;     // set in the scene

    void processButtonsDown(ObserverTouch& touch);
    void processButtonsUp(ObserverTouch& touch);
    // Tween completions, sent to the main camera's object.
    void AnimationFinished();
    void getNextCar(int n);
    void windowCancel();

    void showVideoAd();
    void IsReward(bool rewarded);
    void AddCash(int a);
    void goToGamePlay();

    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

private:
    void browse(int d);
    void showTexts(int n);
    void hideLock();
    void showLock();
    void openWindow(const std::string& w);
    void closeWindow(const std::string& w);
    void buy();
    void fillPurchaseWindow(const std::string& carKey, int total);
    void dismissWindow();  // cancel or OK: the window goes, the lock comes back
    void goBack();
    // The window that is open or opening ("purchasewindow", "purchasemessage"), or "" once it
    // has been sent away: window buttons act only for the window they belong to.
    std::string openedWindow;
    int hiddenCar = -1;    // the car hidden while a window is up, until the window has gone
    bool leaving = false;  // a car or back was chosen: the scene is changing
    long videoFrame = -1;  // the frame a free-points video was last asked for in
};
