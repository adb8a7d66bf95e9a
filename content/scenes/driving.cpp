// The five driving scenes: one assembly, dressed per theme by the art module.
#include <cmath>
#include <string>
#include <string_view>

#include "content/art/art.h"
#include "content/art/sprites.h"
#include "content/shapes.h"
#include "content/scenes/scenes.h"
#include "content/scenes/driving_ui.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/screen.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "game/level/Smoothfollow.h"
#include "game/level/TrafficCar.h"
#include "game/level/addcar.h"
#include "game/level/airplane.h"
#include "game/level/createtrack.h"
#include "game/level/gameplayUI.h"
#include "game/level/lightflicker.h"
#include "game/level/progressbar.h"
#include "game/level/removeobjects.h"
#include "toolkit/anim/Animation2D.h"
#include "game/level/rotatewheel.h"

namespace content::scenes {
namespace {

using engine::Color;
using engine::Engine;
using engine::Entity;
using engine::Vec3;
namespace art = content::art;

constexpr float kUiY = kUiCameraY;  // the HUD is on its own layer, seen only by its camera
constexpr int kTrafficPool = 14;    // the builder keeps at most 12 on the road
constexpr float kRoadLength = createtrack::roadPieceLength;

// Where the countdown swoop starts: low and close behind the car, looking down the road.
constexpr Vec3 kCameraStart{0, art::kDrivingEyeHeight, 180};
constexpr float kCameraStartPitch = 22;

// Sound objects under "scenesounds" and the clip each plays.
struct SoundSpec {
    const char* object;
    const char* clip;
    bool loop;
    float volume;
};
constexpr SoundSpec kSounds[] = {
    {"snd_carrun", "engine", true, 0.5f},  {"snd_collect", "pickup", false, 1},
    {"snd_btnclick", "tick", false, 1},    {"snd_bg1", "music1", true, 0.6f},
    {"snd_bg2", "music2", true, 0.6f},     {"snd_bg3", "music3", true, 0.6f},
    {"snd_bg4", "music4", true, 0.6f},     {"snd_carcrash", "crash", false, 1},
    {"snd_levelcleared", "levelcleared", false, 1}, {"snd_vroom", "vroom", false, 1},
    {"snd_gameover", "gameover", false, 1}, {"snd_timeout", "tick", false, 1},
    {"snd_three", "count", false, 1},      {"snd_two", "count", false, 1},
    {"snd_one", "count", false, 1},        {"snd_go", "go", false, 1},
    {"snd_airplane", "airplane", false, 0.8f}, {"snd_thunder", "thunder", false, 1},
};

engine::AudioClipPtr clipFor(const char* name) {
    if (auto c = art::sound(name)) return c;
    // A quiet placeholder keeps every sound visible in headless runs until its clip exists.
    static auto silent = [] {
        auto c = std::make_shared<engine::AudioClip>();
        c->name = "silence";
        c->samples.assign(24000, 0.0f);
        return c;
    }();
    return silent;
}

Entity* uiEntity(const std::string& name, Entity* parent, Vec3 localPos) {
    Entity* e = Engine::get().create(name, parent);
    e->layer = kUiLayer;
    e->transform().setLocalPosition(localPos);
    return e;
}

engine::TextLabel* uiLabel(Entity* e, float size, engine::TextAnchor anchor) {
    auto* t = e->addComponent<engine::TextLabel>();
    t->characterSize = size;
    t->anchor = anchor;
    t->outline = 0.08f;
    return t;
}

void buildCameras() {
    Engine& eng = Engine::get();
    Entity* cam = eng.create("Main Camera");
    cam->tag = "MainCamera";
    auto* c = cam->addComponent<engine::Camera>();
    c->clearFlags = engine::ClearFlags::SolidColor;
    c->backgroundColor = engine::RenderSettings::skyColor;
    c->fieldOfView = 60;
    c->farClipPlane = 900;
    c->cullingMask = ~(1u << kUiLayer);
    cam->transform().setPosition(kCameraStart);
    cam->transform().setEulerAngles({kCameraStartPitch, 180, 0});  // looking down the road (-z)
    cam->addComponent<Smoothfollow>()->setEnabled(false);

    Entity* ui = eng.create("UI Camera");
    ui->layer = kUiLayer;
    auto* u = ui->addComponent<engine::Camera>();
    u->orthographic = true;
    u->orthographicSize = 5;
    u->depth = 1;
    u->clearFlags = engine::ClearFlags::DepthOnly;
    u->cullingMask = 1u << kUiLayer;
    u->nearClipPlane = 0.1f;
    u->farClipPlane = 50;
    ui->transform().setPosition({0, kUiY, -10});
}

void buildHud() {
    const float halfW = 5.0f * static_cast<float>(engine::Screen::width) / static_cast<float>(std::max(1, engine::Screen::height));
    // The UI root, pause and speed-up buttons, panels and touch observer; the labels go in its display group.
    Entity* disp = buildDrivingUi(Engine::get().find("UI Camera")).disp;
    uiLabel(uiEntity("time", disp, hudPlace(-halfW + 1.7f, 4.6f)), 0.9f, engine::TextAnchor::UpperLeft);
    uiLabel(uiEntity("speed", disp, hudPlace(halfW - 0.4f, 4.6f)), 0.9f, engine::TextAnchor::UpperRight);
    uiLabel(uiEntity("points", disp, hudPlace(0, 4.6f)), 0.9f, engine::TextAnchor::UpperCenter);
    // A coin turning beside the points; it pauses with the game.
    if (Entity* coin = content::art::buildSprite(content::art::Sprite::Coin, "coin", disp, 0, kUiLayer)) {
        coin->transform().setLocalPosition(hudPlace(-2.1f, 4.15f));
        coin->transform().setLocalScale({0.14f, 0.14f, 0.14f});
        coin->getComponent<Animation2D>()->Autoplay = true;
    }

    Entity* countdown = uiEntity("countdown", nullptr, {0, kUiY + 0.6f, 0});
    engine::TextLabel* count = uiLabel(countdown, 2.2f, engine::TextAnchor::MiddleCenter);
    count->outline = 0.1f;
    // Its pulse grows the label to about 1.74 times its size; at the widest, "Get Ready" still
    // leaves a margin at either edge of the screen.
    count->maxWidth = 0.9f * 2 * halfW / 1.75f;
}

// The progress bar's looks: a dusk-blue rail with a light rim and a bright marker on it.
void buildProgressBar() {
    auto* bar = Engine::get().create("progressbar")->addComponent<progressbar>();
    bar->progBar.name = "progBar";
    bar->progBar.background = Color::rgb(0x2b2a5e).withAlpha(0.75f);
    bar->progBar.border = Color{1, 1, 1, 0.85f};
    bar->progBar.borderWidth = 2;
    bar->progBar.radius = 6;
    bar->progIcon.name = "progIcon";
    bar->progIcon.background = Color::rgb(0xffd21a);
    bar->progIcon.border = Color::rgb(0x1a1a1a);
    bar->progIcon.borderWidth = 2;
    bar->progIcon.radius = 4;
}

void buildSounds() {
    Entity* root = Engine::get().create("scenesounds");
    for (const auto& s : kSounds) {
        auto* src = Engine::get().create(s.object, root)->addComponent<engine::AudioSource>();
        src->clip = clipFor(s.clip);
        src->loop = s.loop;
        src->volume = s.volume;
        src->music = std::string_view(s.clip).starts_with("music");
    }
}

void buildRoads(art::Theme t, const std::string& theme) {
    Entity* roads = Engine::get().create("roads");
    // The builder lifts pieces to its track height; the deck is built so cars drive at y = 0.
    const float y = createtrack::trackYFor(theme);
    for (int i = 0; i < 2; ++i) {
        Entity* piece = Engine::get().create("road" + std::to_string(i), roads);
        piece->transform().setPosition({0, y, -kRoadLength * static_cast<float>(i)});
        Entity* look = art::buildRoadPiece(t, "piece" + std::to_string(i), piece);
        look->transform().setLocalPosition({0, -y, 0});
    }
}

void spinWheels(Entity* car) {
    for (const char* w : {"wheel_fl", "wheel_fr", "wheel_rl", "wheel_rr"})
        if (engine::Transform* tr = car->transform().find(w)) tr->entity().addComponent<rotatewheel>()->rotationSide = "right";
}

void buildTraffic() {
    Entity* pool = Engine::get().create("trafficcars");
    for (int i = 0; i < kTrafficPool; ++i) {
        Entity* car = art::buildTrafficCar(i % art::kTrafficModelCount, i * 5 + i / art::kTrafficModelCount);
        car->name = "trafficcar" + std::to_string(i);
        car->tag = "carontrack_left";
        car->transform().setParent(&pool->transform(), false);
        auto* box = car->addComponent<engine::BoxCollider>();
        Vec3 mn, mx;
        if (art::treeBounds(car, mn, mx)) {
            box->center = (mn + mx) * 0.5f;
            box->size = mx - mn;
        } else {
            box->center = {0, 0.8f, 0};
            box->size = {2.2f, 1.6f, 4.6f};
        }
        car->addComponent<TrafficCar>();
        car->addComponent<removeobjects>();
        spinWheels(car);
        car->setActive(false);
    }
}

void buildAirplane() {
    Entity* plane = art::buildAirplane();
    plane->name = "airplane";
    plane->addComponent<airplane>();
    if (engine::Transform* prop = plane->transform().find("propeller"))
        prop->entity().addComponent<rotatewheel>()->rotationSide = "plane";
    plane->setActive(false);
}

}  // namespace

void buildDriving(const std::string& theme) {
    Engine& eng = Engine::get();
    const art::Theme t = art::themeFromName(theme);
    const art::ThemeLook& look = art::look(t);
    art::applyLook(t);

    buildCameras();
    if (Entity* light = art::buildLight(t); light && look.storm) light->addComponent<lightflicker>();
    buildRoads(t, theme);
    buildTraffic();
    buildAirplane();
    if (Entity* weather = art::buildWeather(t)) weather->transform().setPosition({0, 0, addcar::kStartZ});
    buildSounds();
    buildHud();
    // Where the run starts, for the progress bar.
    eng.create("startpoint")->transform().setPosition({0, 0, addcar::kStartZ});
    buildProgressBar();
    eng.create("track")->addComponent<createtrack>();
    eng.create("addcar")->addComponent<addcar>();
}

void buildCity() { buildDriving("city"); }
void buildJungle() { buildDriving("jungle"); }
void buildSnow() { buildDriving("snow"); }
void buildDry() { buildDriving("dry"); }
void buildBridge() { buildDriving("bridge"); }

}  // namespace content::scenes
