/*
 * Turns an entity into a screen point and, where needed, a refusal. aimTap picks a camera by
 * whether the entity has a touch box of its own, projects a world point through it, then runs
 * ordered checks, the first that fails giving the message. The touch observer is asked last, about
 * a point already known to be on the screen. Nothing is stored between calls.
 */
#include "app/tap_locator.h"

#include <cstdio>

#include "engine/core/engine.h"
#include "engine/core/screen.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "toolkit/input/DragObserver.h"
#include "toolkit/input/ObserverCollider.h"

namespace app {
namespace {

std::string quoted(const engine::Entity& e) {
    std::string q;
    q.reserve(e.name.size() + 2);
    q.append(1, '\'').append(e.name).append(1, '\'');
    return q;
}

// The climb starts at the part itself, so an entity counts as part of itself.
bool isPartOf(const engine::Entity& part, const engine::Entity& whole) {
    for (const engine::Transform* t = &part.transform(); t; t = t->parent())
        if (&t->entity() == &whole) return true;
    return false;
}

// The camera drawn last among those that draw this object's layer: what a finger sees on top.
const engine::Camera* topCameraFor(const engine::Entity& e) {
    const auto& cams = engine::Camera::allCameras();
    // Walked from the back, so the list has to be in drawing order.
    for (auto it = cams.rbegin(); it != cams.rend(); ++it)
        if ((*it)->sees(e.layer)) return *it;
    return nullptr;
}

}  // namespace

bool onScreen(engine::Vec2 p) {
    // The far edges are excluded: at a width of 640, x = 639.5 is on the screen and 640 is off it.
    return p.x >= 0 && p.y >= 0 && p.x < static_cast<float>(engine::Screen::width) &&
           p.y < static_cast<float>(engine::Screen::height);
}

std::string pointText(engine::Vec2 p) {
    auto num = [](float v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.6g", static_cast<double>(v) + 0.0);  // + 0.0: no "-0"
        return std::string(buf);
    };
    std::string out = "(";
    out.append(num(p.x)).append(", ").append(num(p.y)).append(")");
    return out;
}

TapAim aimTap(engine::Entity& e) {
    TapAim aim;
    // Looked up directly rather than through DragObserver::Instance(), which logs when absent.
    DragObserver* observer = engine::Engine::get().findObjectOfType<DragObserver>();
    const engine::Camera* observerCam = observer ? observer->Cam.get() : nullptr;
    ObserverCollider* own = e.getComponent<ObserverCollider>();

    engine::Vec3 s;
    if (own) {
        if (!observerCam) {
            aim.refusal = quoted(e) + " cannot be touched: the scene has no touch observer with a camera";
            return aim;
        }
        s = observerCam->worldToScreenPoint(own->RecalculateBounds().center);
    } else {
        const engine::Camera* cam = topCameraFor(e);
        if (!cam) {
            aim.refusal = quoted(e) + " is drawn by no camera";
            return aim;
        }
        s = cam->worldToScreenPoint(e.transform().position());
    }
    // Set ahead of the checks below, so their refusals still carry the point; the two early
    // returns above leave it unset.
    aim.at = {s.x, s.y};

    if (!e.activeInHierarchy()) {
        aim.refusal = quoted(e) + " is inactive";
    } else if (own && !own->enabled()) {
        aim.refusal = quoted(e) + " has its touch box switched off";
    } else if (!onScreen(aim.at) || s.z <= 0) {
        // Also reached when the pixel is on the screen but its depth is not positive.
        aim.refusal = quoted(e) + " is off screen at " + pointText(aim.at);
    } else if (engine::Input::pointerCaptured) {
        aim.refusal = quoted(e) + " is covered by a full-screen overlay";
    } else if (observer && e.inSimulation) {
        // What is no part of the simulation (a watched replay's controls) takes its taps before
        // the scene's touch observer does: nothing of the scene covers it.
        ObserverCollider* first = observer->PeekHitTest({aim.at.x, aim.at.y, 0});
        // A touchable must be the first hit itself, so even its own child in front refuses the
        // tap. An object without a touch box passes when nothing is hit, or when the hit is itself
        // or a descendant.
        if (own && !first) {
            aim.refusal = quoted(e) + " is not found by the touch observer at " + pointText(aim.at);
        } else if (own ? first != own : first && !isPartOf(first->entity(), e)) {
            aim.refusal = quoted(e) + " is covered by " + quoted(first->entity());
        }
    }
    return aim;
}

}  // namespace app
