// The scene's touch observer: each frame it walks the platform's touches (and the mouse in a
// development run), finds the touchable collider under each finger, keeps one record per finger
// in a fixed pool of eight and raises touch-down, begin-move, moving, end-move and touch-up on
// the collider found at touch-down, or on its own non-collider events when there is none.
// It has no click or long-press timing and no movement threshold. Nothing here allocates per frame.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/input/input.h"
#include "toolkit/input/DragObserverClientComparer.h"
#include "toolkit/input/IDragObserverHitTest.h"
#include "toolkit/input/ObserverColliderTouchEventHandler.h"
#include "toolkit/input/ObserverMultiTouch.h"
#include "toolkit/input/ObserverRaycastHit.h"
#include "toolkit/input/ObserverTouch.h"
#include "toolkit/input/RaycastHitComparer.h"

namespace engine {
class Camera;
}
class ObserverCollider;

using MultiTouchDispatchDelegate = std::function<void()>;

class DragObserver : public engine::Component, public IDragObserverHitTest {
public:
    static constexpr int32_t MaxTouchCount = 8;
    static constexpr int32_t MouseTouchIndex = 7;
    static_assert(MaxTouchCount == ObserverMultiTouch::kPoolSize);

    // The cached observer, or the one found in the loaded scene; null (logged) when there is none.
    static DragObserver* Instance();
    static void resetStatics();

    DragObserver();

    uint32_t LayerMask = 0xffffffffu;
    engine::Ref<engine::Camera> Cam;  // required; looks along the world z axis
    bool EmulateMouse = false;      // kept only in development runs
    bool UsePhysics = false;
    bool UseObserverColliders = true;
    float RayDepth = 300.0f;  // world units
    IDragObserverHitTest* HitTestDelegate = this;
    MultiTouchDispatchDelegate DispatchDelegate;
    ObserverColliderTouchEventHandler NCTouchUp;
    ObserverColliderTouchEventHandler NCTouchDown;
    ObserverColliderTouchEventHandler NCBeginMove;
    ObserverColliderTouchEventHandler NCMoving;
    ObserverColliderTouchEventHandler NCEndMove;
    std::array<ObserverTouch, MaxTouchCount> Touches;
    std::array<ObserverMultiTouch, MaxTouchCount> MultiTouches;

    void awake() override;
    void start() override;
    void update() override;  // the per-frame step

    void AddClient(ObserverCollider* client);
    void RemoveClient(ObserverCollider* client);
    const std::vector<engine::Ref<ObserverCollider>>& ObserverClients() const { return observerClients; }
    int32_t MouseButton() const { return mouseButton; }

    // `pos` comes in as a screen point and leaves as the world point under it.
    ObserverCollider* DefaultHitTest(engine::Vec3& pos);
    ObserverCollider* HitTest(engine::Vec3& pos) override { return DefaultHitTest(pos); }
    // What a touch at this screen point would take, through HitTestDelegate as the per-frame step
    // asks; the last hit is left as it was. For tools that check a touch before making it.
    ObserverCollider* PeekHitTest(engine::Vec3 screenPoint);
    const engine::RaycastHit& LastHit() const { return lastHit; }
    bool PhysicsHit() const { return physicsHit; }

    int32_t GetFirstTouch() const { return GetNextTouch(-1); }
    int32_t GetNextTouch(int32_t startTouch) const;
    int32_t GetFirstNonMultiTouch() const { return GetNextNonMultiTouch(-1); }
    int32_t GetNextNonMultiTouch(int32_t startTouch) const;
    int32_t FindAvailableTouch() const;
    int32_t FindObserverTouch(int32_t fingerId) const;
    int32_t FindObserverTouch(const ObserverCollider* source) const;
    int32_t FindObserverMultiTouch(int32_t fingerId) const;
    int32_t FindAvailableMultiTouch() const;

    ObserverMultiTouch* CreateMultiTouch(std::span<const int32_t> touchesIdxs);
    ObserverMultiTouch* CreateMultiTouch(std::initializer_list<int32_t> touchesIdxs) {
        return CreateMultiTouch(std::span<const int32_t>(touchesIdxs.begin(), touchesIdxs.size()));
    }
    void EndMultiTouch(ObserverMultiTouch& mt) { mt.EndMultiTouch(); }

    void OnNCTouchUp(ObserverTouch& t) { NCTouchUp(t); }
    void OnNCTouchDown(ObserverTouch& t) { NCTouchDown(t); }
    void OnNCBeginMove(ObserverTouch& t) { NCBeginMove(t); }
    void OnNCMoving(ObserverTouch& t) { NCMoving(t); }
    void OnNCEndMove(ObserverTouch& t) { NCEndMove(t); }

    // One log line: "Touches: N; MultiTouches: M".
    void DebugLog() const;

private:
    void touchPath();
    void mousePath();
    engine::Vec3 screenToWorld(engine::Vec3 screen) const;
    void sortClients();
    void sortHits();

    static inline engine::Ref<DragObserver> instance;

    std::vector<engine::Ref<ObserverCollider>> observerClients;
    std::vector<float> clientZ;  // sort keys, parallel to observerClients during a hit test
    std::vector<engine::RaycastHit> rayHits;
    DragObserverClientComparer comparer;
    RaycastHitComparer raycastHitComparer;
    engine::RaycastHit lastHit;
    bool physicsHit = false;
    engine::Touch virtualMouseTouch;
    int32_t mouseButton = -1;
    ObserverTouch* mouseTouch = nullptr;
    bool saidNoCamera = false;
};
