#include "content/scenes/menu_common.h"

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

Entity* buildMenuBackdrop(float z, engine::Vec3 scale, float side) {
    auto mat = flatMaterial("ui/mainbg");
    // Behind everything and writing no depth: on a software rasteriser the depth writes of a
    // full-screen layer cost as much as its colour. It still tests depth, since small meshes
    // merged into one stream may be drawn before it.
    mat->depthWrite = false;
    mat->renderQueue = -100;
    Entity* bg = Engine::get().create("mainbg");
    bg->addComponent<engine::MeshRenderer>(art::menuBackdropMesh(side), mat);
    bg->transform().setPosition({0, 0, z});
    // Its local z runs up the screen, so the width rows' (x, 1, z) scales size it across and up.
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
