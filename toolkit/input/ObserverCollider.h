// Makes an object touchable: a hit box from a stored size and offset scaled by the object's own
// scale (rotation ignored), tested in the world x-y plane, and the ten touch events screens
// subscribe to. It registers with the scene's DragObserver before its first frame and never
// unregisters; disabling it (or its object) only makes the hit tests refuse it.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "toolkit/input/ObserverColliderTouchEventHandler.h"
#include "toolkit/input/ObserverRaycastHit.h"

namespace engine {
class MeshRenderer;
class Transform;
}  // namespace engine
class Animation2D;
class ObserverTouch;

class ObserverCollider : public engine::Component {
public:
    // An axis-aligned box by centre and size.
    struct Bounds {
        engine::Vec3 center;
        engine::Vec3 size;
        engine::Vec3 min() const { return center - size * 0.5f; }
        engine::Vec3 max() const { return center + size * 0.5f; }
    };

    ObserverColliderTouchEventHandler TouchUp;
    ObserverColliderTouchEventHandler TouchDown;
    ObserverColliderTouchEventHandler Click;
    ObserverColliderTouchEventHandler DoubleClick;
    ObserverColliderTouchEventHandler LongClick;
    ObserverColliderTouchEventHandler BeginMove;
    ObserverColliderTouchEventHandler Moving;
    ObserverColliderTouchEventHandler EndMove;
    ObserverColliderTouchEventHandler FocusOn;
    ObserverColliderTouchEventHandler FocusOff;

    Animation2D* animation2D = nullptr;  // set by whoever builds a sprite-animated object
    engine::Vec3 ColliderSize;           // before scaling
    engine::Vec3 ColliderPos;            // offset of the box centre, before scaling
    void* UserData = nullptr;            // for client code; never read here

    void awake() override;
    void start() override;

    void OnTouchDown(ObserverTouch& t) { TouchDown(t); }
    void OnTouchUp(ObserverTouch& t) { TouchUp(t); }
    void OnBeginMove(ObserverTouch& t) { BeginMove(t); }
    void OnMoving(ObserverTouch& t) { Moving(t); }
    void OnEndMove(ObserverTouch& t) { EndMove(t); }
    void OnClick(ObserverTouch& t) { Click(t); }
    void OnDoubleClick(ObserverTouch& t) { DoubleClick(t); }
    void OnLongClick(ObserverTouch& t) { LongClick(t); }
    void OnFocusOn(ObserverTouch& t);
    void OnFocusOff(ObserverTouch& t);

    bool HasFocus() const { return hasFocus; }
    void HasFocus(bool on) { hasFocus = on; }  // raises nothing

    engine::Transform* Trans() const { return trans; }
    void UpdateInit();
    // Fits ColliderPos (local units) and ColliderSize (world units) to the renderer's world bounds.
    void UpdateCollider();
    // What a scene editor does when the component is added or reset: re-read the renderer and
    // transform, and fit the box to the renderer when the object is sprite-animated.
    void Reset();

    Bounds RecalculateBounds();
    // The rectangle test against a world point; z plays no part.
    bool HitTest(engine::Vec3 worldPoint);
    // The ray-hit test: only whether this collider can be hit at all.
    bool HitTest(const engine::RaycastHit& hit) const;

    engine::Rect rcBounds;  // rectangle of the latest rectangle test
    const Bounds& bounds() const { return bounds_; }

private:
    bool hasFocus = false;
    engine::Transform* trans = nullptr;
    Bounds bounds_;
    engine::MeshRenderer* ren = nullptr;
};
