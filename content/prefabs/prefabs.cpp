/*
 * Registers factories under resource paths, each building a fresh object from an art model plus
 * the tag, trigger and game components that play relies on. Factories read outside state when they
 * run, not when they are registered, so the finish line follows the theme selected at that moment.
 * Airplane textures are the exception: they are requested during registration itself.
 */
#include "content/prefabs/prefabs.h"

#include <cstring>
#include <string>

#include "content/art/art.h"
#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/render/material.h"
#include "game/data/CommonFunctions.h"
#include "game/level/carscript.h"
#include "game/level/removeobjects.h"
#include "game/level/rotateobject.h"
#include "game/level/rotatewheel.h"
#include "game/screens/carselection.h"

namespace content::prefabs {
namespace {

using engine::Engine;
using engine::Entity;
using engine::Vec3;

// The name serves as the end of the resource path, the root entity's name and the key for
// collectibleTag.
struct Pickup {
    const char* name;
    // Passed to art::buildCollectible to choose the model.
    int kind;
    const char* tag;
};
// The coin is the top tier; fruit and soda the bottom, cake and pizza between.
constexpr Pickup kPickups[] = {
    {"collectibles_apple", 0, "collect_100"}, {"collectibles_cake", 1, "collect_200"},
    {"collectibles_kiwi", 2, "collect_100"},  {"collectibles_pizza", 3, "collect_200"},
    {"collectibles_sodacan", 4, "collect_100"}, {"collectibles_coin", 5, "collect_500"},
};

// A trigger box around whatever the model draws, or `fallback` when it draws nothing yet.
void boxAroundModel(Entity* e, Vec3 fallback) {
    // The model must already be complete, because its bounds are measured once here and parts
    // added later would not widen the box.
    auto* box = e->addComponent<engine::BoxCollider>();
    box->isTrigger = true;
    Vec3 mn, mx;
    if (content::art::treeBounds(e, mn, mx)) {
        box->center = (mn + mx) * 0.5f;
        box->size = mx - mn;
    } else {
        // Half the height puts the box's bottom at y = 0: the player car's 1.4 gives a centre of
        // 0.7 and a span from 0 to 1.4.
        box->center = {0, fallback.y * 0.5f, 0};
        box->size = fallback;
    }
}

// Wheels are looked up by name, and one the model lacks is skipped.
void spinWheels(Entity* car) {
    for (const char* w : {"wheel_fl", "wheel_fr", "wheel_rl", "wheel_rr"})
        if (engine::Transform* t = car->transform().find(w)) t->entity().addComponent<rotatewheel>()->rotationSide = "right";
}

// Keeps the finish line's look at its natural size whatever scale the theme gives the root,
// whose scaled unit box is the trigger across the road.
class FinishLineLook : public engine::Component {
public:
    engine::Ref<Entity> look;
    // Works from the root's final scale and height, so those must be set before this runs; later
    // changes are not followed. With scale {20, 0.1, 6} at y = 0.05, the look gets scale {0.05,
    // 10, 0.167} and local y -0.5, which is -0.05 in world units and brings it back to y = 0.
    void start() override {
        if (!look) return;
        const Vec3 s = transform().lossyScale();
        const Vec3 p = transform().position();
        // A zero scale on an axis gives 1 rather than a division by zero.
        auto inv = [](float v) { return v != 0 ? 1 / v : 1.0f; };
        look->transform().setLocalScale({inv(s.x), inv(s.y), inv(s.z)});
        look->transform().setLocalPosition({0, -p.y * inv(s.y), 0});
    }
};

Entity* makePlayerCar(int index) {
    Entity* car = content::art::buildPlayerCar(index);
    car->name = CommonFunctions::carKey(index);
    car->tag = "Player";
    boxAroundModel(car, {2, 1.4f, 4.2f});
    spinWheels(car);
    car->addComponent<carscript>();
    return car;
}

Entity* makeFinishLine() {
    Entity* root = Engine::get().create("finishline");
    root->tag = "finishline";
    root->transform().setLocalScale({20, 0.1f, 6});  // city and jungle keep this
    auto* box = root->addComponent<engine::BoxCollider>();
    box->isTrigger = true;
    // Multiplied by the root's scale above, this is 20 wide, 3 high and 6 deep.
    box->size = {1, 30, 1};  // tall enough in its flattened scale to catch the car
    // Read on each build, so the theme must be selected before the finish line is created; an
    // empty or unknown name gets the city road's width.
    const std::string& env = carselection::selectedEnv;
    const float half = content::art::look(content::art::themeFromName(env)).roadHalfWidth + 0.6f;
    Entity* look = content::art::buildFinishLine(half);
    look->name = "look";
    look->transform().setParent(&root->transform(), false);
    root->addComponent<FinishLineLook>()->look = look;
    return root;
}

// The spin goes on the inner "model" node while the tag, trigger and removeobjects sit on the
// root, so turning the model leaves the trigger still.
Entity* makePickup(const Pickup& p) {
    Entity* root = Engine::get().create(p.name);
    root->tag = p.tag;
    Entity* model = content::art::buildCollectible(p.kind);
    model->transform().setParent(&root->transform(), false);
    if (engine::Transform* spin = model->transform().find("model"))
        spin->entity().addComponent<rotateobject>()->rotatingSide = "forward";
    auto* sphere = root->addComponent<engine::SphereCollider>();
    sphere->isTrigger = true;
    sphere->radius = 1.2f;
    // With radius 1.2 the trigger reaches from y = -0.4 to y = 2.0.
    sphere->center = {0, 0.8f, 0};
    root->addComponent<removeobjects>();
    return root;
}

// Laid out like makePickup but with a larger trigger, from y = -0.6 to y = 2.6.
Entity* makeTimePower() {
    Entity* root = Engine::get().create("collectibles_timepower");
    root->tag = "timepower";
    Entity* model = content::art::buildTimePower();
    model->transform().setParent(&root->transform(), false);
    if (engine::Transform* spin = model->transform().find("model"))
        spin->entity().addComponent<rotateobject>()->rotatingSide = "forward";
    auto* sphere = root->addComponent<engine::SphereCollider>();
    sphere->isTrigger = true;
    sphere->radius = 1.6f;
    sphere->center = {0, 1, 0};
    root->addComponent<removeobjects>();
    return root;
}

}  // namespace

// Expects the bare resource name without its path, and not null, since strcmp reads it. Names
// outside kPickups give null, including "collectibles_timepower", whose tag is set in
// makeTimePower.
const char* collectibleTag(const char* name) {
    for (const auto& p : kPickups)
        if (std::strcmp(p.name, name) == 0) return p.tag;
    return nullptr;
}

void registerAll() {
    Engine& eng = Engine::get();
    for (int i = 0; i < CommonFunctions::totalPlayerCars; ++i)
        eng.registerPrefab("prefabs/playercars/" + CommonFunctions::carKey(i), [i] { return makePlayerCar(i); });
    eng.registerPrefab("prefabs/finishline", makeFinishLine);
    // Capturing by reference works because p refers to an element of kPickups, which lives as long
    // as the program; the loop counters i and v are captured by value because they end with their
    // loops.
    for (const auto& p : kPickups)
        eng.registerPrefab(std::string("prefabs/collectibles/") + p.name, [&p] { return makePickup(p); });
    eng.registerPrefab("prefabs/collectibles/collectibles_timepower", makeTimePower);
    for (int v = 0; v < content::art::kExplosionVariants; ++v)
        eng.registerPrefab("prefabs/explosions/carcollision" + std::to_string(v), [v] {
            Entity* e = content::art::buildExplosion(v);
            // The delay is set at creation, so whoever spawns the effect need not remove it and
            // must not keep the pointer beyond 1.5 seconds.
            Engine::get().destroy(e, 1.5f);  // the burst is over by then
            return e;
        });
    for (int i = 0; i < content::art::kAirplaneLiveries; ++i)
        eng.addResource<engine::Texture>("airplaneTex/airplane_" + std::to_string(i), content::art::airplaneTexture(i));
    eng.registerPrefab(kScreenEffects, buildScreenEffects);
}

}  // namespace content::prefabs
