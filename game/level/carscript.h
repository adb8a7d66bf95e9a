// The player car: set-up from the game table, the run state every driving component reads,
// the countdown and camera swoop that open a run, the per-frame speed ramp, tilt steering
// between the road edges, keys, blinking and camera shake, the per-step forward motion, the
// trigger contacts (crash, pickups, finish line with unlocking and banking) and the level clock
// with its labels. The result panels themselves are brought in by the in-level screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {
class AudioSource;
class Collider;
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
    static constexpr float kCrashSpeed = 20;         // what a crash leaves of the speed
    static constexpr float kTimePowerSeconds = 5;
    static constexpr float kWarningFrom = 11;        // the clock pulses strictly between these
    static constexpr float kWarningTo = 1;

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
    engine::Ref<engine::Entity> goTime, goPoints;  // the label objects the pulses scale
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
    // The yaw (degrees) a sideways tilt gives with a steering factor, dead zone and cut-off applied.
    static float yawForTilt(float tiltX, float steering);
    static float yawForTilt(engine::Vec3 acceleration, float steering);
    // The speed after one frame of the ramp.
    static float rampSpeed(float speed, float booster, float top);
    // Whole seconds the time label shows for a clock value (never negative).
    static int32_t clockSeconds(float t);
    // Points of a collectible tag in a level; false for a tag that is none of the three tiers.
    static bool pointsFor(std::string_view tag, const std::string& level, int32_t& points);
    // The stored total after banking; saturates instead of wrapping past the largest int.
    static int32_t bankedTotal(int32_t stored, int64_t points, int64_t bonus);

    void awake() override;
    void start() override;
    void update() override;
    void fixedUpdate() override;
    void onTriggerEnter(engine::Collider& other) override;
    // The display step: labels, clock, warning pulse and time-out, once per frame.
    void onGUI() override;

private:
    void placeFinishLine();
    void placeTimePower();
    void crash(engine::Entity& other);
    void flyOff(engine::Entity& pickup);
    void clearLevel();
    void timeOut();
    void switchOffCollider();
};
