// Tweens: move, scale, rotate, punch and fade an object over scene time, then call a method by
// name. Requests are plain structs of optional named arguments; only the axes passed change.
// It does not blend several tweens of one kind on an object (the newer one replaces the older)
// and does not pause with the object's active flag.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/core/message.h"
#include "engine/core/object.h"
#include "engine/tween/easing.h"

namespace engine {

class MeshRenderer;
class TextLabel;

// The named arguments of a request. Absent fields keep their defaults: time 1 second,
// easetype easeOutExpo, looptype "none", no completion call, target = the tweened object.
struct TweenArgs {
    std::optional<float> x, y, z;           // per-axis end values (degrees for rotations)
    std::optional<Vec3> amount;              // rotateBy degrees, punchScale size (all three axes)
    std::optional<float> alpha;              // fadeTo end alpha
    std::optional<float> time;               // seconds; 0 ends at the next step
    std::optional<std::string> easetype;     // "linear", "easeOutExpo", ...
    std::optional<std::string> looptype;     // "none", "loop", "pingPong"; loops never complete
    std::optional<std::string> oncomplete;   // method name sent when the tween ends
    MessageArg oncompleteparams;             // its argument
    Ref<Entity> oncompletetarget;            // whose components receive it
    bool islocal = false;                    // moveTo/rotateTo/rotateBy in the parent's space

    bool operator==(const TweenArgs&) const = default;
};

// The arguments actually passed, as the trace records them.
nlohmann::json toJson(const TweenArgs& args);

namespace tween {

enum class Kind : uint8_t { MoveTo, ScaleTo, RotateTo, RotateBy, PunchScale, FadeTo };
std::string_view kindName(Kind k);

// Each returns true when a tween started: false for a null object or a request identical to
// one of the same kind still running on it (dropped). A different request of the same kind
// replaces the running one, which then never completes.
bool moveTo(Entity* e, const TweenArgs& args);      // world position (local with islocal)
bool scaleTo(Entity* e, const TweenArgs& args);     // local scale
bool rotateTo(Entity* e, const TweenArgs& args);    // Euler degrees, the short way round
bool rotateBy(Entity* e, const TweenArgs& args);    // Euler degrees about its own axes, "amount" or x/y/z
bool punchScale(Entity* e, const TweenArgs& args);  // wobbles the scale by "amount" (or x/y/z) and back
bool fadeTo(Entity* e, const TweenArgs& args);      // alpha of the renderers and labels on it and below it at the start

// Ends the object's tweens silently; a punch puts the scale back first.
void stop(Entity* e);
// A held object's tweens, and those started on it while held, stand still until it is let go.
void hold(Entity* e, bool held);
bool isRunning(const Entity* e);
bool isRunning(const Entity* e, Kind kind);
// Tweens not yet ended, counting any whose object died since the last step.
int runningCount();
// Drops every tween, for tests.
void reset();

}  // namespace tween

// Steps every running tween once per frame after update, on the frame's delta time.
// One instance, made on first use and registered with the engine again after a reset.
class TweenSystem : public System {
public:
    static TweenSystem& instance();
    // Clears the instance without joining the engine (for resets between tests).
    static void resetInstance();

    bool start(tween::Kind kind, Entity* e, const TweenArgs& args);
    void stop(const Entity* e);
    void hold(Entity* e, bool held);
    bool isRunning(const Entity* e, std::optional<tween::Kind> kind) const;
    int runningCount() const;
    void reset();

    void afterUpdate() override;

private:
    TweenSystem();
    static TweenSystem& self();

    enum class Loop : uint8_t { None, Loop, PingPong };
    struct FadeTarget {
        Ref<MeshRenderer> mesh;
        Ref<TextLabel> label;
        float from = 1;
    };
    struct Tween {
        tween::Kind kind = tween::Kind::MoveTo;
        Loop loop = Loop::None;
        EaseType ease = kDefaultEase;
        bool alive = false;
        bool local = false;
        bool axis[3] = {false, false, false};
        Ref<Entity> target;
        TweenArgs args;
        double elapsed = 0;
        float duration = 1;
        Vec3 from{}, to{};
        Quat fromRotation{};  // rotateBy: the local rotation it turns from
        std::vector<FadeTarget> fades;
    };
    struct Completion {
        Ref<Entity> target;
        std::string method;
        MessageArg arg;
    };

    static void init(Tween& t, Entity* e);
    static void apply(Tween& t, float progress);
    static void restorePunch(Tween& t);
    void finish(Tween& t);

    bool isHeld(const Entity* e) const;

    std::vector<Tween> tweens_;
    std::vector<Ref<Entity>> held_;
    std::vector<Completion> completions_;
    std::vector<Completion> sending_;  // swapped with completions_ so handlers may start or reset tweens
};

}  // namespace engine
