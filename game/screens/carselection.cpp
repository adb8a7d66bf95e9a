#include "game/screens/carselection.h"

#include <optional>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/render/renderer.h"
#include "engine/store/store.h"
#include "engine/tween/tween.h"
#include "game/data/CommonFunctions.h"
#include "game/data/LevelChoice.h"
#include "game/screens/SelectionLayout.h"
#include "toolkit/input/ObserverCollider.h"
#include "toolkit/input/ObserverTouch.h"
#include "game/screens/SceneLookup.h"

namespace {

using engine::PlayerPrefs;

constexpr float kWaitX = 25;  // where the cars not shown wait, small, off screen
constexpr const char* kPurchaseWindow = "purchasewindow";
constexpr const char* kPurchaseMessage = "purchasemessage";

using scene::setLook;
using scene::textAt;

void setText(const std::string& path, const std::string& text) {
    if (engine::TextLabel* t = textAt(path)) t->setText(text);
}

bool isWindowButton(const std::string& n) {
    return n == "btnok" || n == "btncancel" || n == "messageok" || n == "btnFreePoints1";
}

bool isCarKey(const std::string& s) {
    for (int c = 0; c < CommonFunctions::totalPlayerCars; ++c)
        if (s == CommonFunctions::carKey(c)) return true;
    return false;
}

}  // namespace

void carselection::awake() {
    onMessage("AnimationFinished", [this](const engine::MessageArg&) { AnimationFinished(); });
    onMessage("getNextCar", [this](const engine::MessageArg& a) {
        if (auto* n = std::get_if<int>(&a)) getNextCar(*n);
    });
    onMessage("windowCancel", [this](const engine::MessageArg&) { windowCancel(); });
    CommonFunctions::showTurnAds();
}

void carselection::start() {
    CommonFunctions::getPlayerData();
    carCount = prevCar = currentCar = 0;
    isDisabled = false;
    if (!totalpoints) totalpoints = textAt("totalpoints");
    if (totalpoints) totalpoints->setText(std::to_string(PlayerPrefs::getInt("TotalScore")));

    for (auto& c : allColliders)
        if (ObserverCollider* oc = c.get()) {
            oc->TouchDown += {this, &carselection::processButtonsDown};
            oc->TouchUp += {this, &carselection::processButtonsUp};
        }

    if (engine::Entity* click = engine::find("sounds/buttonclick")) auBtnClick = click->getComponent<engine::AudioSource>();
    goBtns = engine::find("btns");
    goMainBg = engine::find("mainbg");

    SelectionLayout::forWidth(engine::Screen::width).apply(goMainBg.get());

    carLocked = engine::find("lock");
    btnUnlock = engine::find("unlock");
    isAnimationPlaying = true;

    if (PlayerPrefs::hasKey("selectedCar")) {
        const std::string stored = PlayerPrefs::getString("selectedCar");
        const int n = CommonFunctions::getLevelNumber(stored, 9);
        if (!isCarKey(stored) || static_cast<size_t>(n) >= cars.size()) {
            // Only a damaged or hand-edited store holds anything else; the carousel starts at car 0.
            engine::log::warning("store: \"selectedCar\" holds '" + stored.substr(0, 40) + "', not a car key; showing playercar00");
        } else {
            currentCar = carCount = n;
            for (int i = 0; i < n; ++i)
                if (engine::Entity* car = cars[static_cast<size_t>(i)].get()) {
                    car->transform().setLocalPosition({-kWaitX, 0, 9});
                    car->transform().setLocalScale({0.3f, 0.3f, 1});
                }
        }
    }
    if (static_cast<size_t>(currentCar) >= cars.size()) return;
    showTexts(currentCar);
    engine::Entity* shown = cars[static_cast<size_t>(currentCar)].get();
    engine::tween::moveTo(shown, {.x = 0, .time = 0.5f, .easetype = "easeOutBack", .oncomplete = "AnimationFinished",
                                  .oncompletetarget = &entity()});
    engine::tween::scaleTo(shown, {.x = 1, .y = 1, .time = 0.5f, .easetype = "linear"});
    // The stored car was unlocked when it was stored; a store changed since shows the way to buy it.
    if (shown && CommonFunctions::getGameDictionaryData(shown->name + "locked") == "yes") showLock();
}

void carselection::onDestroy() {
    for (auto& c : allColliders)
        if (ObserverCollider* oc = c.get()) {
            oc->TouchDown -= {this, &carselection::processButtonsDown};
            oc->TouchUp -= {this, &carselection::processButtonsUp};
        }
}

void carselection::showTexts(int n) {
    if (n < 0 || static_cast<size_t>(n) >= cars.size() || !cars[static_cast<size_t>(n)]) return;
    const std::string K = cars[static_cast<size_t>(n)]->name;
    handlingValu = textAt(K + "/handlingvalue");
    speedValue = textAt(K + "/speedvalue");
    unlockValue = textAt(K + "/unlockvalue");
    if (handlingValu) handlingValu->setText(CommonFunctions::getGameDictionaryData(K + "handling"));
    if (speedValue) speedValue->setText(std::to_string(2 * CommonFunctions::intData(K + "speed")));
    if (unlockValue) unlockValue->setText(CommonFunctions::getGameDictionaryData(K + "unlockvalue"));
}

void carselection::processButtonsDown(ObserverTouch& touch) {
    ObserverCollider* c = touch.TouchCollider.get();
    const std::string N = c ? c->entity().name : std::string();
    if (isWindowButton(N)) {
        CommonFunctions::PlaySound(auBtnClick.get());
        setLook(c, "mats/DuskholmLight");
    }
    if (isDisabled) return;
    CommonFunctions::PlaySound(auBtnClick.get());
    if (!c) return;
    if (N == "btnok" || N == "btncancel" || N == "btnFreePoints1") return;
    engine::tween::punchScale(&c->entity(), scene::selectionPunch(N, {.x = 0.95f, .y = 0.95f, .time = 0.1f, .easetype = "linear"}));
}

void carselection::processButtonsUp(ObserverTouch& touch) {
    // Once the screen is on its way out, a second finger lifted in the same frame changes
    // nothing: a run starts with the car that was tapped. So too once a free-points video was
    // asked for in this frame: the video goes over the screen, and no window opens behind it.
    if (leaving || videoFrame == engine::Time::frameCount) return;
    ObserverCollider* c = touch.TouchCollider.get();
    const std::string N = c ? c->entity().name : std::string();
    selectedCar = N;
    if (isWindowButton(N)) setLook(c, "mats/Duskholm");

    // Window buttons work whatever the screen's state, but only for the window that is open: a
    // second tap on "btnok" while the window slides away must not charge the price again.
    if (N == "btnok" && openedWindow == kPurchaseWindow) {
        buy();
        isDisabled = false;
        closeWindow(kPurchaseWindow);
    } else if ((N == "btncancel" && openedWindow == kPurchaseWindow) || (N == "messageok" && openedWindow == kPurchaseMessage)) {
        dismissWindow();
    } else if (N == "btnFreePoints1") {
        showVideoAd();
    }
    if (isDisabled) return;

    if (N == "buttonback") {
        goBack();
    } else if (N == "buttonprev" || N == "buttonnext") {
        if (int step = scene::carouselStep(N, isAnimationPlaying, carCount, CommonFunctions::totalPlayerCars)) browse(step);
    } else if (N == "unlock") {
        // The button may still be on its way out when the carousel has moved on: only the car
        // standing in view, and only a locked one, is for sale.
        if (isAnimationPlaying) return;
        if (static_cast<size_t>(currentCar) >= cars.size() || !cars[static_cast<size_t>(currentCar)]) return;
        const std::string K = cars[static_cast<size_t>(currentCar)]->name;
        if (CommonFunctions::getGameDictionaryData(K + "locked") != "yes") return;
        isDisabled = true;
        hiddenCar = currentCar;
        cars[static_cast<size_t>(currentCar)]->setActive(false);
        const int B = PlayerPrefs::getInt("TotalScore");
        const int P = CommonFunctions::intData(K + "unlockvalue");
        std::string W = kPurchaseMessage;
        if (B >= P) {
            fillPurchaseWindow(K, B);
            W = kPurchaseWindow;
        }
        openWindow(W);
        hideLock();
    } else if (N.find("playercar") != std::string::npos) {
        if (isCarKey(N) && CommonFunctions::getGameDictionaryData(N + "locked") == "no") {
            leaving = true;
            if (goBtns) goBtns->setActive(false);
            if (goLoading) goLoading->setActive(true);
            PlayerPrefs::setString("selectedCar", selectedCar);
            goToGamePlay();
        }
    } else if (N == "btnFreePoints2") {
        showVideoAd();
    }
}

void carselection::fillPurchaseWindow(const std::string& K, int total) {
    const int P = CommonFunctions::intData(K + "unlockvalue");
    setText("purchasewindow/TotalPoints", "Total Points: " + std::to_string(total));
    setText("purchasewindow/unlockvalue", "Unlock Points: " + CommonFunctions::getGameDictionaryData(K + "unlockvalue"));
    setText("purchasewindow/pointsafterunlock", "Points after unlock: " + std::to_string(total - P));
}

void carselection::dismissWindow() {
    const std::string W = openedWindow;
    isDisabled = false;
    closeWindow(W);
    showLock();
}

void carselection::goBack() {
    leaving = true;
    engine::Engine& eng = engine::world();
    if (engine::Entity* m = eng.find("mobclix")) eng.destroy(m);
    eng.loadScene("levelselection");
}

void carselection::update() {
    // Escape and the back key close an open window as its cancel button does, and otherwise are
    // the back button; an ad over the screen takes them itself.
    if (leaving || engine::Input::pointerCaptured) return;
    if (!engine::Input::getKeyDown(engine::Key::Back) && !engine::Input::getKeyDown(engine::Key::Escape)) return;
    if (!openedWindow.empty())
        dismissWindow();
    else if (!isDisabled)
        goBack();
}

void carselection::buy() {
    if (static_cast<size_t>(currentCar) >= cars.size() || !cars[static_cast<size_t>(currentCar)]) return;
    const std::string K = cars[static_cast<size_t>(currentCar)]->name;
    // A car already owned is never sold again. The points and the lock flag go together or not at
    // all, checked against the stored total inside the store's transaction: it may have changed
    // since the window opened (another copy of the game on the same save).
    const bool forSale = CommonFunctions::getGameDictionaryData(K + "locked") == "yes";
    const std::optional<int32_t> total =
        forSale ? CommonFunctions::purchaseCar(K, CommonFunctions::intData(K + "unlockvalue")) : std::nullopt;
    if (!total && forSale && CommonFunctions::getGameDictionaryData(K + "locked") == "no")
        engine::log::info("car selection: " + K + " is already yours (bought meanwhile on this save); nothing was charged");
    else if (!total)
        engine::log::warning("car selection: " + K + " was not bought");
    if (totalpoints) totalpoints->setText(std::to_string(total ? *total : PlayerPrefs::getInt("TotalScore")));
}

void carselection::browse(int d) {
    const int old = carCount;
    hideLock();
    currentCar = carCount = old + d;
    prevCar = old;
    if (old >= 0 && static_cast<size_t>(old) < cars.size()) {
        engine::Entity* leaving = cars[static_cast<size_t>(old)].get();
        engine::tween::moveTo(leaving, {.x = d < 0 ? kWaitX : -kWaitX, .time = 0.5f, .easetype = "easeInBack",
                                        .oncomplete = "getNextCar", .oncompleteparams = currentCar,
                                        .oncompletetarget = &entity()});
        engine::tween::scaleTo(leaving, {.x = 0.3f, .y = 0.3f, .time = 0.5f, .easetype = "linear"});
    }
    isAnimationPlaying = true;
}

void carselection::getNextCar(int n) {
    if (n < 0 || static_cast<size_t>(n) >= cars.size() || !cars[static_cast<size_t>(n)]) return;
    engine::Entity* car = cars[static_cast<size_t>(n)].get();
    engine::tween::moveTo(car, {.x = 0, .time = 0.5f, .easetype = "easeOutBack", .oncomplete = "AnimationFinished",
                                .oncompletetarget = &entity()});
    engine::tween::scaleTo(car, {.x = 1, .y = 1, .time = 0.5f, .easetype = "linear"});
    if (CommonFunctions::getGameDictionaryData(car->name + "locked") == "yes") showLock();
    showTexts(n);
}

void carselection::AnimationFinished() { isAnimationPlaying = false; }

void carselection::windowCancel() {
    // The car hidden for the window, which the carousel may have left since it was sent away.
    const int n = hiddenCar >= 0 ? hiddenCar : currentCar;
    hiddenCar = -1;
    if (n >= 0 && static_cast<size_t>(n) < cars.size())
        if (engine::Entity* car = cars[static_cast<size_t>(n)].get()) car->setActive(true);
}

void carselection::hideLock() {
    engine::tween::moveTo(carLocked.get(), {.y = 8, .time = 0.3f, .easetype = "linear"});
    engine::tween::moveTo(btnUnlock.get(), {.y = -15, .time = 0.3f, .easetype = "linear"});
}

void carselection::showLock() {
    engine::tween::moveTo(carLocked.get(), {.y = 0, .time = 0.7f, .easetype = "linear"});
    engine::tween::moveTo(btnUnlock.get(), {.y = -2.8f, .time = 0.7f, .easetype = "linear"});
}

void carselection::openWindow(const std::string& w) {
    openedWindow = w;
    engine::tween::moveTo(engine::find(w), {.y = 0, .time = 0.5f, .easetype = "easeOutBack"});
}

void carselection::closeWindow(const std::string& w) {
    openedWindow.clear();
    engine::tween::moveTo(engine::find(w), {.y = 11, .time = 0.5f, .easetype = "linear", .oncomplete = "windowCancel",
                                            .oncompletetarget = &entity()});
}

void carselection::showVideoAd() {
    videoFrame = engine::Time::frameCount;
    // The reward may come after the screen is gone; the points are the player's either way.
    engine::Ref<carselection> self = this;
    CommonFunctions::RewardAd(
        [self](bool rewarded) {
            if (carselection* s = self.get())
                s->IsReward(rewarded);
            else if (rewarded)
                PlayerPrefs::addInt("TotalScore", kFreePoints);
        },
        "Free Coins Points");
}

void carselection::IsReward(bool rewarded) {
    if (rewarded) AddCash(kFreePoints);
}

void carselection::AddCash(int a) {
    engine::log::info("AddCash");
    const int total = PlayerPrefs::addInt("TotalScore", a);
    if (totalpoints) totalpoints->setText(std::to_string(total));
    // An open purchase window shows the new total too, and what would be left after buying.
    if (openedWindow == kPurchaseWindow && hiddenCar >= 0 && static_cast<size_t>(hiddenCar) < cars.size() &&
        cars[static_cast<size_t>(hiddenCar)])
        fillPurchaseWindow(cars[static_cast<size_t>(hiddenCar)]->name, total);
}

void carselection::goToGamePlay() {
    const std::string theme = CommonFunctions::themeForLevel(LevelChoice::selectedLevel);
    if (!theme.empty()) selectedEnv = theme;
    engine::world().loadScene("loading");
}
