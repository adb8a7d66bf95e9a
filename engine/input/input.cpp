#include "engine/input/input.h"
#include "engine/core/resets.h"

namespace engine {

InputState& Input::state() {
    static InputState s;
    return s;
}

void Input::reset() {
    state() = InputState{};
    touchSupported = true;
    pointerCaptured = false;
}

int InputState::indexOf(int fingerId) const {
    for (int i = 0; i < touchCount; ++i)
        if (touches[static_cast<size_t>(i)].fingerId == fingerId) return i;
    return -1;
}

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
    for (int i = w; i < touchCount; ++i) hasPendingEnd_[static_cast<size_t>(i)] = false;
    touchCount = w;
    mouseDown = {};
    mouseUp = {};
    keysDown.reset();
    keysUp.reset();
    focusLost = focusGained = false;
}

void InputState::touchDown(int fingerId, Vec2 pos) {
    int i = indexOf(fingerId);
    if (i < 0) {
        if (touchCount >= kMaxTouches) return;
        i = touchCount++;
    }
    Touch& t = touches[static_cast<size_t>(i)];
    t = Touch{};
    hasPendingEnd_[static_cast<size_t>(i)] = false;
    t.fingerId = fingerId;
    t.position = pos;
    t.phase = TouchPhase::Began;
}

void InputState::touchMove(int fingerId, Vec2 pos) {
    int i = indexOf(fingerId);
    if (i < 0 || ended(i)) return;
    Touch& t = touches[static_cast<size_t>(i)];
    t.deltaPosition = t.deltaPosition + (pos - t.position);
    t.position = pos;
    // A touch that began this frame stays "began" until the next frame.
    if (t.phase != TouchPhase::Began) t.phase = TouchPhase::Moved;
}

void InputState::touchUp(int fingerId, Vec2 pos) {
    int i = indexOf(fingerId);
    if (i < 0 || ended(i)) return;
    Touch& t = touches[static_cast<size_t>(i)];
    t.deltaPosition = t.deltaPosition + (pos - t.position);
    t.position = pos;
    end(i, TouchPhase::Ended);
}

void InputState::touchCancel(int fingerId) {
    int i = indexOf(fingerId);
    if (i >= 0 && !ended(i)) end(i, TouchPhase::Canceled);
}

bool InputState::ended(int i) const {
    auto r = static_cast<size_t>(i);
    return touches[r].phase == TouchPhase::Ended || touches[r].phase == TouchPhase::Canceled || hasPendingEnd_[r];
}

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
    if (down && !mouseHeld[b]) mouseDown[b] = true;
    if (!down && mouseHeld[b]) mouseUp[b] = true;
    mouseHeld[b] = down;
}

void InputState::setKey(Key k, bool down) {
    if (k >= Key::Count) return;
    auto i = static_cast<size_t>(k);
    if (down && !keysHeld[i]) keysDown[i] = true;
    if (!down && keysHeld[i]) keysUp[i] = true;
    keysHeld[i] = down;
}

void InputState::setFocus(bool f) {
    if (f == focused) return;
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
