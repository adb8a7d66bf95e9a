// Small sprite assets and a clean engine for the sprite toolkit's tests: clips of numbered frames
// whose anchors step 1 unit right per frame, and a log of every callback raised.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/setup.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/material.h"
#include "toolkit/anim/Animation2D.h"
#include "toolkit/anim/AnimationAssetImporter.h"
#include "toolkit/anim/AnimationContainer.h"

struct ClipPlan {
    float fps;
    AnimationFlags flags;
    int frames;
    bool mirrored = false;  // every frame drawn with a negative scaleX
};

inline engine::TexturePtr testTexture(const std::string& name = "test/sheet", int w = 64, int h = 64) {
    auto t = std::make_shared<engine::Texture>();
    t->name = name;
    t->width = w;
    t->height = h;
    t->pixels.assign(static_cast<size_t>(w * h * 4), 255);
    return t;
}

// Frame k: a 20 x 10 picture at (k * 4, 0) of a 64 x 64 texture, anchored at its centre, placed at
// design pixel (100 + 10k, 100): its anchor is 1 unit further right each frame.
inline Animation2DFrame testFrame(int k, bool mirrored = false) {
    return Animation2DFrame(0, "f", 100, mirrored ? -1.0f : 1.0f, 1, 0, 10, 5, "", 100 + 10 * k, 100, 64, 64, 20, 10,
                            static_cast<float>(k * 4), 0);
}

inline AnimationAssetPtr testAsset(const std::vector<ClipPlan>& clips) {
    auto a = std::make_shared<AnimationAsset>();
    a->Materials.push_back(AnimationAssetImporter::SpriteMaterial(testTexture()));
    for (const ClipPlan& c : clips) {
        Animation2DEvent e(c.fps, c.flags, c.frames);
        for (int k = 0; k < c.frames; ++k) e.SetFrame(k, testFrame(k, c.mirrored));
        a->Events.push_back(std::move(e));
    }
    return a;
}

class AnimFixture : public ::testing::Test {
public:
    void SetUp() override {
        app::resetAll();
        engine::log::setEcho(false);
    }
    void TearDown() override { app::resetAll(); }

    // A sprite object with its own quad, showing frame 0 of clip 0.
    Animation2D* sprite(const AnimationAssetPtr& asset, const std::string& name = "sprite") {
        engine::Entity* e = engine::Engine::get().create(name);
        auto* a = e->addComponent<Animation2D>();
        a->EventsAsset = asset;
        a->InitAnimationMesh();
        a->SetFrame();
        return a;
    }
    // Records "name:Started", "name:Finished@frame" and "name:Frame=N" in order.
    void watch(Animation2D& a) {
        watched.push_back(&a);
        a.Started += {this, &AnimFixture::onStarted};
        a.Finished += {this, &AnimFixture::onFinished};
        a.FrameChanged += {this, &AnimFixture::onFrame};
    }
    void onStarted(Animation2D& a) { events.push_back(a.entity().name + ":Started"); }
    void onFinished(Animation2D& a) {
        events.push_back(a.entity().name + ":Finished@" + std::to_string(a.CurrentFrame));
    }
    void onFrame(Animation2D& a) { events.push_back(a.entity().name + ":Frame=" + std::to_string(a.CurrentFrame)); }

    void step(double dt, int frames = 1) {
        for (int i = 0; i < frames; ++i) engine::Engine::get().frame(dt);
    }

    std::vector<Animation2D*> watched;
    std::vector<std::string> events;
};
