// A bare driving scene for the track and actor tests: a clean world, the run state of a car at
// top speed, a main camera, and a way to step whole frames of one physics step each.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/setup.h"
#include "engine/core/engine.h"
#include "engine/core/random.h"
#include "engine/render/camera.h"
#include "game/data/CommonFunctions.h"
#include "game/level/carscript.h"
#include "game/level/createtrack.h"
#include "game/level/gameplayUI.h"
#include "game/screens/carselection.h"
#include "game/screens/levelselection.h"

class LevelScene : public ::testing::Test {
protected:
    void SetUp() override {
        app::resetAll();
        resetGame();
        engine::Random::seed(1234);
        levelselection::selectedLevel = "level1";
        carselection::selectedEnv = "city";
        carscript::carMaxSpeed = 100;
        carscript::carInitialSpeed = 100;
        camera = engine::Engine::get().create("Main Camera");
        camera->tag = "MainCamera";
        camera->addComponent<engine::Camera>();
        setCameraZ(172);
    }
    void TearDown() override {
        resetGame();
        app::resetAll();
    }
    static void resetGame() {
        CommonFunctions::resetStatics();
        carscript::resetStatics();
        gameplayUI::resetStatics();
        createtrack::resetStatics();
    }

    void setCameraZ(float z) { camera->transform().setPosition({0, 3, z}); }
    // Frames of exactly one physics step each.
    static void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) engine::Engine::get().frame(engine::Time::fixedDeltaTime);
    }
    static void runSeconds(double s) { step(static_cast<int>(s / engine::Time::fixedDeltaTime + 0.5)); }

    engine::Entity* camera = nullptr;
};
