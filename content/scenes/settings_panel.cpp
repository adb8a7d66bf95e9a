/*
 * Lays out the settings board from the rows that settingspanel describes and hands the result to
 * that component. buildSettingsPanel works out the board's size from the number of rows, then
 * buildRow chooses the controls for each row by its kind. Controls append their colliders to one
 * list on the way, and the list is passed to the component at the end. Entities are created
 * through make, which reads the layer from gLayer, so both public builders set that before
 * creating anything.
 */
#include "content/scenes/settings_panel.h"

#include <algorithm>
#include <string>
#include <vector>

#include "content/art/art.h"
#include "content/scenes/driving_ui.h"
#include "content/shapes.h"
#include "engine/core/engine.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "game/screens/settingspanel.h"
#include "toolkit/input/ObserverCollider.h"

namespace content::scenes {
namespace {

using engine::Color;
using engine::Engine;
using engine::Entity;
using engine::Vec3;
using Row = settingspanel::Row;

constexpr Color kBoard = Color::rgb(0x1d1b3c), kBoardRim = Color::rgb(0x6c63b8);
constexpr Color kTitle = Color::rgb(0xffd54a), kCaption = Color::rgb(0xd8d0ff);
constexpr float kControlH = 1.1f;   // every control; 1.05 is 48 px at 800 x 480
constexpr float kRowPitch = 1.85f;   // caption over control
constexpr float kTightPitch = 1.7f;
// Applied to a control height of 1.1 this leaves 1.0505, just over the 1.05 minimum, so a smaller
// factor would need taller controls.
constexpr float kTallBoardScale = 0.955f;  // with the name's row under the columns: the caption still clears the control above
constexpr float kColumnW = 6.6f;
constexpr float kTitleBand = 1.3f;
constexpr float kHintBand = 0.7f;
constexpr float kKnob = 0.95f;

// Keeps its value between calls: a new public builder that forgets to set it would put its
// entities on the layer of the previous caller.
int gLayer = 0;

// With a null parent the entity is a root, so the local place is then its place in the world.
Entity* make(const std::string& name, Entity* parent, Vec3 at) {
    Entity* e = Engine::get().create(name, parent);
    e->layer = gLayer;
    e->transform().setLocalPosition(at);
    return e;
}

// Returns the label rather than the entity, so a caller can go on to set fields such as maxWidth.
engine::TextLabel* text(Entity* parent, const std::string& name, const std::string& s, Vec3 at, float size, Color c,
                        engine::TextAnchor anchor = engine::TextAnchor::MiddleCenter) {
    auto* t = make(name, parent, at)->addComponent<engine::TextLabel>();
    t->characterSize = size;
    t->anchor = anchor;
    t->outline = 0.08f;
    t->setColor(c);
    t->setText(s);
    return t;
}

void mesh(Entity* e, shapes::MeshBuilder& b, engine::MaterialPtr m) { e->addComponent<engine::MeshRenderer>(b.build(), std::move(m)); }

// Small pictures on the choice faces, in white line art.
enum class Glyph { None, TiltedPhone, TouchHalves, Battery };

// Pictures are matched by row name and position in the choices, so reordering or renaming either
// in the row data needs the same change here.
Glyph glyphFor(const Row& r, size_t i) {
    if (r.name == "steering") return i == 0 ? Glyph::TiltedPhone : Glyph::TouchHalves;
    if (r.name == "framerate" && i == 1) return Glyph::Battery;
    return Glyph::None;
}

void drawGlyph(Entity* faceEntity, Glyph g, Vec3 at) {
    if (g == Glyph::None) return;
    const Color white{1, 1, 1, 1}, dark = Color::rgb(0x4a3a9e);
    // The picture is a child of its own, so the phone can be tilted without turning the button or
    // its caption.
    Entity* e = make("glyph", faceEntity, at);
    shapes::MeshBuilder b("glyph");
    switch (g) {
        case Glyph::TiltedPhone:
            e->transform().setLocalEulerAngles({0, 0, -22});
            roundedRect(b, {}, 0.34f, 0.62f, 0.07f, white);
            roundedRect(b, {0, 0.02f, -0.01f}, 0.24f, 0.44f, 0.03f, dark);
            break;
        case Glyph::TouchHalves:
            roundedRect(b, {}, 0.7f, 0.46f, 0.06f, white);
            roundedRect(b, {0, 0, -0.01f}, 0.6f, 0.36f, 0.03f, dark);
            roundedRect(b, {0, 0, -0.02f}, 0.04f, 0.36f, 0.0f, white);
            roundedRect(b, {0.16f, -0.04f, -0.03f}, 0.16f, 0.16f, 0.08f, Color::rgb(0xffd54a));  // the finger
            break;
        case Glyph::Battery:
            roundedRect(b, {}, 0.6f, 0.32f, 0.05f, white);
            roundedRect(b, {0.34f, 0, 0}, 0.08f, 0.14f, 0.02f, white);
            roundedRect(b, {0, 0, -0.01f}, 0.5f, 0.22f, 0.02f, dark);
            // The dark inside runs from -0.25 to 0.25 and this bar from -0.23 to 0.01, so the
            // charge fills the left half.
            roundedRect(b, {-0.11f, 0, -0.02f}, 0.24f, 0.16f, 0.01f, Color::rgb(0x7be07b));  // half full
            break;
        case Glyph::None: break;
    }
    mesh(e, b, art::flatMaterial("settings/glyph"));
}

// A button face in the panels' look, touchable over its whole size, with a picture before its text.
Entity* face(Entity* parent, const std::string& name, const std::string& caption, Vec3 at, float w,
             std::vector<ObserverCollider*>& out, Glyph glyph = Glyph::None, engine::TextLabel** label = nullptr) {
    Entity* e = make(name, parent, at);
    shapes::MeshBuilder b(name);
    // Slightly grey so that the pure white sheen above it still stands out once the material's
    // colour is multiplied in.
    roundedRect(b, {}, w, kControlH, 0.3f, Color{0.9f, 0.9f, 0.9f, 1});
    roundedRect(b, {0, kControlH * 0.5f - 0.15f, -0.01f}, w - 0.4f, 0.12f, 0.06f, Color{1, 1, 1, 1});  // sheen
    // Looked up by name, so registerButtonMaterials has to run before the first face is made;
    // buildSettingsPanel does that at its start.
    mesh(e, b, Engine::get().resource<engine::Material>("mats/Duskholm"));
    // A picture is centred 0.6 from the left edge, and the caption moves 0.4 to the right to make
    // room for it.
    const float shift = glyph == Glyph::None ? 0.0f : 0.4f;
    drawGlyph(e, glyph, {-w * 0.5f + 0.6f, -0.02f, -0.1f});
    // An empty caption creates no label and leaves the caller's pointer untouched, so a caller
    // should start with null and test it.
    if (!caption.empty()) {
        engine::TextLabel* t = text(e, "label", caption, {shift, -0.02f, -0.1f}, 0.46f, {1, 1, 1, 1});
        if (label) *label = t;
    }
    out.push_back(touchable(e, {w, kControlH, 0.2f}));
    return e;
}

// A phone seen from its end, leaning as the device does, and the mark where straight is.
void gauge(Entity* row, Vec3 at) {
    Entity* g = make("gauge", row, at);
    shapes::MeshBuilder ring("gaugering");
    roundedRect(ring, {0, 0, 0.02f}, kControlH, kControlH, kControlH * 0.5f, kBoardRim);
    roundedRect(ring, {0, 0, 0.01f}, kControlH - 0.1f, kControlH - 0.1f, (kControlH - 0.1f) * 0.5f, kBoard);
    mesh(g, ring, art::flatMaterial("settings/gauge"));
    // Mark and phone are separate children with their origins at the dial's centre, so each can be
    // turned on its own. The mark is drawn 0.09 to 0.51 above that origin and would swing along
    // the rim.
    Entity* mark = make("mark", g, {0, 0, -0.02f});
    shapes::MeshBuilder m("gaugemark");
    roundedRect(m, {0, 0.3f, 0}, 0.07f, 0.42f, 0.03f, kTitle);
    mesh(mark, m, art::flatMaterial("settings/gaugemark"));
    Entity* phone = make("phone", g, {0, 0, -0.04f});
    shapes::MeshBuilder p("gaugephone");
    roundedRect(p, {}, 0.78f, 0.16f, 0.06f, Color{1, 1, 1, 1});
    roundedRect(p, {0, 0.1f, -0.01f}, 0.05f, 0.14f, 0.02f, Color{1, 1, 1, 1});  // which way is up
    mesh(phone, p, art::flatMaterial("settings/gaugephone"));
}

void slider(Entity* row, const Row& r, float w, std::vector<ObserverCollider*>& out) {
    const float half = settingspanel::kTrackHalf;
    // Places the track so that the knob, at the far left of its travel, touches the row's left
    // edge. Half the track comes from settingspanel, which keeps the drawn length equal to the
    // constant used there.
    const float trackX = -w * 0.5f + half + kKnob * 0.5f;
    Entity* track = make("track", row, {trackX, 0, -0.05f});
    shapes::MeshBuilder b("track");
    roundedRect(b, {}, 2 * half, 0.2f, 0.1f, kBoardRim);
    mesh(track, b, art::flatMaterial("settings/track"));
    // The whole row's height and the knob's overhang take the finger.
    out.push_back(touchable(track, {2 * half + kKnob, kControlH, 0.2f}));
    // Starts in the middle of the track whatever the setting is; only the text below takes the
    // current value.
    Entity* knob = make("knob", track, {0, 0, -0.05f});
    shapes::MeshBuilder k("knob");
    roundedRect(k, {0, 0, 0.01f}, kKnob, kKnob, kKnob * 0.5f, Color{1, 1, 1, 1});
    roundedRect(k, {}, kKnob - 0.16f, kKnob - 0.16f, (kKnob - 0.16f) * 0.5f, Color::rgb(0x8a7ae0));
    mesh(knob, k, art::flatMaterial("settings/knob"));
    text(row, "value", std::to_string(r.get()) + r.unit, {w * 0.5f - 0.1f, 0, -0.1f}, 0.46f, {1, 1, 1, 1},
         engine::TextAnchor::MiddleRight);
}

// The name's row runs under both columns: the name's face where the left column's controls
// stand, and what became of the name asked for beside it, where a rule can be read in full.
void nameRow(Entity* row, float w, float wide, std::vector<ObserverCollider*>& out) {
    // Stays null if the face has no caption, hence the test before maxWidth is set.
    engine::TextLabel* label = nullptr;
    face(row, "face0", settingspanel::nameFace(), {-wide * 0.5f + w * 0.5f, 0, -0.05f}, w, out, Glyph::None, &label);
    if (label) label->maxWidth = w - 0.4f;
    // The note starts 0.4 right of the face and may run to 0.1 before the row's right edge: with a
    // width of 13.6 and a face of 6.4 that leaves 6.7.
    text(row, "note", "", {-wide * 0.5f + w + 0.4f, 0, -0.1f}, 0.36f, kTitle, engine::TextAnchor::MiddleLeft)->maxWidth =
        wide - w - 0.5f;
}

// The place given is the centre of the control, with the caption 0.91 above it. Only a Name row
// uses wide; the column rows pass 0 and take their width from kColumnW.
void buildRow(Entity* board, const Row& r, Vec3 at, float wide, std::vector<ObserverCollider*>& out) {
    Entity* row = make(r.name, board, at);
    const float w = kColumnW - 0.2f;
    if (r.kind == Row::Kind::Name) {
        text(row, "caption", r.caption, {-wide * 0.5f, kControlH * 0.5f + 0.36f, -0.1f}, 0.34f, kCaption,
             engine::TextAnchor::MiddleLeft);
        return nameRow(row, w, wide, out);
    }
    text(row, "caption", r.caption, {-w * 0.5f, kControlH * 0.5f + 0.36f, -0.1f}, 0.34f, kCaption,
         engine::TextAnchor::MiddleLeft);
    if (!r.note.empty())
        text(row, "note", r.note, {w * 0.5f, kControlH * 0.5f + 0.36f, -0.1f}, 0.3f, kTitle, engine::TextAnchor::MiddleRight);
    switch (r.kind) {
        case Row::Kind::Choice: {
            const float gap = 0.2f, n = static_cast<float>(r.choices.size());
            // Shares the row evenly after taking out the gaps: in a width of 6.4 two choices get
            // 3.1 each, centred at -1.65 and 1.65, and three get 2.0.
            const float fw = (w - gap * (n - 1)) / n;
            for (size_t i = 0; i < r.choices.size(); ++i)
                face(row, "face" + std::to_string(i), r.choices[i],
                     {-w * 0.5f + fw * 0.5f + static_cast<float>(i) * (fw + gap), 0, -0.05f}, fw, out, glyphFor(r, i));
            break;
        }
        case Row::Kind::Slider: slider(row, r, w, out); break;
        // Not reached, as Name rows have already returned above.
        case Row::Kind::Name: break;
        case Row::Kind::Calibrate: {
            // Fits the 6.4 of a row: the first face takes 3.0, then a gap of 0.25 and the dial of
            // 1.1 end at 4.35, and the second face begins at 4.5. The row must supply two choices.
            const float cw = 3.0f, rw = 1.9f;
            face(row, "face0", r.choices[0], {-w * 0.5f + cw * 0.5f, 0, -0.05f}, cw, out);
            gauge(row, {-w * 0.5f + cw + 0.25f + kControlH * 0.5f, 0, -0.05f});
            face(row, "face1", r.choices[1], {w * 0.5f - rw * 0.5f, 0, -0.05f}, rw, out);
            text(row, "value", "", {w * 0.5f, kControlH * 0.5f + 0.36f, -0.1f}, 0.3f, kTitle, engine::TextAnchor::MiddleRight);
            break;
        }
    }
}

}  // namespace

Entity* buildSettingsPanel(Vec3 centre, float z, int layer, float halfWidth, bool withName) {
    gLayer = layer;
    registerButtonMaterials();
    std::vector<Row> rows, under;  // in the columns, and under them across the board
    for (const Row& r : settingspanel::rows()) rows.push_back(r);
    if (withName) under.push_back(settingspanel::nameRow());
    // Rounds up, so an odd row goes to the left column: five rows give three on the left and two
    // on the right.
    const int perColumn = static_cast<int>((rows.size() + 1) / 2);
    const float pitch = under.empty() ? kRowPitch : kTightPitch;
    // At most 14.4, and on narrower views 0.15 short of each screen edge: a half width of 6.67
    // gives about 13.0.
    const float w = std::min(2 * kColumnW + 1.2f, 2 * halfWidth - 0.3f);
    // Three rows per column make 1.3 + 3 x 1.85 + 0.7 = 7.55. With the name's row it is 1.3 + 4 x
    // 1.7 + 0.7 = 8.8, or about 8.4 after the scaling at the end.
    const float h = kTitleBand + static_cast<float>(perColumn + static_cast<int>(under.size())) * pitch + kHintBand;
    std::vector<ObserverCollider*> colliders;

    Entity* board = make(kSettingsBoard, nullptr, centre + Vec3{0, 0, z});
    shapes::MeshBuilder b("settings");
    roundedRect(b, {}, w, h, 0.5f, kBoard);
    roundedRect(b, {0, 0, 0.02f}, w + 0.24f, h + 0.24f, 0.62f, kBoardRim);
    roundedRect(b, {0, h * 0.5f - kTitleBand, -0.01f}, w - 1.2f, 0.06f, 0.03f, kBoardRim);  // under the title
    mesh(board, b, art::flatMaterial("settings/board"));
    text(board, "title", "SETTINGS", {0, h * 0.5f - 0.66f, -0.1f}, 0.85f, kTitle);
    // Its right edge is 0.3 inside the board's, and its height fits within the title band.
    face(board, settingspanel::kDone, "Done", {w * 0.5f - 0.3f - 1.2f, h * 0.5f - 0.64f, -0.05f}, 2.4f, colliders);

    // Behind the board and in front of everything else: the rest of the view is dimmed and its
    // touches stop here.
    Entity* veil = make(settingspanel::kBlocker, board, {0, 0, 0.5f});
    shapes::MeshBuilder v("settingsveil");
    // These are half extents, so the veil is over twice as wide and high as the view. That leaves
    // plenty to spare when the board, and the veil with it, is scaled down.
    const float vw = 2 * halfWidth + 2, vh = 12;
    v.triangle({-vw, -vh, 0}, {-vw, vh, 0}, {vw, vh, 0}, Color{0.02f, 0.02f, 0.08f, 0.6f});
    v.triangle({-vw, -vh, 0}, {vw, vh, 0}, {vw, -vh, 0}, Color{0.02f, 0.02f, 0.08f, 0.6f});
    auto veilMat = art::flatMaterial("settings/veil");
    // Needed for the 0.6 alpha to dim the scene instead of hiding it.
    veilMat->blend = engine::BlendMode::Alpha;
    mesh(veil, v, veilMat);
    colliders.push_back(touchable(veil, {2 * vw, 2 * vh, 0.2f}));

    // The middle of the first row's band. Controls are placed 0.2 below the middle of their band
    // because the caption above needs the room.
    const float top = h * 0.5f - kTitleBand - pitch * 0.5f;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Fills the left column first: with three per column, index 4 lands in the right column on
        // its second line. With no rows the loop is skipped, so perColumn is never a divisor of 0.
        const int col = static_cast<int>(i) / perColumn, line = static_cast<int>(i) % perColumn;
        // Columns are centred a quarter of the board's width from the middle. Rows are always 6.4
        // wide, so the columns stay apart only while the board is at least 12.8 wide.
        const float x = (col == 0 ? -1.0f : 1.0f) * (w * 0.25f);
        buildRow(board, rows[i], {x, top - static_cast<float>(line) * pitch - 0.2f, 0}, 0, colliders);
    }
    // Across both columns, from the left column's left edge to the right one's right edge.
    const float wide = w * 0.5f + kColumnW - 0.2f;
    // Carries on with the line after the taller left column, so these rows clear both columns.
    for (size_t i = 0; i < under.size(); ++i)
        buildRow(board, under[i], {0, top - static_cast<float>(perColumn + static_cast<int>(i)) * pitch - 0.2f, 0}, wide,
                 colliders);
    text(board, "hint", "To steer straight lying down, hold the phone the way you play and tap Calibrate.",
         {0, -h * 0.5f + 0.45f, -0.1f}, 0.3f, kCaption);

    // With the name's row the board is a row taller: drawn a little smaller, it keeps clear of the
    // banner on the smallest screens, and its controls stay 1.05 units tall.
    if (!under.empty()) board->transform().setLocalScale(Vec3{1, 1, 1} * kTallBoardScale);

    auto* screen = board->addComponent<settingspanel>();
    // Hands over the faces, slider tracks and veil collected so far. A control built after this
    // loop would be missing from allColliders.
    for (ObserverCollider* c : colliders) screen->allColliders.emplace_back(c);
    return board;
}

// The name also forms the material's key, so it identifies more than the entity. The collider is
// not added to any list here; a caller that needs it has to get it from the returned entity.
Entity* settingsGear(Entity* parent, const char* name, Vec3 at, float side, int layer) {
    gLayer = layer;
    Entity* e = make(name, parent, at);
    e->addComponent<engine::MeshRenderer>(art::texturedQuad(side, side, name),
                                          art::texturedMaterial(std::string("menu/") + name, art::menuIconTexture(art::MenuIcon::Gear)));
    touchable(e, {side, side, 0.2f});
    return e;
}

}  // namespace content::scenes
