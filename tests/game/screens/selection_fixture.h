// A level- or car-selection scene loaded in this process and worked with real fingers: every tap
// lands on the screen point of an object's touch box, and only after checking that the object is
// the front-most touchable there, as a player's finger would find it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/setup.h"
#include "app/tap_locator.h"
#include "content/content.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/input/input.h"
#include "engine/render/renderer.h"
#include "engine/store/store.h"
#include "toolkit/input/DragObserver.h"
#include "toolkit/input/ObserverCollider.h"

class SelectionScene : public ::testing::Test {
protected:
    void SetUp() override {
        app::resetAll();
        engine::log::setEcho(false);
        engine::log::setSink([this](engine::log::Level l, std::string_view m) {
            if (l >= engine::log::Level::Warning) warnings.emplace_back(m);
        });
        content::registerAll();
    }
    void TearDown() override { app::resetAll(); }

    void open(const std::string& scene, int width = 1280, int height = 720) {
        engine::Screen::width = width;
        engine::Screen::height = height;
        engine::Engine::get().loadScene(scene);
        frame();
    }
    static void frame(int n = 1) {
        for (int i = 0; i < n; ++i) engine::Engine::get().frame(1.0 / 60);
    }
    static void seconds(double s) { frame(static_cast<int>(s * 60 + 0.5)); }

    // Down for one frame, then up: a quick tap on what the finger finds at that point.
    static void tapAt(engine::Vec2 at) {
        engine::InputState& in = engine::Input::state();
        in.beginFrame();
        in.touchDown(4, at);
        frame();
        in.beginFrame();
        in.touchUp(4, at);
        frame();
        in.beginFrame();
    }
    static void tap(const std::string& name) {
        engine::Entity* e = engine::Engine::get().find(name);
        ASSERT_NE(e, nullptr) << name;
        const app::TapAim aim = app::aimTap(*e);
        ASSERT_TRUE(aim.ok()) << aim.refusal;
        tapAt(aim.at);
    }
    // The name of the touchable a finger at this screen point would find, or "".
    static std::string frontMost(engine::Vec2 at) {
        engine::Vec3 p{at.x, at.y, 0};
        ObserverCollider* c = DragObserver::Instance()->HitTest(p);
        return c ? c->entity().name : std::string();
    }

    static engine::Entity* find(const std::string& name) { return engine::Engine::get().find(name); }
    static engine::Vec3 pos(const std::string& name) { return find(name)->transform().position(); }
    static engine::Vec3 scale(const std::string& name) { return find(name)->transform().localScale(); }
    static std::string text(const std::string& path) {
        engine::Entity* e = find(path);
        return e ? e->getComponent<engine::TextLabel>()->text() : "(no " + path + ")";
    }
    static std::string scene() { return engine::Engine::get().sceneName(); }

    std::vector<std::string> warnings;
};
