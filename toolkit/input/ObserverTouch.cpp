/*
 * Carries one finger through down, move and end, raising each event on the collider found at
 * touch-down, or on the observer when there is no collider to route to. A touch that belongs to a
 * group also reports each step to it, after the single-touch events.
 */
#include "toolkit/input/ObserverTouch.h"

#include "toolkit/input/DragObserver.h"
#include "toolkit/input/ObserverCollider.h"

ObserverTouch::ObserverTouch(int32_t touchId) : ObserverTouch(touchId, DragObserver::Instance()) {}

ObserverTouch::ObserverTouch(int32_t touchId, DragObserver* observer) : TouchId(touchId), Observer(observer) {}

ObserverCollider* ObserverTouch::routedCollider() const {
    if (!SendMessage()) return nullptr;
    return TouchCollider.get();
}

void ObserverTouch::reportToGroup(bool start) {
    if (!MultiTouch || !Observer) return;
    ObserverMultiTouch& mt = Observer->MultiTouches[static_cast<size_t>(MultiTouchId)];
    if (start) {
        mt.BeginMultiTouch(TouchId);
    } else {
        mt.MultiTouch(TouchId);
    }
}

void ObserverTouch::BeginTouch(const engine::Touch& touch, int32_t systemTouchId, engine::Vec3 startPos,
                               ObserverCollider* obj, const engine::RaycastHit& hit, bool isPhysics) {
    Running = true;
    AllowManyTouches = false;
    FingerId = touch.fingerId;
    SystemTouchId = systemTouchId;
    CurrentState = FingerState::FingerDown;
    IsPhysics = isPhysics;
    TouchCollider = obj;
    Hit = hit;
    StartPos = LastPos = startPos;
    MultiTouch = false;
    SendMessagesWhileMultiTouch = true;

    // Runs once the record is filled but before the collider is looked up, so changes the delegate
    // makes to the record affect the routing below.
    if (Observer && Observer->DispatchDelegate) Observer->DispatchDelegate();

    if (ObserverCollider* c = routedCollider()) {
        c->OnTouchDown(*this);
    } else if (Observer) {
        Observer->OnNCTouchDown(*this);
    }
    // MultiTouch was cleared above, so this reports only if the delegate or a touch-down handler
    // has since set it.
    reportToGroup(true);
}

void ObserverTouch::MoveTouch(int32_t systemTouchId, engine::Vec3 pos) {
    LastPos = pos;
    SystemTouchId = systemTouchId;
    ObserverCollider* c = routedCollider();
    if (CurrentState == FingerState::FingerMove) {
        if (c) {
            c->OnMoving(*this);
        } else if (Observer) {
            Observer->OnNCMoving(*this);
        }
    } else {
        // The first move after touch-down raises begin-move and later ones raise moving. The state
        // changes first, so the begin-move handler already sees FingerMove.
        CurrentState = FingerState::FingerMove;
        if (c) {
            c->OnBeginMove(*this);
        } else if (Observer) {
            Observer->OnNCBeginMove(*this);
        }
    }
    reportToGroup(false);
}

void ObserverTouch::EndTouch(int32_t systemTouchId, engine::Vec3 pos) {
    SystemTouchId = systemTouchId;
    LastPos = pos;
    // A grouped touch with its messages switched off skips both events but still ends and reports
    // to its group.
    if (SendMessage()) {
        if (CurrentState == FingerState::FingerMove) {
            // Looked up again before each event: the end-move handler may have destroyed it.
            if (ObserverCollider* c = TouchCollider.get()) {
                c->OnEndMove(*this);
            } else if (Observer) {
                Observer->OnNCEndMove(*this);
            }
        }
        if (ObserverCollider* c = TouchCollider.get()) {
            c->OnTouchUp(*this);
        } else if (Observer) {
            Observer->OnNCTouchUp(*this);
        }
    }
    // The group's delegate sees the state Ended while Running is still true; Running drops only
    // after that report.
    CurrentState = FingerState::Ended;
    reportToGroup(false);
    Running = false;
}
