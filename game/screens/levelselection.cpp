/*
 * Runs a carousel as a chain of tweens and messages. A touch-up on an arrow calls browse(), which
 * flies the old level out; that tween's completion sends getNextLevel(), which fills in the texts
 * and grows the new level, and the second completion sends AnimationFinished(). isAnimationPlaying
 * stays set along the whole chain. levelCount is the zero-based position in the carousel, while
 * level keys count from one, so position 6 is "level7". Leaving, by a chosen level or by back,
 * sets a flag that shuts out later touches and keys.
 */
#include "game/screens/levelselection.h"

#include <cstdlib>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/input/input.h"
#include "engine/render/renderer.h"
#include "engine/store/store.h"
#include "engine/tween/tween.h"
#include "game/data/CommonFunctions.h"
#include "game/level/replays.h"
#include "game/screens/SelectionLayout.h"
#include "toolkit/input/ObserverCollider.h"
#include "toolkit/input/ObserverTouch.h"
#include "game/screens/SceneLookup.h"

namespace {

using engine::PlayerPrefs;

constexpr float kLockDownY = -0.38f;  // the lock sign over the shown level
constexpr float kLockAwayY = 14;
constexpr float kOutX = 68;           // where a leaving level flies to
constexpr float kShownScale = 0.3f;

using scene::textAt;

}  // namespace

void levelselection::awake() {
    // Tween completions arrive by name, so these strings must match the oncomplete values in
    // start(), browse() and getNextLevel().
    onMessage("AnimationFinished", [this](const engine::MessageArg&) { AnimationFinished(); });
    onMessage("getNextLevel", [this](const engine::MessageArg& a) {
        if (auto* s = std::get_if<std::string>(&a)) getNextLevel(*s);
    });
    // The first run of the whole game seeds the lock flags: checked and written in one transaction.
    CommonFunctions::seedPlayerData();
}

void levelselection::start() {
    prevLevel = currentLevel = 0;
    CommonFunctions::getPlayerData();

    // Empty entries are skipped. onDestroy() removes exactly these handlers, so a change here
    // needs its counterpart there.
    for (auto& c : allColliders)
        if (ObserverCollider* oc = c.get()) {
            oc->TouchDown += {this, &levelselection::processButtonsDown};
            oc->TouchUp += {this, &levelselection::processButtonsUp};
        }

    if (engine::Entity* click = engine::find("sounds/buttonclick")) auBtnClick = click->getComponent<engine::AudioSource>();
    goBtns = engine::find("btns");
    levelLocked = engine::find("lock");
    goMainBg = engine::find("mainbg");
    if (engine::TextLabel* t = textAt("totalpoints")) t->setText(std::to_string(PlayerPrefs::getInt("TotalScore")));

    SelectionLayout::forWidth(engine::Screen::width).apply(goMainBg.get());

    // Read before the key is known to exist; the value counts only in the branches that test
    // hasKey().
    std::string stored = PlayerPrefs::getString("currentUnlockedLevel");
    if (PlayerPrefs::hasKey("currentUnlockedLevel") && CommonFunctions::themeForLevel(stored).empty()) {
        // Only a damaged or hand-edited store holds anything but a level key here.
        engine::log::warning("store: \"currentUnlockedLevel\" holds '" + stored.substr(0, 40) +
                             "', not a level key; showing level1");
        // With the key gone, the next test fails and the else branch stores "level1", so a bad
        // value is replaced in this same start().
        PlayerPrefs::deleteKey("currentUnlockedLevel");
    }
    if (PlayerPrefs::hasKey("currentUnlockedLevel")) {
        selectedLevel = stored;
        // 5 is the length of "level": "level7" gives 7, and so carousel position 6.
        levelCount = CommonFunctions::getLevelNumber(selectedLevel, 5) - 1;
    } else {
        PlayerPrefs::setString("currentUnlockedLevel", "level1");
        selectedLevel = "level1";
        levelCount = 0;  // the carousel position must be the level shown
    }
    displayLevelInfo(selectedLevel);

    const int shown = CommonFunctions::getLevelNumber(selectedLevel, 5) - 1;
    // A position outside the scene's list starts no tween instead of indexing past the end.
    if (shown >= 0 && static_cast<size_t>(shown) < levels.size())
        engine::tween::scaleTo(levels[static_cast<size_t>(shown)].get(),
                               {.x = kShownScale, .y = kShownScale, .z = kShownScale, .time = 1.5f, .easetype = "easeOutExpo",
                                .oncomplete = "AnimationFinished", .oncompletetarget = &entity()});
    // Cleared by AnimationFinished() when the opening zoom ends.
    isAnimationPlaying = true;
    // Later drops come from getNextLevel(); the level shown first has no browse step before it, so
    // its lock is lowered here.
    if (CommonFunctions::getGameDictionaryData(selectedLevel + "_locked") == "yes") dropLock();
}

void levelselection::onDestroy() {
    for (auto& c : allColliders)
        if (ObserverCollider* oc = c.get()) {
            oc->TouchDown -= {this, &levelselection::processButtonsDown};
            oc->TouchUp -= {this, &levelselection::processButtonsUp};
        }
}

void levelselection::displayLevelInfo(const std::string& L) {
    // Only the card in front offers its best run, and only when the level is open and has one.
    for (auto& card : levels)
        if (engine::Entity* c = card.get())
            if (engine::Transform* w = c->transform().find("watchbest"))
                w->entity().setActive(c->name == L && CommonFunctions::getGameDictionaryData(L + "_locked") == "no" &&
                                      replays::hasBest(L));
    // Wipes a message left by a failed best-run request on the level shown before.
    if (engine::TextLabel* t = textAt("replaymessage/text")) t->setText("");
    // These texts are looked up by path under the level's own object, so the three references move
    // to the new card with each call.
    levelTarget = textAt(L + "/target");
    levelTime = textAt(L + "/time");
    levelBonusPoints = textAt(L + "/bonus");
    // The table's distance is the finish line's z, negative; shown in tens of metres.
    const int D = -CommonFunctions::intData(L + "_distance") / 10;
    // A table distance of -4567 shows as "Target: 456m": the sign is turned and the integer
    // division drops the remainder.
    if (levelTarget) levelTarget->setText("Target: " + std::to_string(D) + "m");
    // One second less than the table holds, so 61 reads "Time: 60sec".
    if (levelTime) levelTime->setText("Time: " + std::to_string(CommonFunctions::intData(L + "_time") - 1) + "sec");
    if (levelBonusPoints) levelBonusPoints->setText("Win Points: " + CommonFunctions::getGameDictionaryData(L + "_finishlinebonus"));
}

void levelselection::processButtonsDown(ObserverTouch& touch) {
    // Played before the collider test, so a touch without a collider still clicks but punches
    // nothing.
    CommonFunctions::PlaySound(auBtnClick.get());
    ObserverCollider* c = touch.TouchCollider.get();
    if (!c) return;
    const std::string name = c->entity().name;
    engine::tween::punchScale(&c->entity(),
                              scene::selectionPunch(name, {.x = 0.27f, .y = 0.27f, .z = 0.27f, .time = 0.1f, .easetype = "linear"}));
}

void levelselection::processButtonsUp(ObserverTouch& touch) {
    // Once the screen is on its way out, a second finger lifted in the same frame changes
    // nothing: the level chosen is the one car selection and the run get.
    if (leaving) return;
    const std::string N = scene::buttonName(touch);
    engine::Engine& eng = engine::world();
    if (N == "watchbest") {
        // The card in front: its level's best run, played in its scene.
        const std::string level = CommonFunctions::levelKey(levelCount + 1);
        std::string message;
        // The tests run left to right: watchBest() is asked only when the carousel is still and
        // the level is open, and its message is shown only when it returns false. The stillness
        // test matters because browse() moves levelCount on before the new card is in front.
        if (!isAnimationPlaying && CommonFunctions::getGameDictionaryData(level + "_locked") == "no" &&
            !replays::watchBest(level, message))
            if (engine::TextLabel* t = textAt("replaymessage/text")) t->setText(message);
        // Returns before selectedLevel is assigned below, so a replay request does not put
        // "watchbest" in it.
        return;
    }
    selectedLevel = N;
    if (N == "buttonprev" || N == "buttonnext") {
        // A step of 0 means no move, and browse() is not called.
        if (int step = scene::carouselStep(N, isAnimationPlaying, levelCount, CommonFunctions::totalLevels)) browse(step);
    } else if (N == "buttonback") {
        goBack();
    } else if (N.find("level") != std::string::npos && !CommonFunctions::themeForLevel(N).empty() &&
               CommonFunctions::getGameDictionaryData(N + "_locked") == "no") {
        // Getting here takes a name with a theme and a lock flag of exactly "no"; a missing or
        // different flag keeps the level closed.
        leaving = true;
        if (goBtns) goBtns->setActive(false);
        if (goLoading) goLoading->setActive(true);
        eng.loadScene("carselection");
    }
}

void levelselection::update() {
    // Escape and the back key are the back button; an ad over the screen takes them itself.
    if (leaving || engine::Input::pointerCaptured) return;
    if (engine::Input::getKeyDown(engine::Key::Back) || engine::Input::getKeyDown(engine::Key::Escape)) goBack();
}

void levelselection::goBack() {
    leaving = true;
    engine::Engine& eng = engine::world();
    // The main menu keeps "bgsound" alive across scene loads and looks it up by that name when it
    // starts, so the travelling one is removed before going back.
    if (engine::Entity* music = eng.find("bgsound")) eng.destroy(music);
    eng.loadScene("mainmenu");
}

void levelselection::browse(int d) {
    const int old = levelCount;
    // The sign leaves on every step, whether or not it was down; getNextLevel() brings it back if
    // the new level is locked.
    engine::tween::moveTo(levelLocked.get(), {.y = kLockAwayY, .time = d < 0 ? 1.0f : 0.7f, .easetype = "easeOutExpo"});
    // The position changes at once, ahead of the animation, so a following step must wait for
    // isAnimationPlaying to clear.
    levelCount = old + d;
    prevLevel = old;
    currentLevel = old + d;
    // Going forward from position 4, d is 1: the old level flies to x = -68 and the completion
    // carries "5,4", new position first. Going back, it flies to +68.
    if (old >= 0 && static_cast<size_t>(old) < levels.size())
        engine::tween::moveTo(levels[static_cast<size_t>(old)].get(),
                              {.x = d < 0 ? kOutX : -kOutX, .time = 0.7f, .easetype = "easeInBack", .oncomplete = "getNextLevel",
                               .oncompleteparams = std::to_string(currentLevel) + "," + std::to_string(prevLevel),
                               .oncompletetarget = &entity()});
    isAnimationPlaying = true;
}

void levelselection::getNextLevel(const std::string& s) {
    // "5,4" gives c = 5 and p = 4. With no comma, find() returns npos, substr() takes the whole
    // string and p equals c.
    const size_t comma = s.find(',');
    const int c = std::atoi(s.substr(0, comma).c_str());
    const int p = comma == std::string::npos ? c : std::atoi(s.substr(comma + 1).c_str());
    // Indices come from text, so they are checked against the list before use, as is an empty
    // entry.
    if (c < 0 || static_cast<size_t>(c) >= levels.size() || !levels[static_cast<size_t>(c)]) return;
    engine::Entity* incoming = levels[static_cast<size_t>(c)].get();
    const std::string L = incoming->name;
    // Texts are set while the incoming level is still tiny, so it grows with its own figures
    // already on it.
    displayLevelInfo(L);
    engine::tween::scaleTo(incoming, {.x = kShownScale, .y = kShownScale, .z = kShownScale, .time = 0.7f, .easetype = "easeOutExpo",
                                      .oncomplete = "AnimationFinished", .oncompletetarget = &entity()});
    if (p >= 0 && static_cast<size_t>(p) < levels.size())
        if (engine::Entity* left = levels[static_cast<size_t>(p)].get()) {
            // Puts the departed level back at the centre, shrunk almost to nothing. An incoming
            // level is only scaled, not moved, so without this it would later grow out at x = 68
            // or -68.
            left->transform().setLocalPosition({0, 0, 9});
            left->transform().setLocalScale({0.001f, 0.001f, 0.001f});
        }
    if (CommonFunctions::getGameDictionaryData(L + "_locked") == "yes") dropLock();
}

void levelselection::AnimationFinished() { isAnimationPlaying = false; }

void levelselection::dropLock() {
    // One sign serves all the levels, so lowering it is enough to mark whichever is in front.
    engine::tween::moveTo(levelLocked.get(), {.y = kLockDownY, .time = 1, .easetype = "easeOutElastic"});
}
