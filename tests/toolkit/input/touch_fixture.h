// A scene for the touch toolkit's tests: an orthographic camera whose world x-y equals screen
// pixels, one DragObserver, buttons placed in pixels, and one log of every event raised.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/setup.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/input/input.h"
#include "engine/platform/application.h"
#include "engine/render/camera.h"
#include "toolkit/input/DragObserver.h"
#include "toolkit/input/ObserverCollider.h"
#include "toolkit/input/ObserverTouch.h"

class TouchFixture : public ::testing::Test {
public:
    void SetUp() override {
        app::resetAll();
        engine::log::setEcho(false);
        engine::log::setSink([this](engine::log::Level l, std::string_view m) {
            if (l == engine::log::Level::Error) errors.emplace_back(m);
        });
    }
    void TearDown() override {
        engine::log::setSink(nullptr);
        app::resetAll();
    }

    // Builds the camera and the observer; call after setting Application flags.
    DragObserver* makeObserver() {
        auto& eng = engine::Engine::get();
        engine::Entity* camE = eng.create("camera");
        camE->transform().setPosition({engine::Screen::width * 0.5f, engine::Screen::height * 0.5f, -10});
        cam = camE->addComponent<engine::Camera>();
        cam->orthographic = true;
        cam->orthographicSize = engine::Screen::height * 0.5f;
        engine::Entity* e = eng.create("observer");
        observer = e->addComponent<DragObserver>();
        observer->Cam = cam;
        watchNC(*observer);
        return observer;
    }

    // A button centred at (x, y) in pixels, w by h, at depth z.
    ObserverCollider* button(const std::string& name, float x, float y, float w, float h, float z = 0) {
        engine::Entity* e = engine::Engine::get().create(name);
        e->transform().setPosition({x, y, z});
        auto* c = e->addComponent<ObserverCollider>();
        c->ColliderSize = {w, h, 1};
        watch(*c);
        return c;
    }

    void watch(ObserverCollider& c) {
        const std::string n = c.entity().name;
        c.TouchDown += handler(n + ".TouchDown");
        c.BeginMove += handler(n + ".BeginMove");
        c.Moving += handler(n + ".Moving");
        c.EndMove += handler(n + ".EndMove");
        c.TouchUp += handler(n + ".TouchUp");
        c.Click += handler(n + ".Click");
    }
    void watchNC(DragObserver& o) {
        o.NCTouchDown += handler("NC.TouchDown");
        o.NCBeginMove += handler("NC.BeginMove");
        o.NCMoving += handler("NC.Moving");
        o.NCEndMove += handler("NC.EndMove");
        o.NCTouchUp += handler("NC.TouchUp");
    }

    // One frame with this frame's input written by `feed`.
    void frame(const std::function<void(engine::InputState&)>& feed = {}) {
        engine::InputState& in = engine::Input::state();
        in.beginFrame();
        if (feed) feed(in);
        engine::Engine::get().frame(1.0 / 60.0);
    }

    static const char* stateName(FingerState s) {
        switch (s) {
            case FingerState::Disabled: return "Disabled";
            case FingerState::Idle: return "Idle";
            case FingerState::FingerDown: return "Down";
            case FingerState::Ended: return "Ended";
            case FingerState::FingerMove: return "Move";
        }
        return "?";
    }

    // Each event as "<collider>.<event>" and, beside it, the record as its handler saw it.
    struct Seen {
        std::string event;
        int fingerId;
        int systemTouchId;
        FingerState state;
        bool running;
        engine::Vec3 start, last;
        const ObserverCollider* collider;
    };
    std::vector<std::string> events;
    std::vector<Seen> seen;
    std::vector<std::string> errors;
    engine::Camera* cam = nullptr;
    DragObserver* observer = nullptr;

private:
    // Handlers are callables kept alive here; their addresses are their identities.
    struct Logger {
        TouchFixture* f;
        std::string name;
        void operator()(ObserverTouch& t) const {
            f->events.push_back(name);
            f->seen.push_back({name, t.FingerId, t.SystemTouchId, t.CurrentState, t.Running, t.StartPos, t.LastPos,
                               t.TouchCollider.get()});
        }
    };
    ObserverColliderTouchEventHandler::Handler handler(std::string name) {
        loggers_.push_back(std::make_unique<Logger>(Logger{this, std::move(name)}));
        return ObserverColliderTouchEventHandler::Handler::call(*loggers_.back());
    }
    std::vector<std::unique_ptr<Logger>> loggers_;
};
