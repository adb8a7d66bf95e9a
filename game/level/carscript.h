// The player car: set-up from the game table, the run state every driving component reads,
// the countdown and camera swoop that open a run, the per-frame speed ramp, tilt steering
// between the road edges, keys, blinking and camera shake, and the per-step forward motion.
// Trigger contacts (crashes, pickups, the finish) and the level clock are handled elsewhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {
class AudioSource;
class Entity;
class MeshRenderer;
class TextLabel;
class Transform;
}  // namespace engine

class carscript : public engine::Component {
public:
    // ---- run state, shared by every component of the driving scene ----
    static inline bool isGameOver = false;
    static inline bool isLevelCleared = false;
    static inline float carInitialSpeed = 20;  // the current speed, units per second
    static inline float carMaxSpeed = 0;       // top speed of the selected car
    static void resetStatics();

    // Label colours of the countdown.
    static constexpr engine::Color kYellow{1, 0.92156863f, 0.015686275f, 1};
    static constexpr engine::Color kRed{1, 0, 0, 1};
    static constexpr engine::Color kGreen{0, 1, 0, 1};
    static constexpr float kStartCameraZ = 194;  // where the swoop ends
    static constexpr float kStartCameraPitch = 10;

    float translation = 0;
    float carTurnAngle = 0;
    float turnAngle = 0;
    engine::Transform* carTransform = nullptr;
    float roadBoundary = 7.6f;  // kept when the theme is none of the five
    engine::Ref<engine::Entity> goSnow;
    float speedBooster = 0;
    bool isBlinking = false;
    float BlinkingStartTime = 0;
    float BlinkingEndTime = 2;
    float flickerReset = 0;
    std::vector<engine::Ref<engine::MeshRenderer>> carRenderers;
    bool isCameraShaking = false;
    float LevelTime = 0;
    float LevelDistance = 0;
    int32_t collectedPoints = 0;
    engine::Ref<engine::TextLabel> textTime, textSpeed, textPoints, textCountDown;
    bool isCountDown = true;
    engine::Ref<engine::Entity> finishLine;
    engine::Ref<engine::Entity> timePower;

    engine::Ref<engine::AudioSource> auCarRun, auCollect, auBtnClick, auBG, auCarCrash, auLevelCleared,
        auVroom, auGameOver, auTimeOut, auThree, auTwo, auOne, auGo;

    // Operations other components call (some by message name too).
    void StartCameraShaking();
    void StopCameraShaking();
    void StopBlinking();
    void CameraShake(engine::Entity& camera);
    void startGame();
    void playtimeout();
    engine::Routine startCountDown();

    // Per-theme values; a theme outside the five gives `fallback` / keeps the resource's scale.
    static float roadBoundaryFor(const std::string& theme, float fallback);
    static bool finishLineScaleFor(const std::string& theme, engine::Vec3& scale);
    // The yaw (degrees) a tilt gives with a steering factor, dead zone and cut-off applied.
    static float yawForTilt(engine::Vec3 acceleration, float steering);
    // The speed after one frame of the ramp.
    static float rampSpeed(float speed, float booster, float top);

    void awake() override;
    void start() override;
    void update() override;
    void fixedUpdate() override;

private:
    void placeFinishLine();
    void placeTimePower();
};
