#include "app/autopilot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "app/tap_locator.h"
#include "engine/core/engine.h"
#include "engine/core/resets.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/input/steering.h"
#include "engine/sdk/ads.h"
#include "engine/store/store.h"
#include "engine/tween/tween.h"
#include "game/data/CommonFunctions.h"
#include "game/level/carscript.h"
#include "game/level/gameplayUI.h"
#include "game/screens/carselection.h"
#include "game/screens/levelselection.h"
#include "services/LocalAdOverlay.h"
#include "toolkit/input/ObserverCollider.h"

namespace app::autopilot {
namespace {

constexpr float kTrafficSpeed = 30;   // oncoming cars drive at this speed
constexpr float kLookAhead = 320;     // how far down the road the driver looks
constexpr float kClearance = 2.55f;   // centre-to-centre distance that passes the widest car
constexpr float kPickupReach = 1.4f;  // how close to a pickup's x counts as taking it
constexpr float kMaxTilt = 0.55f;     // stays under the cut-off at 60 %
constexpr float kMinTilt = 0.052f;    // just over the 5 % dead zone, below which the car drives straight

constexpr int kSteeringFinger = 98;  // the finger held on a half of the screen in touch steering

// Which half of the screen the steering finger holds: -1 left, 1 right, 0 none.
int gTouchSide = 0;

// Touch steering: a finger held on the half of the screen toward the lean, lifted to go straight.
// It is held at mid-height, clear of the HUD band at the top and the pedals in the bottom corners.
void touchSteer(int side) {
    if (side == gTouchSide) return;
    engine::InputState& in = engine::Input::state();
    auto at = [](int s) {
        return engine::Vec2{static_cast<float>(engine::Screen::width) * (s > 0 ? 0.8f : 0.2f),
                            static_cast<float>(engine::Screen::height) * 0.5f};
    };
    if (gTouchSide != 0) in.touchUp(kSteeringFinger, at(gTouchSide));
    if (side != 0) in.touchDown(kSteeringFinger, at(side));
    gTouchSide = side;
}

struct View {
    engine::Vec3 car;
    float speed = 0;
    float edge = 0;
    float turn = 0;  // degrees of yaw per unit of tilt
};

bool isPickup(const engine::Entity& e) {
    return e.tag == "collect_100" || e.tag == "collect_200" || e.tag == "collect_500" || e.tag == "timepower";
}

// How far sideways the car can move before it reaches something `ahead` units down the road,
// closing at `closing` units a second.
float reach(const View& v, float ahead, float closing) {
    const float maxYaw = kMaxTilt * v.turn * engine::kDeg2Rad;
    const float t = ahead / std::max(closing, 1.0f);
    return std::sin(maxYaw) * v.speed * t;
}

// What the driver sees down the road this frame; a fixed array, so looking costs no allocation.
struct Thing {
    float x, ahead;
    bool traffic;
    float value;  // points worth of a pickup
};
struct Sight {
    std::array<Thing, 64> things;
    size_t count = 0;
};

void look(const View& v, Sight& out) {
    out.count = 0;
    for (const auto& up : engine::world().entities()) {
        if (out.count == out.things.size()) break;
        const engine::Entity& e = *up;
        if (e.destroyPending() || !e.activeInHierarchy()) continue;
        const bool traffic = e.tag == "carontrack_left" || e.tag == "carontrack_right";
        if (!traffic && !isPickup(e)) continue;
        const engine::Vec3 p = e.transform().position();
        const float ahead = v.car.z - p.z;
        if (ahead < -2 || ahead > kLookAhead) continue;
        const float value = traffic ? 0 : e.tag == "timepower" ? 30 : e.tag == "collect_500" ? 12 : e.tag == "collect_200" ? 8 : 5;
        out.things[out.count++] = {p.x, ahead, traffic, value};
    }
}

float score(const View& v, const Sight& sight, float x) {
    float s = -0.15f * std::fabs(x - v.car.x);  // stay put unless there is a reason
    const float lateral = std::fabs(x - v.car.x);
    for (size_t i = 0; i < sight.count; ++i) {
        const Thing& t = sight.things[i];
        const float closing = v.speed + (t.traffic ? kTrafficSpeed : 0);
        const bool reachable = lateral <= reach(v, std::max(t.ahead, 0.0f), closing) + 0.5f;
        const float near = 1.0f - t.ahead / kLookAhead;
        const float gap = std::fabs(x - t.x);
        if (t.traffic) {
            if (gap < kClearance) s -= 100 * (0.5f + near);
            else if (gap < kClearance + 1) s -= 3 * (kClearance + 1 - gap) * near;  // keep a margin
        } else if (gap < kPickupReach && reachable) {
            s += t.value * (0.5f + near);
        }
        if (!reachable) s -= 2 * lateral;  // lanes it cannot get to in time are worth less
    }
    return s;
}

bool view(View& v) {
    engine::Entity* car = engine::find("playercar");
    if (!car || !car->activeInHierarchy()) return false;
    carscript* c = car->getComponent<carscript>();
    if (!c || c->isCountDown || carscript::isGameOver || carscript::isLevelCleared || gameplayUI::isGamePaused)
        return false;
    v.car = car->transform().position();
    v.speed = carscript::carInitialSpeed;
    v.edge = c->roadBoundary;
    v.turn = c->carTurnAngle;
    return v.turn > 0;
}

}  // namespace

float chooseTarget() {
    View v;
    if (!view(v)) return 0;
    Sight sight;
    look(v, sight);
    const float edge = std::max(0.0f, v.edge - 0.8f);
    float best = v.car.x, bestScore = score(v, sight, v.car.x);
    for (float x = -edge; x <= edge + 1e-3f; x += 0.2f) {
        const float s = score(v, sight, x);
        if (s > bestScore + 1e-3f) {
            best = x;
            bestScore = s;
        }
    }
    return best;
}

void drive() {
    View v;
    const bool byTouch = engine::Steering::get().mode == engine::SteeringMode::Touch;
    if (!view(v)) {
        if (gTouchSide != 0 && !engine::world().loadPending()) touchSteer(0);
        return;
    }
    const float target = chooseTarget();
    // Sideways speed toward the target, eased near it so the car settles instead of weaving.
    const float want = std::clamp((target - v.car.x) * 6, -v.speed, v.speed);
    // A yaw of θ moves the car sideways at -sin θ × speed.
    const float yawDeg = std::asin(std::clamp(-want / std::max(v.speed, 1.0f), -1.0f, 1.0f)) * engine::kRad2Deg;
    float tilt = yawDeg / v.turn;
    if (std::fabs(tilt) < kMinTilt) tilt = std::fabs(target - v.car.x) > 0.3f ? std::copysign(kMinTilt, tilt) : 0;
    tilt = std::clamp(tilt, -kMaxTilt, kMaxTilt);
    if (byTouch) {
        // A held half leans all the way: held while the lean wanted is more than a nudge.
        touchSteer(std::fabs(tilt) < 2 * kMinTilt ? 0 : tilt > 0 ? 1 : -1);
        return;
    }
    engine::Input::state().setAcceleration({tilt, -std::sqrt(1 - tilt * tilt), 0});
}

}  // namespace app::autopilot

// ---------------------------------------------------------------- the menus and panels

namespace app::autopilot {
namespace {

constexpr int kFinger = 97;         // a finger id of its own
constexpr double kLook = 0.6;       // seconds a player looks before the next tap
constexpr double kReadPanel = 1.5;  // seconds a panel has been in place before it is answered

struct Hand {
    bool down = false;
    engine::Vec2 at;
    double lastTap = -1e9;
    std::string scene;
    double sceneSince = 0;
    std::string panel;  // the panel waited on, and since when it has been in place
    double panelSince = 0;
};
Hand gHand;

double now() { return engine::Engine::get().runTime(); }  // never restarted by a level

void press(engine::Vec2 at) {
    engine::Input::state().touchDown(kFinger, at);
    gHand.down = true;
    gHand.at = at;
    gHand.lastTap = now();
}

// A tap on a touchable object when a finger at its centre would find it first. It aims between
// frames at objects that have stopped moving, so the aim holds for the frame the finger lands in.
bool tapObject(engine::Entity* e) {
    if (!e || !e->getComponent<ObserverCollider>()) return false;
    const TapAim aim = aimTap(*e);
    if (!aim.ok()) return false;
    press(aim.at);
    return true;
}

bool tapNamed(const char* name) { return tapObject(engine::find(name)); }

bool settled(engine::Entity* e) { return e && !engine::tween::isRunning(e); }

void mainMenu() {
    engine::Entity* play = engine::find("btnPlay");
    if (!play || !settled(play) || play->transform().localScale().x < 0.1f) return;  // the intro grows it
    tapObject(play);
}

void levelSelection() {
    engine::Entity* cam = engine::find("Main Camera");
    levelselection* s = cam ? cam->getComponent<levelselection>() : nullptr;
    if (!s || s->isAnimationPlaying || s->levels.empty()) return;
    const size_t shown = static_cast<size_t>(std::clamp(levelselection::levelCount, 0, static_cast<int>(s->levels.size()) - 1));
    engine::Entity* level = s->levels[shown].get();
    if (!level) return;
    if (CommonFunctions::getGameDictionaryData(level->name + "_locked") == "no")
        tapObject(level);
    else
        tapNamed("buttonprev");
}

void carSelection() {
    engine::Entity* cam = engine::find("Main Camera");
    carselection* s = cam ? cam->getComponent<carselection>() : nullptr;
    if (!s || s->cars.empty()) return;
    // A window is open: buy what it offers, or leave the message.
    if (s->isDisabled) {
        if (engine::Entity* w = engine::find("purchasewindow"); settled(w) && w->transform().position().y < 1) tapNamed("btnok");
        if (engine::Entity* w = engine::find("purchasemessage"); settled(w) && w->transform().position().y < 1) tapNamed("messageok");
        return;
    }
    if (s->isAnimationPlaying || static_cast<size_t>(s->currentCar) >= s->cars.size()) return;
    engine::Entity* car = s->cars[static_cast<size_t>(s->currentCar)].get();
    if (!car || !car->activeSelf() || !settled(car)) return;
    auto locked = [](int i) { return CommonFunctions::getGameDictionaryData(CommonFunctions::carKey(i) + "locked") == "yes"; };
    auto affordable = [](int i) {
        return engine::PlayerPrefs::getInt("TotalScore") >= CommonFunctions::intData(CommonFunctions::carKey(i) + "unlockvalue");
    };
    const int i = s->currentCar;
    auto betterCarInReach = [&](int from) {
        for (int k = from + 1; k < static_cast<int>(s->cars.size()); ++k)
            if (locked(k) && affordable(k)) return true;
        return false;
    };
    if (locked(i)) {
        if (affordable(i)) {
            if (settled(engine::find("unlock"))) tapNamed("unlock");
        } else {
            tapNamed("buttonprev");
        }
    } else if (betterCarInReach(i)) {
        tapNamed("buttonnext");  // a better car is within reach: go and buy it
    } else {
        tapObject(car);
    }
}

// A panel of the driving scene answered once it has been in view a moment.
bool panelInPlace(const char* name) {
    engine::Entity* p = engine::find(name);
    if (!p || !p->activeInHierarchy() || !settled(p) || std::fabs(p->transform().position().y - gameplayUI::kPanelInY) > 0.05f)
        return false;
    if (gHand.panel != name) {
        gHand.panel = name;
        gHand.panelSince = now();
    }
    return now() - gHand.panelSince >= kReadPanel;
}

void drivingPanels() {
    if (panelInPlace("gamecompleted")) tapNamed("GCMainMenu");
    else if (panelInPlace("levelcleared")) tapNamed("LCNextLevel");
    else if (panelInPlace("gameover")) tapNamed("GOPlayAgain");
}

}  // namespace

void reset() {
    gHand = Hand{};
    gTouchSide = 0;
}

void play(bool wholeGame) {
    drive();
    if (!wholeGame) return;
    engine::InputState& in = engine::Input::state();
    if (gHand.down) {  // a tap lifts on the next frame
        in.touchUp(kFinger, gHand.at);
        gHand.down = false;
        return;
    }
    engine::Engine& eng = engine::world();
    if (eng.sceneName() != gHand.scene) {
        gHand.scene = eng.sceneName();
        gHand.sceneSince = now();
        gHand.panel.clear();
    }
    if (eng.loadPending() || now() - gHand.lastTap < kLook || now() - gHand.sceneSince < kLook) return;
    // An ad over the game: close it once it has run, as a viewer would.
    if (engine::sdk::AdNetwork::agent().fullScreenShowing()) {
        const auto view = engine::sdk::localAdView();
        const LocalAdOverlay* overlay = engine::world().findObjectOfType<LocalAdOverlay>();
        if (view && overlay && view->canClose && view->elapsed + 1e-9 >= view->length)
            if (auto close = overlay->closeButton()) {
                const engine::Vec2 c = close->center();
                press({c.x, static_cast<float>(engine::Screen::height) - c.y});
            }
        return;
    }
    const std::string& scene = eng.sceneName();
    if (scene == "mainmenu") mainMenu();
    else if (scene == "levelselection") levelSelection();
    else if (scene == "carselection") carSelection();
    else if (engine::find("scripts") && engine::find("scripts")->getComponent<gameplayUI>()) drivingPanels();
}

}  // namespace app::autopilot

namespace {
const engine::resets::Registration registered{engine::resets::Stage::Drivers, [] { app::autopilot::reset(); }};
}
