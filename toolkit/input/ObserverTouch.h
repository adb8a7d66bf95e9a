// The record of one finger (or the mouse) in the observer's fixed pool: where it came down,
// where it is, the collider found at touch-down and its state. BeginTouch/MoveTouch/EndTouch
// route the finger's events; records are made once with the observer and reused.
#pragma once

#include <cstdint>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/input/input.h"
#include "toolkit/input/FingerState.h"
#include "toolkit/input/ObserverRaycastHit.h"

class DragObserver;
class ObserverCollider;

class ObserverTouch {
public:
    explicit ObserverTouch(int32_t touchId);  // Observer from DragObserver::Instance()
    ObserverTouch(int32_t touchId, DragObserver* observer);

    bool Running = false;
    int32_t FingerId = 0;
    int32_t SystemTouchId = 0;
    int32_t MultiTouchId = 0;
    int32_t TouchId = 0;
    engine::Vec3 StartPos;
    engine::Vec3 LastPos;
    engine::Ref<ObserverCollider> TouchCollider;  // empty once its object is destroyed
    FingerState CurrentState = FingerState::Idle;
    bool MultiTouch = false;
    bool SendMessagesWhileMultiTouch = false;
    bool AllowManyTouches = false;
    DragObserver* Observer = nullptr;
    engine::RaycastHit Hit;
    bool IsPhysics = false;
    void* UserData = nullptr;  // for client code; never read here

    // Whether single-touch events are routed normally.
    bool SendMessage() const { return !MultiTouch || SendMessagesWhileMultiTouch; }

    void BeginTouch(const engine::Touch& touch, int32_t systemTouchId, engine::Vec3 startPos, ObserverCollider* obj,
                    const engine::RaycastHit& hit, bool isPhysics);
    void MoveTouch(int32_t systemTouchId, engine::Vec3 pos);
    void EndTouch(int32_t systemTouchId, engine::Vec3 pos);

private:
    // The collider to route to: set, still alive and SendMessage() true; else null.
    ObserverCollider* routedCollider() const;
    void reportToGroup(bool start);
};
