/*
 * Turns platform touches, or the mouse when there are none, into calls on a fixed pool of touch
 * records. Each update hit-tests a point through HitTestDelegate, which also converts it from
 * screen to world, then begins, moves or ends the record that belongs to the finger.
 * DefaultHitTest weighs a physics ray against the registered colliders and leaves its result in
 * lastHit and physicsHit, which BeginTouch receives. The finder methods search the pools by
 * finger, collider or free slot, and return -1 when nothing fits.
 */
#include "toolkit/input/DragObserver.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/resets.h"
#include "engine/platform/application.h"
#include "engine/render/camera.h"
#include "toolkit/input/ObserverCollider.h"

using engine::Input;
using engine::TouchPhase;
using engine::Vec3;

namespace {
// Expands to one element per index, so each record is built with its own slot number, 0 to 7, and
// its owner.
template <class T, size_t... I>
std::array<T, sizeof...(I)> makePool(DragObserver* owner, std::index_sequence<I...>) {
    return {T(static_cast<int32_t>(I), owner)...};
}
// The mouse path ignores movements below this squared distance, (1e-5)^2.
constexpr float kMouseMoveSqrEpsilon = 9.99999944e-11f;
}  // namespace

DragObserver::DragObserver()
    : Touches(makePool<ObserverTouch>(this, std::make_index_sequence<MaxTouchCount>{})),
      MultiTouches(makePool<ObserverMultiTouch>(this, std::make_index_sequence<MaxTouchCount>{})) {
    // Points into this object's own array, so it holds only while the observer stays at the same
    // address.
    mouseTouch = &Touches[MouseTouchIndex];
    observerClients.reserve(64);
    clientZ.reserve(64);
    rayHits.reserve(16);
}

DragObserver* DragObserver::Instance() {
    if (DragObserver* o = instance.get()) return o;
    if (DragObserver* o = engine::Engine::get().findObjectOfType<DragObserver>()) {
        instance = o;
        return o;
    }
    engine::log::error(
        "[DragObserver] Could not locate an DragObserver object. You have to have exactly one DragObserver in the "
        "scene.");
    return nullptr;
}

void DragObserver::resetStatics() { instance.reset(); }

void DragObserver::awake() {
    // The mouse stands in for a finger only in development runs; on a device it never does.
    if (!engine::Application::isEditor) EmulateMouse = false;
}

void DragObserver::start() {
    // Scenes set their values after the component is made; the rule holds for those too.
    if (!engine::Application::isEditor) EmulateMouse = false;
}

void DragObserver::AddClient(ObserverCollider* client) {
    if (!client) return;
    for (const auto& c : observerClients)
        if (c == client) return;
    observerClients.emplace_back(client);
    // Growing the key array along with the client list here means sortClients can resize it
    // without allocating during a hit test.
    clientZ.reserve(observerClients.capacity());
}

void DragObserver::RemoveClient(ObserverCollider* client) {
    auto it = std::find_if(observerClients.begin(), observerClients.end(), [&](const auto& c) { return c == client; });
    // erase keeps the remaining clients in order, so the next insertion sort still has little to
    // do.
    if (it != observerClients.end()) observerClients.erase(it);
}

void DragObserver::update() {
    touchPath();
    if (Input::touchCount() == 0 && EmulateMouse) mousePath();
}

void DragObserver::touchPath() {
    const int n = Input::touchCount();
    for (int i = 0; i < n; ++i) {
        const engine::Touch& touch = Input::getTouch(i);
        Vec3 pos{touch.position.x, touch.position.y, 0};
        // Runs for every phase, although only Began uses the collider: the default test rewrites
        // pos from screen to world, and EndTouch and MoveTouch are given that converted point.
        // With no delegate, pos stays a screen point.
        ObserverCollider* hit = HitTestDelegate ? HitTestDelegate->HitTest(pos) : nullptr;
        switch (touch.phase) {
            case TouchPhase::Ended:
            case TouchPhase::Canceled: {
                int32_t k = FindObserverTouch(touch.fingerId);
                if (k >= 0) Touches[static_cast<size_t>(k)].EndTouch(i, pos);
                break;
            }
            case TouchPhase::Moved: {
                int32_t k = FindObserverTouch(touch.fingerId);
                // A finger without a record, such as one that found the pool full, falls through
                // here with k at -1.
                if (k >= 0) Touches[static_cast<size_t>(k)].MoveTouch(i, pos);
                break;
            }
            case TouchPhase::Began: {
                // A finger that comes down again with no lift seen ends its old record first;
                // else that record would run for ever and, after eight, take every new finger.
                if (int32_t old = FindObserverTouch(touch.fingerId); old >= 0)
                    Touches[static_cast<size_t>(old)].EndTouch(i, pos);
                int32_t k = FindAvailableTouch();
                if (k < 0) break;  // a ninth finger is ignored for its whole life
                if (hit) {
                    // A collider held by a running touch is shared only if that touch has
                    // AllowManyTouches set. Otherwise the new finger still gets a record, but with
                    // no collider. The finger's old record is ended first, so that it is not taken
                    // for the holder.
                    int32_t holder = FindObserverTouch(hit);
                    if (holder >= 0 && !Touches[static_cast<size_t>(holder)].AllowManyTouches) hit = nullptr;
                }
                Touches[static_cast<size_t>(k)].BeginTouch(touch, i, pos, hit, lastHit, physicsHit);
                break;
            }
            case TouchPhase::Stationary: break;
        }
    }
}

void DragObserver::mousePath() {
    const bool leftDown = Input::getMouseButtonDown(0);
    if (leftDown || Input::getMouseButtonDown(1)) {
        Vec3 pos = Input::mousePosition();
        ObserverCollider* hit = HitTestDelegate ? HitTestDelegate->HitTest(pos) : nullptr;
        // The left button wins when both go down in the same frame. From here a value of 0 or more
        // marks a drag in progress, and release sets it back to -1.
        mouseButton = leftDown ? 0 : 1;
        // The index -1 says that no platform touch stands behind this record.
        mouseTouch->BeginTouch(virtualMouseTouch, -1, pos, hit, lastHit, physicsHit);
    } else if (Input::getMouseButtonUp(0) || Input::getMouseButtonUp(1)) {
        mouseTouch->EndTouch(-1, screenToWorld(Input::mousePosition()));
        mouseButton = -1;
    } else if (mouseButton >= 0) {
        Vec3 pos = screenToWorld(Input::mousePosition());
        // Returning early keeps a still mouse from raising a move each frame. With a camera set,
        // the distance is in world units.
        if ((pos - mouseTouch->LastPos).sqrMagnitude() < kMouseMoveSqrEpsilon) return;
        mouseTouch->MoveTouch(-1, pos);
    }
}

Vec3 DragObserver::screenToWorld(Vec3 screen) const {
    const engine::Camera* cam = Cam.get();
    if (!cam) return screen;
    // The incoming z is replaced by 0 before the conversion.
    return cam->screenToWorldPoint({screen.x, screen.y, 0});
}

void DragObserver::sortClients() {
    // Entries whose collider is gone are dropped here rather than tested.
    std::erase_if(observerClients, [](const engine::Ref<ObserverCollider>& c) { return !c; });
    // The dead entries must be gone by now, since the loop below dereferences each one.
    const size_t n = observerClients.size();
    clientZ.resize(n);
    for (size_t i = 0; i < n; ++i) clientZ[i] = comparer.Key(*observerClients[i]);
    // Insertion sort: the list is nearly always sorted already, it keeps equal z in their order
    // (so the result is the same every run), and it needs no scratch memory.
    for (size_t i = 1; i < n; ++i) {
        const float z = clientZ[i];
        engine::Ref<ObserverCollider> c = observerClients[i];
        size_t j = i;
        // Keys and references shift together to stay parallel. With z values 5, 2, 3 the passes
        // give 2, 5, 3 and then 2, 3, 5.
        for (; j > 0 && z < clientZ[j - 1]; --j) {
            clientZ[j] = clientZ[j - 1];
            observerClients[j] = observerClients[j - 1];
        }
        clientZ[j] = z;
        observerClients[j] = c;
    }
}

void DragObserver::sortHits() {
    // Insertion sort by hit-point z: equal z keep the ray cast's order and nothing is allocated.
    for (size_t i = 1; i < rayHits.size(); ++i) {
        engine::RaycastHit h = rayHits[i];
        size_t j = i;
        for (; j > 0 && raycastHitComparer(h, rayHits[j - 1]); --j) rayHits[j] = rayHits[j - 1];
        rayHits[j] = h;
    }
}

ObserverCollider* DragObserver::DefaultHitTest(Vec3& pos) {
    const uint32_t mask = LayerMask;
    const engine::Camera* cam = Cam.get();
    if (!cam && !saidNoCamera) {
        engine::log::error("[DragObserver] no camera set on '" + entity().name + "': touches keep their screen points");
        saidNoCamera = true;
    }

    ObserverCollider* physicsCandidate = nullptr;
    if (UsePhysics && cam) {
        // The ray needs the screen point, so it is built before pos is overwritten with the world
        // point further down.
        engine::Ray ray = cam->screenPointToRay({pos.x, pos.y});
        rayHits.clear();
        engine::Physics::raycastAll(ray, RayDepth, rayHits, mask);
        if (!rayHits.empty()) {
            sortHits();
            // Walks from the back, so hits that the comparer places last are tried first. A
            // collider may refuse the hit, and then the next one is asked.
            for (size_t i = rayHits.size(); i-- > 0;) {
                const engine::RaycastHit& h = rayHits[i];
                ObserverCollider* oc = h.collider ? h.collider->entity().getComponent<ObserverCollider>() : nullptr;
                if (oc && oc->HitTest(h)) {
                    // Written only for an accepted hit; after a miss it still holds an earlier
                    // one, so it is read below only when physicsCandidate is set.
                    lastHit = h;
                    physicsCandidate = oc;
                    break;
                }
            }
        }
    }

    pos = screenToWorld(pos);

    ObserverCollider* colliderCandidate = nullptr;
    if (UseObserverColliders) {
        sortClients();
        for (const auto& ref : observerClients) {
            ObserverCollider* c = ref.get();
            // Bit n of the mask admits layer n: a mask of 8 admits layer 3 alone. The & 31 keeps
            // the shift within the 32 bits.
            if (((mask >> (c->entity().layer & 31)) & 1u) && c->HitTest(pos)) {
                colliderCandidate = c;
                // The list is sorted by ascending z, so the first match has the lowest z of those
                // that accept the point.
                break;
            }
        }
    }

    // The lower z wins, comparing the ray's hit point with the collider's object position. A
    // physics hit at 2 beats a collider at 5, while at equal z the observer collider is kept.
    if (physicsCandidate && colliderCandidate && lastHit.point.z < colliderCandidate->transform().position().z)
        colliderCandidate = nullptr;
    if (colliderCandidate) {
        physicsHit = false;
        return colliderCandidate;
    }
    if (physicsCandidate) {
        physicsHit = true;
        return physicsCandidate;
    }
    return nullptr;
}

ObserverCollider* DragObserver::PeekHitTest(Vec3 screenPoint) {
    // The delegate may overwrite both fields, so they are saved and put back. The point is a
    // by-value parameter, so its conversion does not reach the caller.
    const engine::RaycastHit keptHit = lastHit;
    const bool keptPhysics = physicsHit;
    ObserverCollider* hit = HitTestDelegate ? HitTestDelegate->HitTest(screenPoint) : nullptr;
    lastHit = keptHit;
    physicsHit = keptPhysics;
    return hit;
}

int32_t DragObserver::GetNextTouch(int32_t startTouch) const {
    // Searches strictly after startTouch, so passing back each result walks all running touches: 2
    // looks at slots 3 to 7. Anything below 0 starts at slot 0.
    for (int32_t i = std::max(startTouch + 1, 0); i < MaxTouchCount; ++i)
        if (Touches[static_cast<size_t>(i)].Running) return i;
    return -1;
}

int32_t DragObserver::GetNextNonMultiTouch(int32_t startTouch) const {
    for (int32_t i = std::max(startTouch + 1, 0); i < MaxTouchCount; ++i) {
        const ObserverTouch& t = Touches[static_cast<size_t>(i)];
        if (t.Running && !t.MultiTouch) return i;
    }
    return -1;
}

int32_t DragObserver::FindAvailableTouch() const {
    // The lowest free slot is taken first, so fingers reach slot 7, which the mouse uses, only
    // when the other seven are running.
    for (int32_t i = 0; i < MaxTouchCount; ++i)
        if (!Touches[static_cast<size_t>(i)].Running) return i;
    return -1;
}

int32_t DragObserver::FindObserverTouch(int32_t fingerId) const {
    for (int32_t i = 0; i < MaxTouchCount; ++i) {
        const ObserverTouch& t = Touches[static_cast<size_t>(i)];
        if (t.Running && t.FingerId == fingerId) return i;
    }
    return -1;
}

int32_t DragObserver::FindObserverTouch(const ObserverCollider* source) const {
    // Without this, null would match a running touch that has no collider.
    if (!source) return -1;
    for (int32_t i = 0; i < MaxTouchCount; ++i) {
        const ObserverTouch& t = Touches[static_cast<size_t>(i)];
        if (t.Running && t.TouchCollider.get() == source) return i;
    }
    return -1;
}

int32_t DragObserver::FindObserverMultiTouch(int32_t fingerId) const {
    for (int32_t i = 0; i < MaxTouchCount; ++i) {
        const ObserverTouch& t = Touches[static_cast<size_t>(i)];
        if (t.Running && t.FingerId == fingerId && t.MultiTouch) return i;
    }
    return -1;
}

int32_t DragObserver::FindAvailableMultiTouch() const {
    for (int32_t i = 0; i < MaxTouchCount; ++i)
        if (!MultiTouches[static_cast<size_t>(i)].Running) return i;
    return -1;
}

ObserverMultiTouch* DragObserver::CreateMultiTouch(std::span<const int32_t> touchesIdxs) {
    // The slot number doubles as the MultiTouchId stored in each member touch. With all groups
    // running, null is returned and no touch is changed.
    int32_t slot = FindAvailableMultiTouch();
    if (slot < 0) return nullptr;
    ObserverMultiTouch& mt = MultiTouches[static_cast<size_t>(slot)];
    mt.CreateMultiTouch();
    // A group holds at most the whole pool; indexes outside it are skipped.
    int32_t k = 0;
    for (int32_t idx : touchesIdxs) {
        // Skipped indexes leave no gap: with {1, 9, 4}, touches 1 and 4 land in places 0 and 1 and
        // TouchCount becomes 2.
        if (idx < 0 || idx >= MaxTouchCount || k >= MaxTouchCount) continue;
        ObserverTouch& t = Touches[static_cast<size_t>(idx)];
        t.MultiTouch = true;
        t.MultiTouchId = slot;
        mt.Touches[static_cast<size_t>(k++)] = &t;
    }
    mt.TouchCount = k;
    return &mt;
}

void DragObserver::DebugLog() const {
    int touches = 0, multi = 0;
    for (const auto& t : Touches) touches += t.Running ? 1 : 0;
    for (const auto& m : MultiTouches) multi += m.Running ? 1 : 0;
    engine::log::info("Touches: " + std::to_string(touches) + "; MultiTouches: " + std::to_string(multi));
}

namespace {
// Dropping the cached observer at a reset makes the next Instance call search the scene again.
const engine::resets::Registration registered{engine::resets::Stage::Game, [] { DragObserver::resetStatics(); }};
}
