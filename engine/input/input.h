// One frame's input as plain data: touches, mouse, keys, acceleration, focus.
// Backends (headless runner, SDL) write it through InputState before each frame; game code
// reads it through Input. Fixed-size arrays: reading and writing never allocate.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position;       // pixels, origin bottom-left
    Vec2 deltaPosition;  // since the last frame
    float deltaTime = 0;
    int tapCount = 1;
    TouchPhase phase = TouchPhase::Began;
};

enum class Key : uint8_t {
    None, Left, Right, Up, Down, A, D, W, S, Escape, Back, Space, Enter, F11, P, M,
    Count
};

// One change to the input as it reached the game, in the order it came: what a replay holds.
struct InputEvent {
    enum class Kind : uint8_t { Tilt, TouchDown, TouchMove, TouchUp, TouchCancel, MouseButton, MousePosition, Key, Focus, Stick };
    Kind kind = Kind::Tilt;
    int32_t value = 0;  // tilt or stick steps, finger id, button, key, focus
    bool down = false;  // mouse button and key
    Vec2 pos;           // touches and the mouse
    bool operator==(const InputEvent&) const = default;
};

class InputState {
public:
    static constexpr int kMaxTouches = 16;

    // Called by the backend at the start of each frame, before new events: ended and
    // cancelled touches leave, began/moved become stationary, the edge flags clear.
    void beginFrame();

    // Touch events (pixels, origin bottom-left). A touch that begins and ends within one
    // frame is reported as began this frame and ended the next, so no tap goes unseen.
    void touchDown(int fingerId, Vec2 pos);
    void touchMove(int fingerId, Vec2 pos);
    void touchUp(int fingerId, Vec2 pos);
    void touchCancel(int fingerId);

    void setMouseButton(int button, bool down);
    void setMousePosition(Vec2 pos);
    void setKey(Key k, bool down);
    // A motion reading (the sensor's, or a scripted tilt); the sideways tilt the car steers with
    // is taken from it here, quantised to whole steps, so the simulation runs on exactly the value
    // a replay keeps.
    void setAcceleration(Vec3 a);
    void setTiltSteps(int32_t steps);
    // A gamepad's left stick pushed sideways (-1 .. 1, its dead zone already removed), quantised
    // to whole steps as the tilt is.
    void setStick(float x);
    void setStickSteps(int32_t steps);
    void setFocus(bool focused);
    // Text for a field being edited (see Input::textEntry): characters as they are typed, in
    // order, with '\b' for each press of Backspace (its repeats too); or, from a platform whose
    // own field does the editing (the web page's), the field's whole text, and whether the player
    // confirmed it (Enter, "done") or gave it up (Escape, leaving the field). Menus only: none of
    // it is journaled, and the simulation never reads it.
    void typeText(const std::string& utf8);
    void setFieldText(const std::string& utf8);
    enum class FieldEnd : uint8_t { None, Done, Cancel };
    void endField(FieldEnd how);
    // Applies one recorded change as the backend's own call would have made it.
    void apply(const InputEvent& e);

    // Steps per unit of tilt (1 = lying on its side): ten-thousandths, so the steering's percent
    // thresholds fall on whole steps and a tilt moves them by at most half of one.
    static constexpr int32_t kTiltSteps = 10000;
    // The quantised sideways tilt of an acceleration: x over the length, in steps.
    static int32_t tiltStepsOf(Vec3 a);
    // Each change is appended here while it is set (a recording run); never read by the game.
    std::vector<InputEvent>* journal = nullptr;

    // Read side.
    int touchCount = 0;
    std::array<Touch, kMaxTouches> touches{};
    Vec2 mousePosition;
    std::array<bool, 3> mouseHeld{};
    std::array<bool, 3> mouseDown{};
    std::array<bool, 3> mouseUp{};
    std::bitset<static_cast<size_t>(Key::Count)> keysHeld, keysDown, keysUp;
    Vec3 acceleration{0, 0, -1};  // device lying flat: gravity into the screen
    int32_t tiltSteps = 0;        // what the simulation reads of it
    // Whether a motion sensor's reading (or a scripted tilt) has arrived since start-up; a
    // device without one, or whose page was refused it, never sets it.
    bool motionSeen = false;
    // A gamepad's left stick pushed sideways, -1 .. 1: what the simulation reads of it, a whole
    // number of steps; set through setStick.
    float stickX = 0;
    int32_t stickSteps = 0;
    bool focused = true;
    bool focusLost = false;    // this frame
    bool focusGained = false;  // this frame
    bool quit = false;
    // This frame's text (see typeText).
    std::string typed;
    bool fieldTextSet = false;
    std::string fieldText;
    FieldEnd fieldEnd = FieldEnd::None;

private:
    void note(const InputEvent& e) {
        if (journal) journal->push_back(e);
    }
    int indexOf(int fingerId) const;
    void end(int index, TouchPhase phase);
    bool ended(int index) const;  // ended, cancelled, or about to be
    // The end (Ended or Canceled) held back for a touch that is still in its Began frame.
    std::array<TouchPhase, kMaxTouches> pendingEnd_{};
    std::array<bool, kMaxTouches> hasPendingEnd_{};
};

// A text field the game is editing: while `active`, the platform hands over typed text (SDL's
// text input; the web page shows a field of its own over the canvas, holding `text` and at most
// `maxLength` characters, so a phone brings up its keyboard).
struct TextEntry {
    bool active = false;
    std::string text;
    int maxLength = 0;
};

// Where on the screen a tap begins editing a text field (pixels, origin bottom-left; an empty
// rectangle for nowhere), and the text and length the field would start with. The web page shows
// and focuses its own field inside such a tap, as a phone that brings up its keyboard only within
// a tap (iOS) needs: the game hears of the tap a frame later, too late for that.
struct TextFieldSpot {
    Rect at;
    std::string text;
    int maxLength = 0;
};

class Input {
public:
    static InputState& state();
    static void reset();

    // While something draws over the whole game (a full-screen ad), the game sees no touches
    // and no mouse buttons; that overlay reads InputState itself.
    static inline bool pointerCaptured = false;

    static int touchCount() { return pointerCaptured ? 0 : state().touchCount; }
    // Out of range gives an empty ended touch rather than a stale or wild one.
    static const Touch& getTouch(int i) {
        static const Touch none{-1, {}, {}, 0, 0, TouchPhase::Ended};
        return i >= 0 && i < state().touchCount ? state().touches[static_cast<size_t>(i)] : none;
    }
    static bool getMouseButton(int b) { return !pointerCaptured && inRange(b) && state().mouseHeld[static_cast<size_t>(b)]; }
    static bool getMouseButtonDown(int b) { return !pointerCaptured && inRange(b) && state().mouseDown[static_cast<size_t>(b)]; }
    static bool getMouseButtonUp(int b) { return !pointerCaptured && inRange(b) && state().mouseUp[static_cast<size_t>(b)]; }
    static Vec3 mousePosition() { return {state().mousePosition.x, state().mousePosition.y, 0}; }
    static bool getKey(Key k) { return k < Key::Count && state().keysHeld[static_cast<size_t>(k)]; }
    static bool getKeyDown(Key k) { return k < Key::Count && state().keysDown[static_cast<size_t>(k)]; }
    static bool getKeyUp(Key k) { return k < Key::Count && state().keysUp[static_cast<size_t>(k)]; }
    static Vec3 acceleration() { return state().acceleration; }
    // The sideways tilt the car steers with, in [-1, 1], a whole number of steps.
    static float tilt() { return static_cast<float>(state().tiltSteps) / static_cast<float>(InputState::kTiltSteps); }
    // A text field the game is editing (see TextEntry).
    static inline TextEntry textEntry;
    // Where on the screen a tap begins editing a text field (see TextFieldSpot).
    static inline TextFieldSpot textFieldSpot;
    // Whether touches are available on this platform (Android, or a desktop with a touch screen).
    static inline bool touchSupported = true;

private:
    static bool inRange(int b) { return b >= 0 && b < 3; }
};

}  // namespace engine
