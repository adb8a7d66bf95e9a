#include "content/scenes/driving_ui.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "content/art/sprites.h"
#include "content/scenes/settings_panel.h"
#include "content/shapes.h"
#include "engine/core/engine.h"
#include "engine/core/screen.h"
#include "engine/core/present_rate.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "game/level/carscript.h"
#include "game/level/gameplayUI.h"
#include "game/level/touchsteering.h"
#include "game/level/replays.h"
#include "toolkit/input/DragObserver.h"
#include "toolkit/input/ObserverCollider.h"

namespace content::scenes {
namespace {

using engine::Color;
using engine::Engine;
using engine::Entity;
using engine::Quat;
using engine::Vec3;
namespace shapes = content::shapes;

constexpr Color kDuskholm = Color::rgb(0x4a3a9e);       // deep blue-violet button face
constexpr Color kDuskholmLight = Color::rgb(0x8a7ae0);  // the pressed face
constexpr Color kBoard = Color::rgb(0x1d1b3c);           // panel boards
constexpr Color kBoardRim = Color::rgb(0x6c63b8);
constexpr Color kTitle = Color::rgb(0xffd54a);

// Depths in front of the UI camera (which sits at z = -10 looking +z): nearer wins touches.
// The blocker lies behind the open panel and behind the pause and speed-up buttons, which stay
// in reach for the whole run (after the finish line the pause button only clicks).
constexpr float kBlockerZ = 1;
constexpr float kPanelZ = -2;
constexpr float kSettingsZ = -5;  // over the pause panel

constexpr float kPanelW = 9.2f;
constexpr float kButtonW = 5.6f, kButtonH = 1.15f;
constexpr float kPauseSize = 1.1f;
constexpr float kSpeedUpSize = 2.3f;
constexpr float kSpeedUpDrop = 3.1f;  // the face hangs below the button's settling point

// World place of the view's centre.
Vec3 viewCentre() { return {0, kUiCameraY, 0}; }

Entity* uiEntity(const std::string& name, Entity* parent, Vec3 localPos) {
    Entity* e = Engine::get().create(name, parent);
    e->layer = kUiLayer;
    e->transform().setLocalPosition(localPos);
    return e;
}

engine::TextLabel* label(Entity* parent, const std::string& name, const std::string& text, Vec3 at, float size,
                         Color c = {1, 1, 1, 1}) {
    auto* t = uiEntity(name, parent, at)->addComponent<engine::TextLabel>();
    t->characterSize = size;
    t->anchor = engine::TextAnchor::MiddleCenter;
    t->outline = 0.08f;
    t->setColor(c);
    t->setText(text);
    return t;
}

// A button face in the normal look; the screen swaps its material while it is held.
Entity* button(Entity* panel, const std::string& name, const std::string& text, float y,
               std::vector<ObserverCollider*>& out) {
    Entity* e = uiEntity(name, panel, {0, y, -0.15f});
    shapes::MeshBuilder b(name);
    roundedRect(b, {}, kButtonW, kButtonH, 0.3f, Color{0.9f, 0.9f, 0.9f, 1});
    roundedRect(b, {0, kButtonH * 0.5f - 0.16f, -0.01f}, kButtonW - 0.5f, 0.14f, 0.07f, Color{1, 1, 1, 1});  // sheen
    e->addComponent<engine::MeshRenderer>(b.build(), Engine::get().resource<engine::Material>("mats/Duskholm"));
    label(e, "label", text, {0, 0, -0.1f}, 0.55f);
    out.push_back(touchable(e, {kButtonW, kButtonH, 0.2f}));
    return e;
}

Entity* panel(const std::string& name, const std::string& title, float titleSize, float height) {
    Entity* p = uiEntity(name, nullptr, {0, gameplayUI::kPanelAwayY, kPanelZ});
    shapes::MeshBuilder b(name);
    // The board before the rim behind it, so the rim is shaded only where it shows.
    roundedRect(b, {}, kPanelW, height, 0.5f, kBoard);
    roundedRect(b, {0, 0, 0.02f}, kPanelW + 0.24f, height + 0.24f, 0.62f, kBoardRim);
    roundedRect(b, {0, height * 0.5f - 1.25f, -0.01f}, kPanelW - 1.2f, 0.06f, 0.03f, kBoardRim);  // under the title
    p->addComponent<engine::MeshRenderer>(b.build(), flatMaterial("ui/board"));
    label(p, "title", title, {0, height * 0.5f - 0.68f, -0.1f}, titleSize, kTitle);
    return p;
}

// Two chequered flags beside the scores, flying towards the middle, and confetti over the title;
// the screen plays them when the panel comes in (the confetti once, then it hides).
void buildCelebration(Entity* panel, float top) {
    using content::art::Sprite;
    constexpr float kFlagScale = 0.17f, kConfettiScale = 0.55f;
    for (auto [name, x, clip] : {std::tuple{"flagleft", -3.45f, 0}, std::tuple{"flagright", 3.45f, 1}}) {
        if (Entity* f = content::art::buildSprite(Sprite::Flag, name, panel, clip, kUiLayer)) {
            f->transform().setLocalPosition({x, top - 2.2f, -0.2f});
            f->transform().setLocalScale({kFlagScale, kFlagScale, kFlagScale});
        }
    }
    if (Entity* c = content::art::buildSprite(Sprite::Confetti, "confetti", panel, 0, kUiLayer)) {
        c->transform().setLocalPosition({0, top - 1.2f, -0.25f});
        c->transform().setLocalScale({kConfettiScale, kConfettiScale, kConfettiScale});
        c->setActive(false);  // shown when it plays
    }
}

void buildPanels(std::vector<ObserverCollider*>& colliders) {
    constexpr float kRow = 1.4f;  // button pitch
    float h = 6.6f, top = h * 0.5f;
    Entity* pause = panel("pausemenu", "PAUSED", 0.95f, h);
    button(pause, "PResume", "Resume", top - 2.2f, colliders);
    button(pause, "PRestart", "Restart", top - 2.2f - kRow, colliders);
    button(pause, "PMainMenu", "Main Menu", top - 2.2f - 2 * kRow, colliders);
    // The settings, from a small gear in the board's top corner.
    Entity* gear = settingsGear(pause, gameplayUI::kSettingsButton, {kPanelW * 0.5f - 0.85f, top - 0.68f, -0.15f}, 1.1f, kUiLayer);
    colliders.push_back(gear->getComponent<ObserverCollider>());

    Entity* over = panel("gameover", "TIME UP!", 0.95f, h);
    label(over, "message", "The clock ran out before the finish line.", {0, top - 1.9f, -0.1f}, 0.36f);
    button(over, "GOPlayAgain", "Play Again", top - 3.6f, colliders);
    button(over, "GOMainMenu", "Main Menu", top - 3.6f - kRow, colliders);

    // The cleared panel has a fourth button, for the level's best run, and a line for what
    // stops it playing; its rows are a little closer to keep it inside the smallest screens.
    constexpr float kClearedRow = 1.3f;
    h = 9.3f, top = h * 0.5f;
    Entity* cleared = panel("levelcleared", "LEVEL CLEARED", 0.85f, h);
    label(cleared, "levelscore", "Level Score: 0", {0, top - 1.85f, -0.1f}, 0.45f);
    label(cleared, "totalscore", "Total Score: 0", {0, top - 2.55f, -0.1f}, 0.45f);
    buildCelebration(cleared, top);
    button(cleared, "LCNextLevel", "Next Level", top - 3.7f, colliders);
    button(cleared, "LCPlayAgain", "Play Again", top - 3.7f - kClearedRow, colliders);
    button(cleared, "LCMainMenu", "Main Menu", top - 3.7f - 2 * kClearedRow, colliders);
    button(cleared, "LCWatchBest", "Watch Best Run", top - 3.7f - 3 * kClearedRow, colliders);
    label(cleared, "replaymessage", "", {0, top - 3.7f - 3 * kClearedRow - 0.95f, -0.1f}, 0.34f, kTitle);

    h = 6.2f, top = h * 0.5f;
    Entity* done = panel("gamecompleted", "GAME COMPLETED", 0.85f, h);
    label(done, "message", "You have cleared every level!", {0, top - 1.9f, -0.1f}, 0.45f);
    label(done, "message2", "Well driven.", {0, top - 2.6f, -0.1f}, 0.45f);
    button(done, "GCMainMenu", "Main Menu", top - 4.2f, colliders);
}

// A dimming veil over the scene behind the open panel; its collider swallows touches. The veil
// is mixed into the driving camera's own drawing (see engine::Veil) rather than blended over
// every pixel of the screen.
ObserverCollider* buildBlocker(const engine::Camera* uiCamera) {
    const float w = 2 * uiHalfWidth() + 2, h = 2 * kUiCameraSize + 2;
    Entity* e = uiEntity("disabled", nullptr, viewCentre() + Vec3{0, 0, kBlockerZ});
    auto* veil = e->addComponent<engine::Veil>();
    veil->color = Color{0.02f, 0.02f, 0.08f, 0.5f};
    veil->overDepth = uiCamera ? uiCamera->depth : 1;
    // Behind an open panel the level has stopped: only the coins still turn, so the world's
    // picture is kept and just they are drawn again.
    e->addComponent<engine::StillView>()->overDepth = veil->overDepth;
    e->addComponent<engine::PresentRate>();  // and shown at the still screens' rate
    return touchable(e, {w, h, 0.2f});
}

// Two pedals in the lower corners; each tap is one extra step of the car's speed ramp.
void buildSpeedUps(std::vector<ObserverCollider*>& colliders) {
    const float x = uiHalfWidth() - kUiMargin - 1.0f - kSpeedUpSize * 0.5f;
    for (const auto& [name, sx] : {std::pair{"speedupleft", -1.0f}, std::pair{"speedupright", 1.0f}}) {
        Entity* e = uiEntity(name, nullptr, {sx * x, gameplayUI::kSpeedUpY, 0});
        const Vec3 face{0, -kSpeedUpDrop, 0};
        shapes::MeshBuilder b(name);
        roundedRect(b, face, kSpeedUpSize, kSpeedUpSize, 0.7f, Color{1, 1, 1, 1});
        e->addComponent<engine::MeshRenderer>(b.build(), Engine::get().resource<engine::Material>("mats/Duskholm"));
        // Two chevrons pointing up: faster.
        Entity* arrow = uiEntity("arrow", e, face + Vec3{0, 0, -0.1f});
        shapes::MeshBuilder a("chevrons");
        for (float dy : {-0.45f, 0.15f}) {
            a.triangle({-0.6f, dy, 0}, {0, dy + 0.55f, 0}, {0.6f, dy, 0}, Color{1, 1, 1, 1});
        }
        arrow->addComponent<engine::MeshRenderer>(a.build(), flatMaterial("ui/arrow"));
        colliders.push_back(touchable(e, {kSpeedUpSize, kSpeedUpSize, 0.2f}, face));
    }
}

constexpr float kReplayButtonW = 2.2f, kReplayButtonH = 1.0f;

// Where a replay control at (x, y) from the view's centre is on the screen, in pixels from the
// bottom-left corner.
replays::Rect onScreen(float x, float y) {
    const float ppu = static_cast<float>(engine::Screen::height) / (2 * kUiCameraSize);
    const float cx = static_cast<float>(engine::Screen::width) * 0.5f + x * ppu;
    const float cy = static_cast<float>(engine::Screen::height) * 0.5f + y * ppu;
    const float hw = kReplayButtonW * 0.5f * ppu, hh = kReplayButtonH * 0.5f * ppu;
    return {cx - hw, cy - hh, cx + hw, cy + hh};
}

// The bar while the run plays: "REPLAY" stands where the pause panel's title does, so it gives way
// while the panel shows. At the end of the run the end panel's own ways on (next level, play again,
// the menus) are a player's run's, not a watcher's: the panel shows Exit in their place, and 2x,
// which has nothing left to hurry, goes.
class ReplayBar : public engine::Component {
public:
    Entity* title = nullptr;
    Entity* fast = nullptr;
    Entity* exit = nullptr;
    void lateUpdate() override {
        const bool ended = carscript::isGameOver || carscript::isLevelCleared;
        const bool titled = !gameplayUI::isGamePaused && !ended;
        if (title && title->activeSelf() != titled) title->setActive(titled);
        if (!ended || !exit) return;
        if (fast && fast->activeSelf()) {
            fast->setActive(false);
            replays::setSpeed(1);
        }
        // On the panel's first row, following it as it slides in.
        Entity* row = engine::find(carscript::isLevelCleared ? "levelcleared/LCNextLevel" : "gameover/GOPlayAgain");
        if (!row) return;
        const Vec3 at = row->transform().position() - viewCentre();
        exit->transform().setLocalPosition({at.x, at.y, -3});
        const replays::Rect nowhere{1, 1, 0, 0};  // holds no point
        replays::setControls(nowhere, onScreen(at.x, at.y));
    }
};

// Shown, but out of the game: what only a player's run uses neither draws nor takes a touch. The
// objects themselves stay as they are, so the run's state is what it was when it was recorded.
void quiet(Entity* e) {
    std::vector<engine::Component*> parts;
    e->getComponentsInChildren(parts);
    for (engine::Component* c : parts)
        if (dynamic_cast<engine::MeshRenderer*>(c) || dynamic_cast<engine::TextLabel*>(c) || dynamic_cast<ObserverCollider*>(c))
            c->setEnabled(false);
}

// While a replay plays: "REPLAY" at the top, and the 2x and exit buttons at the bottom between
// the pedals. They only show the run: the state hash leaves them out, and the player's taps on
// them are taken by the replay's player, never by the game, which sees the recorded input.
void buildReplayBar() {
    Entity* bar = uiEntity("replaybar", nullptr, viewCentre());
    bar->inSimulation = false;
    auto* shown = bar->addComponent<ReplayBar>();
    // Under the points at the top centre.
    shown->title = &label(bar, "title", "REPLAY", {0, kUiCameraSize - kUiMargin - 1.75f, -3}, 0.7f, Color{1, 0.25f, 0.2f, 1})->entity();
    constexpr float kGap = 0.4f;
    const float y = -kUiCameraSize + kUiMargin + kReplayButtonH * 0.5f;
    auto control = [&](const char* name, const char* text, float x) {
        Entity* e = uiEntity(name, bar, {x, y, -3});
        shapes::MeshBuilder b(name);
        roundedRect(b, {}, kReplayButtonW, kReplayButtonH, 0.3f, kDuskholm);
        e->addComponent<engine::MeshRenderer>(b.build(), flatMaterial(std::string("ui/") + name));
        label(e, "label", text, {0, 0, -0.1f}, 0.5f);
        return e;
    };
    const float x = (kReplayButtonW + kGap) * 0.5f;
    shown->fast = control("replay2x", "2x", -x);
    shown->exit = control("replayexit", "Exit", x);
    replays::setControls(onScreen(-x, y), onScreen(x, y));
    for (const char* path : {"levelcleared/LCNextLevel", "levelcleared/LCPlayAgain", "levelcleared/LCMainMenu",
                             "levelcleared/LCWatchBest", "gameover/GOPlayAgain", "gameover/GOMainMenu"})
        if (Entity* e = engine::find(path)) quiet(e);
}

}  // namespace

// A flat rounded rectangle facing the camera (-z) at depth c.z: a rectangle for the middle, four
// for the sides and a small fan in each corner. A software rasteriser pays for every triangle in
// every tile it crosses, so the large middle is two triangles rather than slivers from the centre.
void roundedRect(shapes::MeshBuilder& b, Vec3 c, float w, float h, float r, Color col) {
    constexpr int kCornerSteps = 6;
    const float hx = w * 0.5f - r, hy = h * 0.5f - r;
    // Clockwise in x-y (x right, y up) is counter-clockwise as the camera sees it: every face
    // points at the camera.
    auto rect = [&](float x0, float y0, float x1, float y1) {
        if (x1 <= x0 || y1 <= y0) return;
        const Vec3 a = c + Vec3{x0, y0, 0}, bl = c + Vec3{x0, y1, 0}, cc = c + Vec3{x1, y1, 0}, d = c + Vec3{x1, y0, 0};
        b.triangle(a, bl, cc, col);
        b.triangle(a, cc, d, col);
    };
    rect(-hx, -hy, hx, hy);
    rect(-hx, hy, hx, hy + r);
    rect(-hx, -hy - r, hx, -hy);
    rect(-hx - r, -hy, -hx, hy);
    rect(hx, -hy, hx + r, hy);
    const Vec3 corners[4] = {{hx, hy, 0}, {-hx, hy, 0}, {-hx, -hy, 0}, {hx, -hy, 0}};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < kCornerSteps; ++i) {
            const float a0 = (static_cast<float>(k) + static_cast<float>(i) / kCornerSteps) * 1.5707964f;
            const float a1 = (static_cast<float>(k) + static_cast<float>(i + 1) / kCornerSteps) * 1.5707964f;
            const Vec3 o = c + corners[k];
            b.triangle(o, o + Vec3{r * std::cos(a1), r * std::sin(a1), 0}, o + Vec3{r * std::cos(a0), r * std::sin(a0), 0}, col);
        }
}

float uiHalfWidth() {
    const float aspect = static_cast<float>(engine::Screen::width) / static_cast<float>(std::max(1, engine::Screen::height));
    return kUiCameraSize * aspect;
}

Vec3 hudPlace(float x, float y) {
    // The display group's origin is the top-right corner, inside the margin, at world scale.
    return {x - (uiHalfWidth() - kUiMargin), y - (kUiCameraSize - kUiMargin), 0};
}

void registerButtonMaterials() {
    Engine& eng = Engine::get();
    if (!eng.resource<engine::Material>("mats/Duskholm"))
        eng.addResource<engine::Material>("mats/Duskholm", flatMaterial("mats/Duskholm", kDuskholm));
    if (!eng.resource<engine::Material>("mats/DuskholmLight"))
        eng.addResource<engine::Material>("mats/DuskholmLight", flatMaterial("mats/DuskholmLight", kDuskholmLight));
}

DrivingUi buildDrivingUi(Entity* uiCamera) {
    registerButtonMaterials();
    Engine& eng = Engine::get();
    DrivingUi ui;
    std::vector<ObserverCollider*> colliders;

    if (uiCamera) {
        auto* observer = uiCamera->addComponent<DragObserver>();
        observer->Cam = uiCamera->getComponent<engine::Camera>();
        observer->LayerMask = 1u << kUiLayer;
    }

    // The root maps the screen controller's group places onto the top corners of this screen:
    // the pause group's x to the left edge and the display group's x to the right edge, with the
    // display group's y at the top. Both groups undo the root's scale, so what they hold is laid
    // out in world units whatever the screen.
    const gameplayUI::Layout l = gameplayUI::layoutFor(engine::Screen::width);
    const float halfW = uiHalfWidth();
    const float s = (2 * halfW - 2 * kUiMargin) / (l.disp.x - l.pause.x);
    const float top = kUiCameraY + kUiCameraSize - kUiMargin;
    ui.root = uiEntity("gameplayUI", nullptr, {-halfW + kUiMargin - s * l.pause.x, top - s * l.disp.y, 0});
    ui.root->transform().setLocalScale({s, s, s});

    ui.disp = uiEntity("disp", ui.root, l.disp);
    ui.disp->transform().setLocalScale({1 / s, 1 / s, 1 / s});

    Entity* pauseGroup = uiEntity("PauseButton1", ui.root, l.pause);
    pauseGroup->transform().setLocalScale({1 / s, 1 / s, 1 / s});
    // The group sits lower than the display group in the root; its button hangs up to the top.
    const float lift = s * (l.disp.y - l.pause.y);
    Entity* pause = uiEntity("PauseButton", pauseGroup, {kPauseSize * 0.5f, lift - kPauseSize * 0.5f, 0});
    shapes::MeshBuilder pb("PauseButton");
    roundedRect(pb, {}, kPauseSize, kPauseSize, 0.25f, kDuskholm);
    for (float bx : {-0.17f, 0.17f}) roundedRect(pb, {bx, 0, -0.01f}, 0.17f, 0.55f, 0.04f, Color{1, 1, 1, 1});
    pause->addComponent<engine::MeshRenderer>(pb.build(), flatMaterial("ui/pause"));
    colliders.push_back(touchable(pause, {kPauseSize, kPauseSize, 0.2f}));
    pauseGroup->setActive(false);  // shown when the run starts

    buildSpeedUps(colliders);
    colliders.push_back(buildBlocker(uiCamera ? uiCamera->getComponent<engine::Camera>() : nullptr));
    buildPanels(colliders);
    if (replays::watching()) buildReplayBar();

    ui.scripts = eng.create("scripts");
    auto* screen = ui.scripts->addComponent<gameplayUI>();
    for (ObserverCollider* c : colliders) screen->allColliders.emplace_back(c);
    // Said once, when a phone without a motion sensor is switched to touch steering: across the
    // middle of the view, narrow enough for the narrowest screen.
    auto* steer = ui.scripts->addComponent<touchsteering>();
    const float noticeSize = std::min(0.55f, 2 * uiHalfWidth() * 0.9f / 30.0f);
    buildSettingsPanel(viewCentre(), kSettingsZ, kUiLayer, uiHalfWidth());
    steer->notice = label(nullptr, "steeringnotice", "", viewCentre() + Vec3{0, 1.6f, 0}, noticeSize, kTitle);
    return ui;
}

ObserverCollider* touchable(Entity* e, Vec3 size, Vec3 offset) {
    auto* oc = e->addComponent<ObserverCollider>();
    oc->ColliderSize = size;
    oc->ColliderPos = offset;
    return oc;
}

}  // namespace content::scenes
