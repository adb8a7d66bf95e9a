/*
 * Creates entities through the engine and hands out the shared glow and particle materials. Both
 * meshEntity forms end in emptyEntity, so name, parent and local pose are set in one place before
 * the renderer is added. Each material is made on its first request and the same pointer is
 * returned from then on, so changing it through one user changes it for all.
 */
#include "content/art/art_util.h"

#include "engine/core/engine.h"

namespace content::art::detail {

engine::Entity* emptyEntity(std::string name, engine::Entity* parent, Vec3 localPos, Quat localRot) {
    engine::Entity* e = engine::Engine::get().create(std::move(name), parent);
    e->transform().setLocalPosition(localPos);
    e->transform().setLocalRotation(localRot);
    return e;
}

engine::Entity* meshEntity(std::string name, engine::Entity* parent, const engine::MeshPtr& mesh,
                           const engine::MaterialPtr& mat, Vec3 localPos, Quat localRot) {
    engine::Entity* e = emptyEntity(std::move(name), parent, localPos, localRot);
    e->addComponent<engine::MeshRenderer>(mesh, mat);
    return e;
}

// The builder is turned into a mesh on every call; to place many copies of one shape, build once
// and use the form above.
engine::Entity* meshEntity(std::string name, engine::Entity* parent, const MeshBuilder& b,
                           const engine::MaterialPtr& mat, Vec3 localPos, Quat localRot) {
    return meshEntity(std::move(name), parent, b.build(), mat, localPos, localRot);
}

engine::MaterialPtr glowMaterial() {
    static engine::MaterialPtr m = [] {
        auto mat = std::make_shared<engine::Material>();
        mat->name = "art/glow";
        mat->lit = false;
        return mat;
    }();
    return m;
}

engine::MaterialPtr particleMaterial() {
    static engine::MaterialPtr m = [] {
        auto mat = std::make_shared<engine::Material>();
        mat->name = "art/particle";
        mat->lit = false;
        mat->blend = engine::BlendMode::Alpha;
        mat->depthWrite = false;
        mat->doubleSided = true;
        mat->renderQueue = 10;
        return mat;
    }();
    return m;
}

}  // namespace content::art::detail
