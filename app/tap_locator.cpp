#include "app/tap_locator.h"

#include "app/runner.h"
#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "toolkit/input/DragObserver.h"
#include "toolkit/input/ObserverCollider.h"

namespace app {

std::optional<engine::Vec2> locateTouchableTap(engine::Entity& e) {
    auto* oc = e.getComponent<ObserverCollider>();
    if (!oc) return std::nullopt;
    // Looked up directly rather than through DragObserver::Instance(), which logs when absent.
    auto* observer = engine::Engine::get().findObjectOfType<DragObserver>();
    const engine::Camera* cam = observer ? observer->Cam.get() : nullptr;
    if (!cam) return std::nullopt;
    engine::Vec3 s = cam->worldToScreenPoint(oc->RecalculateBounds().center);
    return engine::Vec2{s.x, s.y};
}

void installTapLocator() { setTapLocator(locateTouchableTap); }

}  // namespace app
