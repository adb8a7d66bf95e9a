/*
 * Assembles the pieces of the selection screens: backdrop, sound, texts, navigation, padlock and
 * button faces. The builders create entities through Engine::get() and draw flat shapes into a
 * MeshBuilder, stacking layers by z, where a smaller z is nearer the camera. Builders of touchable
 * pieces also append to the collider list the caller passes in, so one list can gather several
 * calls. Widths are read from the screen while building, so a later change of screen size moves
 * nothing. Two small components, Turntable and HiddenUntouchable, do their work in update
 * afterwards.
 */
#include "content/scenes/selection_common.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "content/art/art.h"
#include "content/scenes/driving_ui.h"
#include "content/scenes/menu_common.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/render/renderer.h"
#include "game/screens/SelectionLayout.h"
#include "toolkit/input/ObserverCollider.h"

namespace content::scenes::selection {
namespace {

using engine::Color;
using engine::Engine;
using engine::Entity;
using engine::Quat;
using engine::Vec3;

constexpr Color kDuskholm = Color::rgb(0x4a3a9e);
constexpr Color kRim = Color::rgb(0x8f85e6);
constexpr Color kBoard = Color::rgb(0x1d1b3c);
constexpr Color kBoardRim = Color::rgb(0x6c63b8);
constexpr Color kYellow = Color::rgb(0xffd54a);
constexpr float kMargin = 0.25f;     // from the screen edges
constexpr float kNavSize = 1.5f;     // previous / next face
constexpr float kBackSize = 1.15f;


// A triangle pointing left (dx < 0) or right, centred at c, facing the camera.
void chevron(shapes::MeshBuilder& b, Vec3 c, float size, float dx, Color col) {
    // Tip and tail lie equally far from c, so the shape is 0.84 of size wide and centred: a size
    // of 0.75 reaches 0.315 to each side and 0.375 up and down.
    const float h = size * 0.5f, w = size * 0.42f;
    const Vec3 tip = c + Vec3{dx * w, 0, 0}, up = c + Vec3{-dx * w, h, 0}, down = c + Vec3{-dx * w, -h, 0};
    // Mirroring the points would reverse their winding. Swapping the order keeps both directions
    // clockwise as the camera sees them, with x to the right and y up.
    if (dx > 0)
        b.triangle(up, tip, down, col);
    else
        b.triangle(down, tip, up, col);
}

// Keeps where a button stands apart from where it is seen and touched. The entity goes to rowPos,
// while the mesh and the collider are shifted by the same offset: a row x of -9 and a face x of
// -7.5 give a shift of 1.5. World and local offsets agree only while the parent is neither turned
// nor scaled.
Entity* navButton(Entity* parent, const std::string& name, Vec3 rowPos, Vec3 face, float size, bool back,
                  std::vector<ObserverCollider*>& colliders) {
    Entity* e = Engine::get().create(name, parent);
    e->transform().setPosition(rowPos);
    const Vec3 at = face - rowPos;  // the face's offset from where the width rows put the button
    shapes::MeshBuilder b(name);
    // A radius of half the side makes a disc. The rim stands out 0.07 all round and lies 0.02
    // behind the face.
    roundedRect(b, {at.x, at.y, 0.02f}, size + 0.14f, size + 0.14f, size * 0.5f + 0.07f, kRim);
    roundedRect(b, {at.x, at.y, 0}, size, size, size * 0.5f, kDuskholm);
    // The arrow's direction hangs on this exact name; with another name a button that is not the
    // back button points left.
    const float dir = name == "buttonnext" ? 1.0f : -1.0f;
    if (back) {
        // The head and the bar overlap, so they read as one arrow with a shaft.
        chevron(b, {at.x - 0.12f, at.y, -0.02f}, size * 0.5f, -1, Color::white());
        roundedRect(b, {at.x + 0.16f, at.y, -0.02f}, size * 0.34f, size * 0.16f, 0.04f, Color::white());
    } else {
        chevron(b, {at.x + dir * 0.06f, at.y, -0.02f}, size * 0.5f, dir, Color::white());
    }
    // Drawn over a car that flies past behind it.
    auto mat = flatMaterial("ui/" + name);
    // Without the depth test z no longer sorts the layers of this mesh either, which is why rim,
    // disc and arrow are added from back to front.
    mat->depthTest = false;
    mat->renderQueue = 20;
    e->addComponent<engine::MeshRenderer>(b.build(), mat);
    colliders.push_back(touchable(e, {size, size, 0.2f}, at));
    return e;
}

}  // namespace

// The view is 5 units high to each side of its middle, so 800 x 480 gives 8.33. The casts avoid
// integer division, and the lower bound of 1 avoids dividing by a height of 0.
float halfWidth() {
    return 5.0f * static_cast<float>(engine::Screen::width) / static_cast<float>(std::max(1, engine::Screen::height));
}

// Fog and ambient light are shared by all scenes, and buildSandbox switches fog on, so both are
// set here explicitly.
void buildBackdrop() {
    engine::RenderSettings::fog = false;
    engine::RenderSettings::ambientLight = Color::rgb(0x8a84b0);
    Engine& eng = Engine::get();
    // The side must be passed: the default is for the main menu's rows, and with it this plane
    // would come out at under half the intended size.
    buildMenuBackdrop(30, SelectionLayout::forWidth(engine::Screen::width).mainbgScale, kSelectionBackdropSide);

    Entity* light = eng.create("Directional Light");
    light->transform().setRotation(Quat::euler(35, -30, 0));
    auto* l = light->addComponent<engine::Light>();
    l->color = Color::rgb(0xfff1e0);
    l->intensity = 1.1f;
}

void buildSounds() {
    Engine& eng = Engine::get();
    Entity* root = eng.create("sounds");
    auto* click = eng.create("buttonclick", root)->addComponent<engine::AudioSource>();
    click->clip = content::art::sound("tick");
    click->volume = 0.6f;
}

// Centred 0.7 below the top edge of the view.
void buildTitle(const std::string& value) {
    Entity* e = Engine::get().create("title");
    e->transform().setPosition({0, 4.3f, 8});
    auto* t = e->addComponent<engine::TextLabel>();
    t->characterSize = 0.62f;
    t->outline = 0.1f;
    t->setColor(kYellow);
    t->setText(value);
}

// Returns the entity with the number, not the coin's holder. The two are separate roots, so moving
// or hiding one leaves the other as it was.
Entity* buildPointsDisplay() {
    Engine& eng = Engine::get();
    const float right = halfWidth() - kMargin;
    Entity* holder = eng.create("pointsdisplay");
    holder->transform().setPosition({right, 4.35f, 8});
    shapes::MeshBuilder coin("coin");
    // The coin is drawn left of its origin, from -0.66 to -0.04, so it ends just inside the screen
    // margin.
    roundedRect(coin, {-0.35f, 0, 0}, 0.62f, 0.62f, 0.31f, Color::rgb(0xb8860b));
    roundedRect(coin, {-0.35f, 0, -0.01f}, 0.48f, 0.48f, 0.24f, Color::rgb(0xffc93c));
    roundedRect(coin, {-0.35f, 0, -0.02f}, 0.12f, 0.3f, 0.05f, Color::rgb(0xb8860b));
    holder->addComponent<engine::MeshRenderer>(coin.build(), flatMaterial("ui/coin"));
    Entity* points = eng.create("totalpoints");
    points->transform().setPosition({right - 0.8f, 4.35f, 8});
    auto* t = points->addComponent<engine::TextLabel>();
    t->characterSize = 0.5f;
    t->outline = 0.1f;
    // Anchored on the right, the number grows to the left as digits are added and stays 0.14 clear
    // of the coin.
    t->anchor = engine::TextAnchor::MiddleRight;
    t->setText("0");
    return points;
}

Entity* buildNavigation(std::vector<ObserverCollider*>& colliders) {
    Entity* btns = Engine::get().create("btns");
    const SelectionLayout l = SelectionLayout::forWidth(engine::Screen::width);
    const float hw = halfWidth();
    // Faces stay on screen wherever the rows put the buttons: at most a margin from the edge.
    const float navX = hw - kMargin - kNavSize * 0.5f;
    // The clamp only ever pulls a face inward. At 800 x 480 navX is 7.33, so a row x of -9 shows
    // its face at -7.33 while -6 stays put. The faces' y is 0 whatever height the row gives.
    navButton(btns, "buttonprev", l.buttonprev, {std::max(l.buttonprev.x, -navX), 0, l.buttonprev.z}, kNavSize, false, colliders);
    navButton(btns, "buttonnext", l.buttonnext, {std::min(l.buttonnext.x, navX), 0, l.buttonnext.z}, kNavSize, false, colliders);
    // Same idea for the corner button, in both directions: at 800 x 480 its face centre goes no
    // further left than -7.51 and no higher than 4.175.
    const float backX = std::max(l.buttonback.x, -hw + kMargin + kBackSize * 0.5f);
    const float backY = std::min(l.buttonback.y, 5 - kMargin - kBackSize * 0.5f);
    navButton(btns, "buttonback", l.buttonback, {backX, backY, l.buttonback.z}, kBackSize, true, colliders);
    return btns;
}

Entity* buildPadlock(float y, float z) {
    Entity* lock = Engine::get().create("lock");
    lock->transform().setPosition({0, y, z});
    shapes::MeshBuilder b("lock");
    const Color steel = Color::rgb(0xd5d8e2), steelDark = Color::rgb(0x8a8ea2), body = Color::rgb(0xf0b429),
                bodyDark = Color::rgb(0x9c6b12), hole = Color::rgb(0x3a2a08);
    // Drawn about a point below its body, so at the place the screens drop it to the body sits
    // over a card's picture or a car and leaves the texts under them readable.
    constexpr float k = 1.3f;       // size
    // The dark edge of the body is 2.145 tall, so with this centre its bottom lies almost exactly
    // at the entity's origin.
    const Vec3 o{0, 1.05f, 0};      // the body's centre
    // The shackle: a thick arch of segments above the body, and its two legs.
    constexpr int kSteps = 14;
    // Inner and outer radius of the arch and the height of its centre: 0.65, 1.04 and 1.96, which
    // puts the top of the shackle at y 3.
    const float r0 = 0.5f * k, r1 = 0.8f * k, cy = o.y + 0.7f * k;
    for (int i = 0; i < kSteps; ++i) {
        // The angle runs from 0 on the right to pi on the left. Each step is a quad between the
        // two radii, split into two triangles wound clockwise like the chevrons, and alternating
        // colours show the segments.
        const float a0 = engine::kPi * static_cast<float>(i) / kSteps, a1 = engine::kPi * static_cast<float>(i + 1) / kSteps;
        const Vec3 p0{r0 * std::cos(a0), cy + r0 * std::sin(a0), 0.05f}, p1{r1 * std::cos(a0), cy + r1 * std::sin(a0), 0.05f};
        const Vec3 q0{r0 * std::cos(a1), cy + r0 * std::sin(a1), 0.05f}, q1{r1 * std::cos(a1), cy + r1 * std::sin(a1), 0.05f};
        const Color c = i % 2 ? steel : steelDark;
        b.triangle(p0, q1, p1, c);
        b.triangle(p0, q0, q1, c);
    }
    // Each leg is centred between the two radii and as wide as the arch is thick. Its top overlaps
    // the arch a little and its lower end disappears behind the body, so no gap shows.
    for (float sx : {-0.65f * k, 0.65f * k}) roundedRect(b, {sx, cy - 0.3f * k, 0.05f}, 0.3f * k, 0.62f * k, 0.02f, steel);
    roundedRect(b, o + Vec3{0, 0, 0.02f}, 2.05f * k, 1.65f * k, 0.3f * k, bodyDark);
    roundedRect(b, o, 1.85f * k, 1.45f * k, 0.24f * k, body);
    roundedRect(b, o + Vec3{0, 0.32f * k, -0.01f}, 1.55f * k, 0.12f * k, 0.05f, Color::rgb(0xffd970));  // a highlight
    roundedRect(b, o + Vec3{0, 0.05f * k, -0.02f}, 0.34f * k, 0.34f * k, 0.17f * k, hole);               // keyhole
    // The slot's apex is the centre of the round hole, so the two shapes merge into one keyhole.
    b.triangle(o + Vec3{-0.09f * k, -0.4f * k, -0.02f}, o + Vec3{0, 0.05f * k, -0.02f}, o + Vec3{0.09f * k, -0.4f * k, -0.02f}, hole);
    lock->addComponent<engine::MeshRenderer>(b.build(), flatMaterial("ui/lock"));
    return lock;
}

Entity* buildLoadingIndicator() {
    Entity* e = Engine::get().create("loadingindicator");
    e->transform().setPosition({0, -4.35f, 6});
    shapes::MeshBuilder b("loadingindicator");
    roundedRect(b, {0, 0, 0.05f}, 4.2f, 0.85f, 0.4f, kBoard);
    e->addComponent<engine::MeshRenderer>(b.build(), flatMaterial("ui/loading"));
    // The caption is a child, so switching the returned entity on or off takes both bar and words
    // with it.
    text(e, "caption", "Loading...", {0, 0, -0.05f}, 0.5f, kYellow);
    e->setActive(false);
    return e;
}

// Only adds shapes to the caller's builder, so the caller can draw more into the same mesh before
// building it. The rim is 0.12 wide, and its radius is larger by the same amount, which keeps the
// width even round the corners.
void board(shapes::MeshBuilder& b, float w, float h, float titleLineY) {
    roundedRect(b, {0, 0, 0.02f}, w + 0.24f, h + 0.24f, 0.62f, kBoardRim);
    roundedRect(b, {}, w, h, 0.5f, kBoard);
    roundedRect(b, {0, titleLineY, -0.01f}, w - 1.2f, 0.06f, 0.03f, kBoardRim);
}

// The place is relative to the parent, so a text meant to lie on a board or face needs a slightly
// negative z to come out in front.
Entity* text(Entity* parent, const std::string& name, const std::string& value, Vec3 at, float size, Color c) {
    Entity* e = Engine::get().create(name, parent);
    e->transform().setLocalPosition(at);
    auto* t = e->addComponent<engine::TextLabel>();
    t->characterSize = size;
    t->outline = 0.09f;
    t->setColor(c);
    t->setText(value);
    return e;
}

Entity* button(Entity* parent, const std::string& name, const std::string& caption, Vec3 at, float w, float h,
               bool windowLook, std::vector<ObserverCollider*>& colliders) {
    Entity* e = Engine::get().create(name, parent);
    e->transform().setLocalPosition(at);
    shapes::MeshBuilder b(name);
    // White faces take the material's colour: the normal and the pressed look.
    roundedRect(b, {}, w, h, std::min(0.3f, h * 0.4f), Color::white());
    // Components above 1 keep the strip brighter than the white face after both are multiplied by
    // the material's colour. It lies 0.10 to 0.22 below the top edge.
    roundedRect(b, {0, h * 0.5f - 0.16f, -0.01f}, w - 0.5f, 0.12f, 0.06f, Color{1.25f, 1.25f, 1.3f, 1});  // sheen
    auto mat = windowLook ? Engine::get().resource<engine::Material>("mats/Duskholm") : flatMaterial("ui/" + name, kDuskholm);
    e->addComponent<engine::MeshRenderer>(b.build(), mat);
    // Low buttons get smaller captions: a height of 0.8 gives 0.36, and from about 1.11 upward the
    // size stays 0.5.
    text(e, "label", caption, {0, 0, -0.05f}, std::min(0.5f, h * 0.45f));
    colliders.push_back(touchable(e, {w, h, 0.2f}));
    return e;
}

// At the default 28 degrees per second a full turn takes about 12.9 seconds.
void Turntable::update() { transform().rotate(Vec3{0, degreesPerSecond * engine::Time::deltaTime, 0}); }

// Decides from the local x scale alone, so a shrunken parent does not count. An object at 0.001 is
// below the limit and loses its touches until it grows to 0.02. The collider's flag is rewritten
// whenever it disagrees, so other code cannot keep the collider of a visible object disabled while
// this runs.
void HiddenUntouchable::update() {
    if (auto* oc = entity().getComponent<ObserverCollider>()) {
        const bool shown = transform().localScale().x >= minScale;
        if (oc->enabled() != shown) oc->setEnabled(shown);
    }
}

}  // namespace content::scenes::selection
