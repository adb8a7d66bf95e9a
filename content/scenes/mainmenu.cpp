// The "mainmenu" scene as a scene editor would lay it out. Everything the intro moves starts
// where the intro picks it up: the figure off to the left, the tyre and its glow above the
// screen, the title off to the right, the buttons at zero scale. Corner buttons are drawn for a
// 4:3 screen and carry AutomaticPositioning, which keeps them in their corners on wider ones.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "content/art/art.h"
#include "content/scenes/driving_ui.h"
#include "content/scenes/menu_common.h"
#include "content/scenes/settings_panel.h"
#include "engine/sdk/online_services.h"
#include "content/shapes.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/present_rate.h"
#include "engine/core/screen.h"
#include "engine/platform/application.h"
#include "engine/render/renderer.h"
#include "engine/sdk/ads.h"
#include "game/screens/AutomaticPositioning.h"
#include "game/screens/ZoomInZoomOut.h"
#include "game/screens/mainmenu.h"
#include "game/screens/selection.h"
#include "game/screens/storage_note.h"
#include "toolkit/input/ObserverCollider.h"

namespace content::scenes {
namespace {

using engine::Color;
using engine::Engine;
using engine::Entity;
using engine::Quat;
using engine::Vec3;

// Depths in front of the camera: nearer wins touches.
constexpr float kSettingsZ = 1, kCreditsZ = 2, kButtonsZ = 4, kLoadingZ = 3, kTitleZ = 6, kGirlZ = 7, kTyreZ = 8, kGlowZ = 9, kBgZ = 20;

// Where the intro finds things, and the sizes the intro's scales give them.
constexpr float kGirlStartX = -22, kGirlY = -1.05f, kGirlScale = 1.5f;
// The figure stands 9.9 world units right of her anchor: the layout rows put the anchor far left,
// and so she stands clear of the left edge and its buttons on a 4:3 screen (the 1024 row).
constexpr Vec3 kFigureOffset{9.9f / kGirlScale, 0, 0};
constexpr float kTyreX = -2.8f, kTyreStartY = 9, kTyreScale = 2.7f, kGlowScale = 3.0f;
constexpr float kTitleStartX = 21.37f, kTitleY = 2.75f;
constexpr float kIconSize = 1.05f, kIconScale = 0.3f;                     // round buttons, final size
constexpr float kPlayW = 3.6f, kPlayH = 1.35f, kPlayScale = 0.45f;        // Play, final size
constexpr float kPillW = 2.3f, kPillH = 1.0f;                             // more games, final size
constexpr Vec3 kPillScale{0.6f, 0.3f, 0.24f};
// The top edge of the banner strip along the bottom of the screen, in the menu camera's units.
float bannerTop() {
    const float h = static_cast<float>(std::max(1, engine::Screen::height));
    return -kMenuCameraSize + 2 * kMenuCameraSize * engine::sdk::bannerHeight(engine::Screen::height) / h;
}
// The bottom row stands clear of the banner strip, with the captions (which hang down to about
// 1.0 under a button's centre) above it. On a short screen the row moves up; it never goes
// lower than on a tall one.
float bottomRow() { return std::max(-2.85f, bannerTop() + 1.1f); }
constexpr float kSettingsLift = 0.45f;  // the settings board stands clear of the banner

constexpr Color kYellow = Color::rgb(0xffd54a);
constexpr Color kBoard = Color::rgb(0x1d1b3c), kBoardRim = Color::rgb(0x6c63b8);

void cornered(Entity* e) { e->addComponent<AutomaticPositioning>(); }

// A round icon button: its own renderer is the face with the icon; a label hangs under it.
// Built at the final size divided by `scale`, the scale the intro grows it to.
Entity* iconButton(Entity* group, const std::string& name, art::MenuIcon icon, const std::string& text, Vec3 at,
                   float startScale, std::vector<ObserverCollider*>& out) {
    Entity* e = Engine::get().create(name, group);
    e->transform().setLocalPosition(at);
    e->transform().setLocalScale(Vec3{1, 1, 1} * startScale);
    const float side = kIconSize / kIconScale;
    e->addComponent<engine::MeshRenderer>(art::texturedQuad(side, side, name),
                                          art::texturedMaterial("menu/" + name, art::menuIconTexture(icon)));
    menuLabel(e, "label", text, {0, -0.8f / kIconScale, -0.1f / kIconScale}, 0.26f / kIconScale);
    out.push_back(touchable(e, {side, side, 0.2f}));
    return e;
}

Entity* playButton(Entity* group, std::vector<ObserverCollider*>& out) {
    constexpr float s = kPlayScale;
    Entity* e = Engine::get().create("btnPlay", group);
    e->transform().setLocalPosition({3.1f, 0.15f, 0});
    e->transform().setLocalScale({0, 0, 0});
    shapes::MeshBuilder face("btnPlay");
    roundedRect(face, {}, kPlayW / s, kPlayH / s, 0.5f / s, Color{1, 1, 1, 1});
    e->addComponent<engine::MeshRenderer>(face.build(), Engine::get().resource<engine::Material>("mats/mainmenubtns"));
    // The rim behind the face and a sheen over it keep their look when the face is pressed.
    shapes::MeshBuilder rim("rim");
    roundedRect(rim, {0, -0.05f / s, 0.02f / s}, (kPlayW + 0.16f) / s, (kPlayH + 0.16f) / s, 0.58f / s, Color::rgb(0x8a7ae0));
    Entity* r = Engine::get().create("rim", e);
    r->addComponent<engine::MeshRenderer>(rim.build(), flatMaterial("menu/playrim"));
    shapes::MeshBuilder icon("playicon");
    const float cx = -1.18f / s, h = 0.34f / s;
    icon.triangle({cx - h * 0.8f, -h, 0}, {cx - h * 0.8f, h, 0}, {cx + h * 0.9f, 0, 0}, kYellow);
    roundedRect(icon, {0, kPlayH * 0.32f / s, 0}, (kPlayW - 0.5f) / s, 0.1f / s, 0.05f / s, Color{1, 1, 1, 0.18f});
    Entity* ic = Engine::get().create("icon", e);
    ic->transform().setLocalPosition({0, 0, -0.05f / s});
    auto sheen = flatMaterial("menu/playicon");
    sheen->blend = engine::BlendMode::Alpha;
    ic->addComponent<engine::MeshRenderer>(icon.build(), sheen);
    menuLabel(e, "label", "PLAY", {0.42f / s, 0, -0.1f / s}, 0.74f / s);
    out.push_back(touchable(e, {kPlayW / s, kPlayH / s, 0.2f}));
    return e;
}

Entity* moreGamesButton(Entity* group, std::vector<ObserverCollider*>& out) {
    const Vec3 s = kPillScale;
    Entity* e = Engine::get().create("btnMoreGames", group);
    e->transform().setLocalPosition({2.75f, bottomRow(), 0});
    e->transform().setLocalScale({0, 0, 0});
    e->addComponent<engine::MeshRenderer>(art::texturedQuad(kPillW / s.x, kPillH / s.y, "btnMoreGames"),
                                          art::texturedMaterial("menu/btnMoreGames", art::menuPillTexture()));
    // The label undoes the button's uneven scale, so its letters keep their shape.
    Entity* undo = Engine::get().create("text", e);
    undo->transform().setLocalPosition({0.28f / s.x, 0, -0.1f / s.z});
    undo->transform().setLocalScale({1 / s.x, 1 / s.y, 1 / s.z});
    menuLabel(undo, "label", "MORE\nGAMES", {}, 0.27f);
    out.push_back(touchable(e, {kPillW / s.x, kPillH / s.y, 0.2f}));
    cornered(e);
    return e;
}

Entity* buildTitle() {
    // "HEADLONG", tilted up to the right over a slanted orange banner: its right end sits a
    // little right of the title's anchor, which the intro brings to x = 5.37.
    Entity* title = Engine::get().create("gameTitle");
    title->transform().setPosition({kTitleStartX, kTitleY, kTitleZ});
    Entity* slant = Engine::get().create("slant", title);
    slant->transform().setLocalPosition({-2.75f, 0, 0});
    slant->transform().setLocalRotation(Quat::euler(0, 0, 5));
    shapes::MeshBuilder banner("titlebanner");
    const float w = 3.25f, h = 0.58f, lean = 0.42f;
    banner.triangle({-w - lean, -h, 0.3f}, {-w + lean, h, 0.3f}, {w + lean, h, 0.3f}, Color::rgb(0xff6a1a));
    banner.triangle({-w - lean, -h, 0.3f}, {w + lean, h, 0.3f}, {w - lean, -h, 0.3f}, Color::rgb(0xff6a1a));
    banner.triangle({-w - lean + 0.1f, -h - 0.22f, 0.35f}, {-w - lean + 0.2f, -h - 0.08f, 0.35f}, {w - lean + 0.4f, -h - 0.08f, 0.35f},
                    Color::rgb(0xffd54a));
    banner.triangle({-w - lean + 0.1f, -h - 0.22f, 0.35f}, {w - lean + 0.4f, -h - 0.08f, 0.35f}, {w - lean + 0.3f, -h - 0.22f, 0.35f},
                    Color::rgb(0xffd54a));
    Entity* b = Engine::get().create("banner", slant);
    auto mat = flatMaterial("menu/titlebanner");
    mat->doubleSided = true;
    b->addComponent<engine::MeshRenderer>(banner.build(), mat);
    Entity* word = menuLabel(slant, "word", "HEADLONG", {0, 0.04f, 0}, 1.12f);
    word->getComponent<engine::TextLabel>()->outline = 0.14f;
    return title;
}

// The credits board stands in the middle of the screen unless the banner would cover its foot:
// then it rises just clear of the banner, and on a screen too short for it, it shrinks to fit.
void placeCredits(Entity* panel, float boardHeight) {
    constexpr float kGap = 0.12f;  // from the banner and the top edge
    const float foot = bannerTop() + kGap;  // the lowest the board may reach
    const float s = std::min(1.0f, (kMenuCameraSize - kGap - foot) / boardHeight);
    panel->transform().setPosition({0, std::max(0.0f, foot + s * boardHeight * 0.5f), kCreditsZ});
    panel->transform().setLocalScale({s, s, 1});
}

Entity* buildCredits(std::vector<ObserverCollider*>& out) {
    constexpr float w = 10.4f, h = 7.6f, rim = 0.24f;
    Entity* panel = Engine::get().create("credits");
    placeCredits(panel, h + rim);
    shapes::MeshBuilder b("credits");
    roundedRect(b, {0, 0, 0.02f}, w + rim, h + rim, 0.62f, kBoardRim);
    roundedRect(b, {}, w, h, 0.5f, kBoard);
    roundedRect(b, {0, h * 0.5f - 1.25f, -0.01f}, w - 1.2f, 0.06f, 0.03f, kBoardRim);
    panel->addComponent<engine::MeshRenderer>(b.build(), flatMaterial("menu/board"));
    menuLabel(panel, "title", "CREDITS", {0, h * 0.5f - 0.68f, -0.1f}, 0.85f, kYellow);
    const char* lines[] = {"HEADLONG", "A game by the Headlong team", "Design, code, art and music:",
                           "the Headlong team", "Made on an engine of our own"};
    float y = h * 0.5f - 1.95f;
    for (int i = 0; i < 5; ++i, y -= 0.78f)
        menuLabel(panel, "line" + std::to_string(i), lines[i], {0, y, -0.1f}, i == 0 ? 0.6f : 0.42f,
                  i == 0 ? Color::rgb(0xffffff) : Color::rgb(0xd8d0ff));
    // Where the platform can lose the progress (a browser), whether it promised to keep it.
    if (engine::Application::storageKept != engine::StorageKept::NotApplicable)
        menuLabel(panel, "storage", "", {0, -h * 0.5f + 1.45f, -0.1f}, 0.3f, Color::rgb(0xd8d0ff))->addComponent<StorageNote>();
    menuLabel(panel, "back", "Tap the board to go back", {0, -h * 0.5f + 0.6f, -0.1f}, 0.34f, kYellow);
    out.push_back(touchable(panel, {w, h, 0.2f}));
    panel->setActive(false);
    return panel;
}

void buildSounds() {
    Engine& eng = Engine::get();
    Entity* sounds = eng.create("sounds");
    // The click is short and soft; the intro's swish and engine sit under the music.
    for (auto [name, volume] : {std::pair{"buttonclick", 0.45f}, std::pair{"vroom", 0.8f}, std::pair{"slick", 0.7f}}) {
        auto* src = eng.create(name, sounds)->addComponent<engine::AudioSource>();
        src->clip = art::sound(name);
        src->volume = volume;
    }
    // The music may have come along from a scene that kept it; then it plays on.
    if (!eng.find("bgsound")) {
        auto* music = eng.create("bgsound")->addComponent<engine::AudioSource>();
        music->clip = art::sound("menumusic");
        music->loop = true;
        music->music = true;
        music->volume = 0.7f;
    }
}

}  // namespace

void buildMainMenu() {
    Engine& eng = Engine::get();
    registerMenuMaterials();
    buildMenuCamera()->addComponent<engine::PresentRate>();  // a still screen: shown at 30
    buildMenuBackdrop(kBgZ, {1, 1, 1});  // the menu fits it to the screen

    Entity* glow = art::buildTyreGlow();
    glow->transform().setPosition({kTyreX, kTyreStartY, kGlowZ});
    glow->transform().setLocalScale(Vec3{1, 1, 1} * kGlowScale);
    glow->addComponent<ZoomInZoomOut>();  // its rays turn behind the tyre

    Entity* tyre = art::buildTyre();
    tyre->transform().setPosition({kTyreX, kTyreStartY, kTyreZ});
    tyre->transform().setLocalScale(Vec3{1, 1, 1} * kTyreScale);

    Entity* girl = art::buildGirl(nullptr, kFigureOffset);
    girl->transform().setPosition({kGirlStartX, kGirlY, kGirlZ});
    girl->transform().setLocalScale(Vec3{1, 1, 1} * kGirlScale);

    buildTitle();

    std::vector<ObserverCollider*> colliders;
    Entity* buttons = eng.create("menubuttons");
    buttons->transform().setPosition({0, 0, kButtonsZ});
    playButton(buttons, colliders);
    moreGamesButton(buttons, colliders);
    cornered(iconButton(buttons, "btnsound", art::MenuIcon::Sound, "Sound", {-5.9f, 4.15f, 0}, 0, colliders));
    cornered(iconButton(buttons, "btnsettings", art::MenuIcon::Gear, "Settings", {5.9f, 4.15f, 0}, 0, colliders));
    cornered(iconButton(buttons, "btnHighScore", art::MenuIcon::Trophy, "Scores", {-5.9f, bottomRow(), 0}, 0, colliders));
    cornered(iconButton(buttons, "btnInfo", art::MenuIcon::Info, "Credits", {-4.55f, bottomRow(), 0}, 0, colliders));
    cornered(iconButton(buttons, "btnRate", art::MenuIcon::Star, "Rate", {5.9f, bottomRow(), 0}, 0, colliders));
    // The intro does not grow the privacy button: it is there from the start, like a footer link.
    cornered(iconButton(buttons, "btnpravicy", art::MenuIcon::Shield, "Privacy", {4.55f, bottomRow(), 0}, kIconScale,
                        colliders));
    buildCredits(colliders);
    const float halfWidth = kMenuCameraSize * static_cast<float>(engine::Screen::width) /
                            static_cast<float>(std::max(1, engine::Screen::height));
    // The name on the world's boards is set here, with the online services installed.
    buildSettingsPanel({0, kSettingsLift, 0}, kSettingsZ, 0, halfWidth, engine::sdk::onlineStatus().installed);

    Entity* loadingIndicator = eng.create("loadingindicator");
    loadingIndicator->transform().setPosition({0, bottomRow(), kLoadingZ});
    menuLabel(loadingIndicator, "text", "Loading...", {}, 0.6f, kYellow);
    loadingIndicator->setActive(false);

    buildSounds();

    auto* menu = eng.create("mainmenu")->addComponent<mainmenu>();
    for (ObserverCollider* c : colliders) menu->allColliders.emplace_back(c);
    menu->goLoading = loadingIndicator;
}

void buildSelection() {
    buildMenuCamera()->addComponent<engine::PresentRate>();
    buildMenuBackdrop(kBgZ, mainmenu::layoutFor(engine::Screen::width).bgScale);
    Engine::get().create("selection")->addComponent<selection>();
}

}  // namespace content::scenes
