/*
 * Runs the settings board, which hides itself at start, opens on a message and saves as it closes.
 * A touched collider's name and its parent's name pick the control and the row, so object names
 * are the link between the scene and rows(). A changed setting goes through the row's set into
 * PlayerSettings::current, is applied, and is drawn again by show(). The static open_ lets one
 * board be open at a time. The player's name takes another path: typing gathers in typed_ and goes
 * to the online services, not into the settings.
 */
#include "game/screens/settingspanel.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/entity.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/input/steering.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/sdk/display_name.h"
#include "engine/sdk/online_services.h"
#include "game/data/PlayerSettings.h"
#include "game/level/touchsteering.h"
#include "toolkit/input/DragObserver.h"
#include "toolkit/input/ObserverCollider.h"
#include "toolkit/input/ObserverTouch.h"
#include "engine/core/resets.h"

namespace {
constexpr const char* kFace = "mats/Duskholm";
constexpr const char* kChosen = "mats/DuskholmLight";
constexpr float kRadToDeg = 57.29578f;

PlayerSettings::Values& values() { return PlayerSettings::current; }

// A row's part by its slash path under the board, e.g. "steering/face1".
engine::Entity* part(const engine::Entity& board, const std::string& path) {
    // The path starts with this board's own name, so the lookup stays under it. Callers test the
    // result for null and skip a part that is not found.
    return engine::world().find(board.name + "/" + path);
}
}  // namespace

const std::vector<settingspanel::Row>& settingspanel::rows() {
    using Kind = Row::Kind;
    // Built once, on the first call. The lambdas look up values() each time they run, so they
    // follow the current settings rather than those of the moment the table was made.
    static const std::vector<Row> table = {
        {"steering", "STEERING", "", Kind::Choice, {"Tilt", "Touch"}, 0, 0, 1, "",
         [] { return values().steering == engine::SteeringMode::Touch ? 1 : 0; },
         [](int32_t i) { values().steering = i == 1 ? engine::SteeringMode::Touch : engine::SteeringMode::Tilt; }},
        {"sensitivity", "TILT SENSITIVITY", "", Kind::Slider, {}, PlayerSettings::kMinSensitivity, PlayerSettings::kMaxSensitivity,
         PlayerSettings::kSensitivityStep, " %", [] { return values().tiltSensitivity; },
         [](int32_t v) { values().tiltSensitivity = v; }},
        {"calibrate", "STRAIGHT AHEAD", "", Kind::Calibrate, {"Calibrate", "Reset"}, 0, 0, 1, "",
         [] { return values().tiltNeutral; }, [](int32_t v) { values().tiltNeutral = v; }},
        {"music", "MUSIC", "", Kind::Slider, {}, 0, 100, 10, " %", [] { return values().musicVolume; },
         [](int32_t v) { values().musicVolume = v; }},
        {"effects", "EFFECTS", "", Kind::Slider, {}, 0, 100, 10, " %", [] { return values().effectsVolume; },
         [](int32_t v) { values().effectsVolume = v; }},
        {"framerate", "FRAME RATE", "Battery saver: 30", Kind::Choice, {"60", "30"}, 0, 0, 1, "",
         [] { return values().fps == 30 ? 1 : 0; }, [](int32_t i) { values().fps = i == 1 ? 30 : 60; }},
    };
    return table;
}

const settingspanel::Row& settingspanel::nameRow() {
    // Has no get or set to call, so it stays out of rows(), whose loops call them.
    // processButtonsUp() answers it by name before it searches the table.
    static const Row row{"name", "NAME ON THE WORLD'S BOARDS", "", Row::Kind::Name, {}, 0, 0, 1, "", nullptr, nullptr};
    return row;
}

std::string settingspanel::nameFace() {
    const engine::sdk::OnlineName n = engine::sdk::onlineName();
    return n.name.empty() ? "No name set: tap to type one" : n.name;
}

settingspanel* settingspanel::openOne() { return open_; }

bool settingspanel::takesKeys() { return PlayerSettings::screenTakesKeys(); }

void settingspanel::resetStatics() { open_ = nullptr; }

void settingspanel::awake() {
    onMessage(PlayerSettings::kOpenMessage, [this](const engine::MessageArg&) { open(); });
}

// Turns a position on the track into the nearest step. For music (0 to 100 by 10) with half 1.7, a
// touch at 0.5 gives f = 2.2 / 3.4 = 0.647, raw 64.7, 6 steps, and so 60. A touch beyond either
// end is clamped to that end. The last clamp matters when the range is not a whole number of
// steps, where rounding up could pass max. Both half and step must be above zero.
int32_t settingspanel::sliderValue(const Row& r, float local, float half) {
    const float f = std::clamp((local + half) / (2 * half), 0.0f, 1.0f);
    const float raw = static_cast<float>(r.min) + f * static_cast<float>(r.max - r.min);
    const int32_t steps = static_cast<int32_t>(std::lround((raw - static_cast<float>(r.min)) / static_cast<float>(r.step)));
    return std::clamp(r.min + steps * r.step, r.min, r.max);
}

void settingspanel::start() {
    // Each handler added here is removed again in onDestroy(), so the two lists must stay alike.
    // References that no longer lead to a collider are skipped.
    for (auto& c : allColliders)
        if (ObserverCollider* oc = c.get()) {
            oc->TouchDown += {this, &settingspanel::processButtonsDown};
            oc->Moving += {this, &settingspanel::processButtonsMove};
            oc->TouchUp += {this, &settingspanel::processButtonsUp};
        }
    // The board starts hidden, and open() switches it on again.
    entity().setActive(false);
}

void settingspanel::onDestroy() {
    for (auto& c : allColliders)
        if (ObserverCollider* oc = c.get()) {
            oc->TouchDown -= {this, &settingspanel::processButtonsDown};
            oc->Moving -= {this, &settingspanel::processButtonsMove};
            oc->TouchUp -= {this, &settingspanel::processButtonsUp};
        }
    // A board destroyed while open has to let go of the shared pointer. Otherwise it would dangle,
    // and open() on the next scene's board would return at once.
    if (open_ == this) {
        open_ = nullptr;
        PlayerSettings::screenOpen = false;
    }
    // Typing cut short by the board's destruction must not leave text entry switched on.
    if (editingName_) engine::Input::textEntry = {};
    // When another board is open, the spot belongs to that one and is left alone.
    if (open_ == nullptr) engine::Input::textFieldSpot = {};
}

bool settingspanel::isOpen() const { return open_ == this; }

void settingspanel::open() {
    // Covers both a repeated call on this board and a call while another board is open.
    if (open_) return;
    open_ = this;
    PlayerSettings::screenOpen = true;
    entity().setActive(true);
    show();
}

// Does nothing unless this is the open board, so a repeated call neither saves twice nor closes
// another board. The typed name is sent first, while the board still counts as open.
void settingspanel::close() {
    if (open_ != this) return;
    if (editingName_) sendName();  // Done takes the typed name as Enter does
    engine::Input::textFieldSpot = {};
    open_ = nullptr;
    PlayerSettings::screenOpen = false;
    // With the open flag already cleared, this is what still tells in which frame the board
    // closed.
    PlayerSettings::screenClosedAt = engine::Time::frameCount;
    entity().setActive(false);
    PlayerSettings::save();
}

void settingspanel::update() {
    if (!isOpen()) return;
    // While a name is being typed, Escape and Back belong to typeName(). The first press ends the
    // typing and leaves the board open; the next one closes it.
    if (editingName_) typeName();
    else if (engine::Input::getKeyDown(engine::Key::Escape) || engine::Input::getKeyDown(engine::Key::Back)) {
        close();
        return;
    }
    showName();
    markNameSpot();
    // The gauge leans with the device, and its mark stands where straight is.
    const float lean = engine::Input::tilt();
    // The neutral is stored in thousandths of the tilt reading: 250 stands for 0.25, which draws
    // the mark at about 14.5 degrees, with the sign turned. The clamps below keep asin within its
    // domain, since a value past 1 would give NaN.
    const float neutral = static_cast<float>(values().tiltNeutral) / 1000.0f;
    if (engine::Entity* phone = part(entity(), "calibrate/gauge/phone"))
        phone->transform().setLocalEulerAngles({0, 0, -std::asin(std::clamp(lean, -1.0f, 1.0f)) * kRadToDeg});
    if (engine::Entity* mark = part(entity(), "calibrate/gauge/mark"))
        mark->transform().setLocalEulerAngles({0, 0, -std::asin(std::clamp(neutral, -1.0f, 1.0f)) * kRadToDeg});
}

void settingspanel::show() {
    showName();
    for (const Row& r : rows()) {
        switch (r.kind) {
            case Row::Kind::Choice:
                for (size_t i = 0; i < r.choices.size(); ++i)
                    if (engine::Entity* f = part(entity(), r.name + "/face" + std::to_string(i)))
                        if (auto* mr = f->getComponent<engine::MeshRenderer>())
                            mr->setMaterial(static_cast<int32_t>(i) == r.get() ? kChosen : kFace);
                break;
            case Row::Kind::Slider: {
                const int32_t v = r.get();
                // The max keeps a row whose min equals its max from dividing by zero.
                const float f = static_cast<float>(v - r.min) / static_cast<float>(std::max(1, r.max - r.min));
                if (engine::Entity* knob = part(entity(), r.name + "/track/knob")) {
                    engine::Vec3 p = knob->transform().localPosition();
                    // Maps the fraction onto the track, the reverse of sliderValue(). A value of
                    // 60 on a scale of 0 to 100 gives -1.7 + 3.4 * 0.6 = 0.34.
                    p.x = -kTrackHalf + 2 * kTrackHalf * f;
                    knob->transform().setLocalPosition(p);
                }
                if (engine::Entity* t = part(entity(), r.name + "/value"))
                    if (auto* l = t->getComponent<engine::TextLabel>()) l->setText(std::to_string(v) + r.unit);
                break;
            }
            case Row::Kind::Calibrate:
                if (engine::Entity* t = part(entity(), r.name + "/value"))
                    if (auto* l = t->getComponent<engine::TextLabel>()) {
                        const int32_t n = r.get();
                        // The neutral is in thousandths, so dividing by 10 gives percent: 250
                        // reads "leaning right 25 %".
                        l->setText(n == 0 ? "held flat" : std::string("leaning ") + (n > 0 ? "right " : "left ") +
                                                              std::to_string(std::abs(n) / 10) + " %");
                    }
                break;
            case Row::Kind::Name: break;
        }
    }
}

// What typing starts from: a name the server refused stays to be mended, else the name held.
std::string settingspanel::nameToEdit() {
    const engine::sdk::OnlineName n = engine::sdk::onlineName();
    using S = engine::sdk::OnlineName::State;
    return n.state == S::Taken || n.state == S::Invalid ? n.asked : n.name;
}

// Starts typed_ and the platform's text entry from the same text, so that the two agree before the
// first key.
void settingspanel::beginName() {
    if (editingName_) return;
    editingName_ = true;
    typed_ = nameToEdit();
    engine::Input::textEntry = {true, typed_, static_cast<int>(engine::sdk::kNameMax)};
    showName();
}

void settingspanel::endName() {
    if (!editingName_) return;
    editingName_ = false;
    engine::Input::textEntry = {};
    showName();
}

// The typed name is asked for (the spaces a phone's keyboard leaves around a word dropped), unless
// it is the name already held.
void settingspanel::sendName() {
    // Trims spaces at both ends and keeps those between words. Text of nothing but spaces becomes
    // the empty name, which is still sent if a name is held, because the two differ.
    const size_t from = typed_.find_first_not_of(' ');
    const std::string name = from == std::string::npos ? "" : typed_.substr(from, typed_.find_last_not_of(' ') + 1 - from);
    const engine::sdk::OnlineName n = engine::sdk::onlineName();
    using S = engine::sdk::OnlineName::State;
    // After Taken, Invalid or Offline the request is made even when the name equals the one held.
    if (name != n.name || n.state == S::Taken || n.state == S::Invalid || n.state == S::Offline) engine::sdk::setOnlineName(name);
    endName();
}

void settingspanel::typeName() {
    const engine::InputState& in = engine::Input::state();
    if (in.fieldTextSet) typed_ = in.fieldText;  // the page's own field holds the whole text
    for (char c : in.typed) {
        if (c == '\b') {
            if (!typed_.empty()) typed_.pop_back();
        } else if (engine::sdk::displayNameCharacter(c) && typed_.size() < engine::sdk::kNameMax) {
            typed_ += c;
        }
    }
    // Hands the edited text back to the platform's entry, so that refused characters and deletions
    // show there too.
    engine::Input::textEntry.text = typed_;
    using End = engine::InputState::FieldEnd;
    // Tested after the characters are taken in, so letters that arrive in the same frame as Enter
    // are part of the name sent.
    if (engine::Input::getKeyDown(engine::Key::Enter) || in.fieldEnd == End::Done) {
        sendName();
    } else if (engine::Input::getKeyDown(engine::Key::Escape) || engine::Input::getKeyDown(engine::Key::Back) ||
               in.fieldEnd == End::Cancel) {
        endName();
    }
}

void settingspanel::showName() {
    auto setText = [this](const char* path, const std::string& s) {
        // Runs every frame while the board is open, so a label is only written when its text
        // differs.
        if (engine::Entity* t = part(entity(), path))
            if (auto* l = t->getComponent<engine::TextLabel>(); l && l->text() != s) l->setText(s);
    };
    // Boards laid out without the name row stop here.
    if (!part(entity(), "name")) return;
    // The trailing underscore stands in for a cursor.
    setText("name/face0/label", editingName_ ? typed_ + "_" : nameFace());
    const char* howToSend = touchsteering::touchScreenDevice() ? "Done on the keyboard sends it" : "Enter to send, Escape to cancel";
    setText("name/note", editingName_ ? howToSend : engine::sdk::onlineNameLine(engine::sdk::onlineName()));
}

// The name's face on the screen, while a tap on it would begin typing.
void settingspanel::markNameSpot() {
    // Stays in its default state while typing, or when the face is hidden or there is no camera.
    // Assigning it at the end then wipes the spot of an earlier frame.
    engine::TextFieldSpot spot;
    engine::Entity* face = editingName_ ? nullptr : part(entity(), "name/face0");
    ObserverCollider* oc = face && face->activeInHierarchy() ? face->getComponent<ObserverCollider>() : nullptr;
    DragObserver* observer = engine::Engine::get().findObjectOfType<DragObserver>();
    if (oc && observer && observer->Cam.get()) {
        const auto bounds = oc->RecalculateBounds();
        const engine::Vec3 a = observer->Cam->worldToScreenPoint(bounds.min());
        const engine::Vec3 b = observer->Cam->worldToScreenPoint(bounds.max());
        // Projection may swap the corners, so the smaller coordinate becomes the origin and the
        // size is an absolute difference. Corners at x 300 and 100 give origin 100 and width 200.
        spot.at = {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
        spot.text = nameToEdit();  // what beginName starts with
        spot.maxLength = static_cast<int>(engine::sdk::kNameMax);
    }
    engine::Input::textFieldSpot = std::move(spot);
}

// Called on touch down and on every move, so a slider follows the finger. Colliders not named
// "track" are ignored, and the track's parent names the row.
void settingspanel::slide(ObserverTouch& touch) {
    ObserverCollider* c = touch.TouchCollider.get();
    if (!c || c->entity().name != "track") return;
    engine::Entity* rowEntity = c->entity().transform().parent() ? &c->entity().transform().parent()->entity() : nullptr;
    if (!rowEntity) return;
    for (const Row& r : rows()) {
        if (r.kind != Row::Kind::Slider || r.name != rowEntity->name) continue;
        // Converting to the track's local space keeps the result independent of where the board
        // stands.
        const float local = c->entity().transform().inverseTransformPoint(touch.LastPos).x;
        const int32_t v = sliderValue(r, local, kTrackHalf);
        // Small moves within one step end here, without applying and redrawing again.
        if (v == r.get()) return;
        r.set(v);
        PlayerSettings::apply();
        show();
        return;
    }
}

void settingspanel::processButtonsDown(ObserverTouch& touch) {
    if (isOpen()) slide(touch);
}

void settingspanel::processButtonsMove(ObserverTouch& touch) {
    if (isOpen()) slide(touch);
}

// Faces and buttons act on release, while sliders have already followed the touch through slide().
void settingspanel::processButtonsUp(ObserverTouch& touch) {
    if (!isOpen()) return;
    ObserverCollider* c = touch.TouchCollider.get();
    if (!c) return;
    const std::string& name = c->entity().name;
    if (name == kDone) {
        close();
        return;
    }
    engine::Transform* parent = c->entity().transform().parent();
    const std::string rowName = parent ? parent->entity().name : "";
    if (rowName == nameRow().name) {
        if (name == "face0") beginName();
        return;
    }
    for (const Row& r : rows()) {
        if (r.name != rowName) continue;
        if (r.kind == Row::Kind::Choice && name.starts_with("face")) {
            // The digits after "face" are the choice's index, so "face1" sets 1. The scene must
            // name these colliders with a number there, because stoi throws without one.
            r.set(std::stoi(name.substr(4)));
        } else if (r.kind == Row::Kind::Calibrate && name == "face0") {
            const float now = engine::Input::tilt();
            // Takes the present lean as straight ahead: a tilt of 0.1234 is stored as 123, held
            // within kMaxNeutral either way.
            r.set(std::clamp(static_cast<int32_t>(std::lround(now * 1000)), -PlayerSettings::kMaxNeutral,
                             PlayerSettings::kMaxNeutral));
        } else if (r.kind == Row::Kind::Calibrate && name == "face1") {
            r.set(0);
        } else {
            // Reached, for example, when a touch on a slider's track ends. The value was set
            // during the touch, so nothing is applied again.
            return;
        }
        PlayerSettings::apply();
        show();
        return;
    }
}

namespace {
const engine::resets::Registration registered{engine::resets::Stage::Game, [] { settingspanel::resetStatics(); }};
}  // namespace
