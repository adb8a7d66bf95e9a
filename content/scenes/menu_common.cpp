#include "content/scenes/menu_common.h"

#include <memory>

#include "content/art/art.h"
#include "content/scenes/driving_ui.h"
#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "toolkit/input/DragObserver.h"

namespace content::scenes {

using engine::Color;
using engine::Engine;
using engine::Entity;

Entity* buildMenuCamera() {
    Entity* cam = Engine::get().create("Main Camera");
    cam->tag = "MainCamera";
    auto* c = cam->addComponent<engine::Camera>();
    c->orthographic = true;
    c->orthographicSize = kMenuCameraSize;
    c->nearClipPlane = 0.1f;
    c->farClipPlane = 100;
    c->clearFlags = engine::ClearFlags::SolidColor;
    c->backgroundColor = Color::rgb(0x141544);
    auto* observer = cam->addComponent<DragObserver>();
    observer->Cam = c;
    return cam;
}

Entity* buildMenuBackdrop(float z, engine::Vec3 scale) {
    auto m = std::make_shared<engine::Mesh>();
    m->name = "mainbg";
    const float h = kMenuBackdropSide * 0.5f;
    // In the plane's own x-z, v running up its z, which the turn below points up the screen.
    m->positions = {{-h, 0, -h}, {-h, 0, h}, {h, 0, h}, {h, 0, -h}};
    m->normals.assign(4, {0, 1, 0});
    m->colors.assign(4, Color{1, 1, 1, 1});
    m->uvs = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    m->indices = {0, 1, 2, 0, 2, 3};
    auto mat = art::texturedMaterial("menu/backdrop", art::menuBackdropTexture());
    // Behind everything: it need not write depth over the whole screen (it still tests it, since
    // small meshes may be drawn before it).
    mat->blend = engine::BlendMode::Opaque;
    mat->depthWrite = false;
    mat->doubleSided = true;
    mat->renderQueue = -100;
    Entity* bg = Engine::get().create("mainbg");
    bg->addComponent<engine::MeshRenderer>(m, mat);
    bg->transform().setPosition({0, 0, z});
    bg->transform().setEulerAngles({-90, 0, 0});
    bg->transform().setLocalScale(scale);
    return bg;
}

Entity* menuLabel(Entity* parent, const std::string& name, const std::string& text, engine::Vec3 at, float size,
                  Color color) {
    Entity* e = Engine::get().create(name, parent);
    e->transform().setLocalPosition(at);
    auto* t = e->addComponent<engine::TextLabel>();
    t->characterSize = size;
    t->outline = 0.1f;
    t->setColor(color);
    t->setText(text);
    return e;
}

void registerMenuMaterials() {
    Engine& eng = Engine::get();
    if (!eng.resource<engine::Material>("mats/mainmenubtns"))
        eng.addResource<engine::Material>("mats/mainmenubtns", flatMaterial("mats/mainmenubtns", Color::rgb(0x4a3a9e)));
    if (!eng.resource<engine::Material>("mats/mainmenubtnslight"))
        eng.addResource<engine::Material>("mats/mainmenubtnslight", flatMaterial("mats/mainmenubtnslight", Color::rgb(0x8a7ae0)));
    if (!eng.resource<engine::Material>("mats/soundon"))
        eng.addResource<engine::Material>("mats/soundon",
                                          art::texturedMaterial("mats/soundon", art::menuIconTexture(art::MenuIcon::Sound)));
    if (!eng.resource<engine::Material>("mats/soundoff"))
        eng.addResource<engine::Material>(
            "mats/soundoff", art::texturedMaterial("mats/soundoff", art::menuIconTexture(art::MenuIcon::SoundOff)));
}

}  // namespace content::scenes
