/*
 * Folds backend events into one frame's snapshot of touches, mouse, keys, focus, tilt and stick. A
 * backend calls beginFrame first, which drops finished touches and clears the one-frame flags, and
 * then the setters, which update the snapshot and, for everything but field text, append the event
 * to the journal if one is attached. apply sends a recorded event back through those same setters,
 * so a replayed run follows the path of a live one. Tilt and stick are kept as whole steps, which
 * makes comparing and replaying them exact.
 */
#include "engine/input/input.h"
#include "engine/core/resets.h"

#include <algorithm>
#include <cmath>

namespace engine {

InputState& Input::state() {
    static InputState s;
    return s;
}

void Input::reset() {
    // Replaces the whole snapshot, including the journal pointer, so a recorder has to attach
    // again after a reset.
    state() = InputState{};
    touchSupported = true;
    pointerCaptured = false;
    textEntry = {};
    textFieldSpot = {};
}

int InputState::indexOf(int fingerId) const {
    for (int i = 0; i < touchCount; ++i)
        if (touches[static_cast<size_t>(i)].fingerId == fingerId) return i;
    return -1;
}

// Compacts the live touches in place: w never passes i, so no unread slot is overwritten. With
// slot 0 Ended and slot 1 Moved, slot 1 becomes a Stationary slot 0 and touchCount drops to 1.
void InputState::beginFrame() {
    int w = 0;
    for (int i = 0; i < touchCount; ++i) {
        auto r = static_cast<size_t>(i);
        Touch t = touches[r];
        if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) continue;
        const bool ending = hasPendingEnd_[r];
        t.phase = ending ? pendingEnd_[r] : TouchPhase::Stationary;
        t.deltaPosition = {};
        auto o = static_cast<size_t>(w++);
        touches[o] = t;
        hasPendingEnd_[o] = false;
    }
    // Runs before touchCount shrinks, because it needs the old count to reach the slots the shift
    // vacated.
    for (int i = w; i < touchCount; ++i) hasPendingEnd_[static_cast<size_t>(i)] = false;
    touchCount = w;
    mouseDown = {};
    mouseUp = {};
    keysDown.reset();
    keysUp.reset();
    focusLost = focusGained = false;
    typed.clear();
    fieldTextSet = false;
    fieldText.clear();
    fieldEnd = FieldEnd::None;
}

void InputState::typeText(const std::string& utf8) { typed += utf8; }

void InputState::setFieldText(const std::string& utf8) {
    // Set apart from the text so that a field the player emptied differs from a frame without
    // field text.
    fieldTextSet = true;
    fieldText = utf8;
}

void InputState::endField(FieldEnd how) { fieldEnd = how; }

int32_t InputState::tiltStepsOf(Vec3 a) {
    const float len = a.length();
    // Written as a negation so that a NaN length is caught along with a near-zero one, before the
    // division.
    if (!(len > 0.00001f)) return 0;
    const float t = std::clamp(a.x / len, -1.0f, 1.0f);
    // Only the direction counts: (3, 0, -4) has length 5, so x gives 0.6 and 6000 steps.
    return static_cast<int32_t>(std::lround(t * static_cast<float>(kTiltSteps)));
}

void InputState::setAcceleration(Vec3 a) {
    // The raw vector is not journaled; a replayed tilt goes to setTiltSteps and leaves this field
    // as it was.
    acceleration = a;
    setTiltSteps(tiltStepsOf(a));
}

void InputState::setTiltSteps(int32_t steps) {
    steps = std::clamp(steps, -kTiltSteps, kTiltSteps);
    // The first reading is kept even when it equals the resting value: that a sensor answers
    // at all is part of what the game saw.
    if (steps == tiltSteps && motionSeen) return;
    motionSeen = true;
    tiltSteps = steps;
    note({InputEvent::Kind::Tilt, steps, false, {}});
}

void InputState::setStick(float x) {
    // Clamping would let NaN through, and rounding NaN to an integer has no defined value.
    const float t = std::isfinite(x) ? std::clamp(x, -1.0f, 1.0f) : 0.0f;
    setStickSteps(static_cast<int32_t>(std::lround(t * static_cast<float>(kTiltSteps))));
}

void InputState::setStickSteps(int32_t steps) {
    steps = std::clamp(steps, -kTiltSteps, kTiltSteps);
    if (steps == stickSteps) return;
    stickSteps = steps;
    // Derived from the steps, not from the raw reading, so live and replayed runs get the same
    // float: 0.33333 becomes 3333 steps and then 0.3333.
    stickX = static_cast<float>(steps) / static_cast<float>(kTiltSteps);
    note({InputEvent::Kind::Stick, steps, false, {}});
}

void InputState::apply(const InputEvent& e) {
    using K = InputEvent::Kind;
    switch (e.kind) {
        case K::Tilt: setTiltSteps(e.value); break;
        case K::TouchDown: touchDown(e.value, e.pos); break;
        case K::TouchMove: touchMove(e.value, e.pos); break;
        case K::TouchUp: touchUp(e.value, e.pos); break;
        case K::TouchCancel: touchCancel(e.value); break;
        case K::MouseButton: setMouseButton(e.value, e.down); break;
        case K::MousePosition: setMousePosition(e.pos); break;
        case K::Key:
            // Checked before the cast, since Key is one byte wide and 257 would wrap round to
            // Left.
            if (e.value >= 0 && e.value < static_cast<int32_t>(Key::Count)) setKey(static_cast<Key>(e.value), e.down);
            break;
        case K::Focus: setFocus(e.value != 0); break;
        case K::Stick: setStickSteps(e.value); break;
    }
}

void InputState::setMousePosition(Vec2 pos) {
    if (pos == mousePosition) return;
    mousePosition = pos;
    note({InputEvent::Kind::MousePosition, 0, false, pos});
}

void InputState::touchDown(int fingerId, Vec2 pos) {
    // Noted even if the touch is then dropped for lack of a slot; a replay drops it in the same
    // way.
    note({InputEvent::Kind::TouchDown, fingerId, false, pos});
    int i = indexOf(fingerId);
    if (i < 0) {
        if (touchCount >= kMaxTouches) return;
        i = touchCount++;
    }
    Touch& t = touches[static_cast<size_t>(i)];
    t = Touch{};
    // A held-back end left from the slot's earlier touch would finish this new one on the next
    // frame.
    hasPendingEnd_[static_cast<size_t>(i)] = false;
    t.fingerId = fingerId;
    t.position = pos;
    t.phase = TouchPhase::Began;
}

void InputState::touchMove(int fingerId, Vec2 pos) {
    note({InputEvent::Kind::TouchMove, fingerId, false, pos});
    int i = indexOf(fingerId);
    if (i < 0 || ended(i)) return;
    Touch& t = touches[static_cast<size_t>(i)];
    // Moves within a frame add up: x going from 10 to 14 to 20 reports a delta of 10.
    t.deltaPosition = t.deltaPosition + (pos - t.position);
    t.position = pos;
    // A touch that began this frame stays "began" until the next frame.
    if (t.phase != TouchPhase::Began) t.phase = TouchPhase::Moved;
}

void InputState::touchUp(int fingerId, Vec2 pos) {
    note({InputEvent::Kind::TouchUp, fingerId, false, pos});
    int i = indexOf(fingerId);
    if (i < 0 || ended(i)) return;
    Touch& t = touches[static_cast<size_t>(i)];
    t.deltaPosition = t.deltaPosition + (pos - t.position);
    t.position = pos;
    end(i, TouchPhase::Ended);
}

void InputState::touchCancel(int fingerId) {
    note({InputEvent::Kind::TouchCancel, fingerId, false, {}});
    int i = indexOf(fingerId);
    if (i >= 0 && !ended(i)) end(i, TouchPhase::Canceled);
}

bool InputState::ended(int i) const {
    auto r = static_cast<size_t>(i);
    return touches[r].phase == TouchPhase::Ended || touches[r].phase == TouchPhase::Canceled || hasPendingEnd_[r];
}

// A touch still in its Began frame keeps that phase and beginFrame applies the end one frame
// later; in other phases the end shows at once.
void InputState::end(int i, TouchPhase phase) {
    auto r = static_cast<size_t>(i);
    if (touches[r].phase == TouchPhase::Began) {
        hasPendingEnd_[r] = true;
        pendingEnd_[r] = phase;
    } else {
        touches[r].phase = phase;
    }
}

void InputState::setMouseButton(int button, bool down) {
    if (button < 0 || button >= 3) return;
    auto b = static_cast<size_t>(button);
    // Repeats stop here, so the journal holds transitions only. A press and release in one frame
    // leave both edge flags set and the button not held.
    if (down == mouseHeld[b]) return;
    note({InputEvent::Kind::MouseButton, button, down, {}});
    if (down && !mouseHeld[b]) mouseDown[b] = true;
    if (!down && mouseHeld[b]) mouseUp[b] = true;
    mouseHeld[b] = down;
}

void InputState::setKey(Key k, bool down) {
    if (k >= Key::Count) return;
    auto i = static_cast<size_t>(k);
    if (down == keysHeld[i]) return;  // a held key's repeats change nothing
    note({InputEvent::Kind::Key, static_cast<int32_t>(k), down, {}});
    if (down && !keysHeld[i]) keysDown[i] = true;
    if (!down && keysHeld[i]) keysUp[i] = true;
    keysHeld[i] = down;
}

void InputState::setFocus(bool f) {
    if (f == focused) return;
    note({InputEvent::Kind::Focus, f ? 1 : 0, false, {}});
    focused = f;
    if (f)
        focusGained = true;
    else
        focusLost = true;
}

}  // namespace engine

namespace {
const engine::resets::Registration registered{engine::resets::Stage::Systems, [] { engine::Input::reset(); }};
}
