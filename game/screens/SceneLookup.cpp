/*
 * Small stateless helpers that the selection screens call while handling touches. Lookups that
 * find nothing give an empty name or null, and setLook accepts null, so a touch on no collider
 * passes through harmlessly.
 */
#include "game/screens/SceneLookup.h"

#include "engine/core/engine.h"
#include "engine/render/renderer.h"
#include "toolkit/input/ObserverCollider.h"
#include "toolkit/input/ObserverTouch.h"

namespace scene {

std::string buttonName(const ObserverTouch& t) {
    ObserverCollider* c = t.TouchCollider.get();
    return c ? c->entity().name : std::string();
}

engine::TextLabel* textAt(std::string_view path) {
    engine::Entity* e = engine::find(path);
    return e ? e->getComponentInChildren<engine::TextLabel>() : nullptr;
}

void setLook(ObserverCollider* c, const char* material) {
    if (c)
        if (auto* r = c->entity().getComponent<engine::MeshRenderer>()) r->setMaterial(material);
}

void setLook(const ObserverTouch& t, const char* material) { setLook(t.TouchCollider.get(), material); }

// The arrows and back button keep the 0.1 s linear base and set only the amounts; for other
// buttons the whole set is replaced, time and easing included.
engine::TweenArgs selectionPunch(std::string_view button, const engine::TweenArgs& other) {
    engine::TweenArgs punch{.time = 0.1f, .easetype = "linear"};
    if (button == "buttonprev" || button == "buttonnext") {
        punch.x = 0.1f, punch.y = 0.22f, punch.z = 0.2f;
    } else if (button == "buttonback") {
        punch.x = 0.25f, punch.y = 0.5f, punch.z = 0.45f;
    } else {
        punch = other;
    }
    return punch;
}

// With 5 entries, shown runs from 0 to 4: "buttonnext" at 4 and "buttonprev" at 0 both give 0.
int carouselStep(std::string_view button, bool moving, int shown, int total) {
    if (moving) return 0;
    if (button == "buttonprev" && shown >= 1) return -1;
    if (button == "buttonnext" && shown < total - 1) return +1;
    return 0;
}

}  // namespace scene
