/*
 * Runs the tweens of the whole process from one TweenSystem that joins the engine whenever a tween
 * function other than reset() is called. start() replaces a running tween of the same kind on the
 * same object, and init() captures the starting state and works out the target. Once per
 * afterUpdate() the elapsed time becomes a progress, which apply() writes to the object. Finished
 * tweens land on their end value and queue their completion messages, which go out after the dead
 * tweens have been swept, so handlers never run while the list is being walked.
 */
#include "engine/tween/tween.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <variant>

#include "engine/core/log.h"
#include "engine/core/resets.h"
#include "engine/core/trace.h"
#include "engine/render/renderer.h"

namespace engine {

namespace {

// Exact at the end, so a finished tween lands on the value asked for.
float mix(float a, float b, float e) { return e == 1.0f ? b : a + (b - a) * e; }

// Signed degrees from a to b the short way round, in (-180, 180].
float shortestDelta(float a, float b) {
    // From 350 to 10 the difference is -340, which becomes 20; from 10 to 350 it is 340, which
    // becomes -20.
    float d = std::fmod(b - a, 360.0f);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}

// The punch's offset per unit of amount: out by about 0.78, back by about 0.42 and settling,
// exactly 0 at both ends. The swings back stay small so a punch on a unit scale never flips it.
float punchShape(float p) { return dm::sin(4 * kPi * p) * (1 - p) * (1 - p); }

// A float as the decimal it was written as (0.95, not 0.949999988), so traces read and diff cleanly.
double num(float f) {
    char buf[32];
    // to_chars without a precision writes the shortest decimal that reads back as the same float.
    // It adds no terminator, so one byte is kept free for the one strtod needs.
    auto r = std::to_chars(buf, buf + sizeof buf - 1, f);
    *r.ptr = '\0';
    return std::strtod(buf, nullptr);
}

nlohmann::json argJson(const MessageArg& a) {
    return std::visit(
        [](const auto& v) -> nlohmann::json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) return nullptr;
            else if constexpr (std::is_same_v<T, Vec3>) return {num(v.x), num(v.y), num(v.z)};
            else if constexpr (std::is_same_v<T, float>) return num(v);
            else if constexpr (std::is_same_v<T, Ref<Entity>>) {
                // An object that has since been destroyed has no path and is written as null.
                if (Entity* e = v.get()) return e->path();
                return nullptr;
            } else return v;
        },
        a);
}

}  // namespace

// Writes only the fields that were given, so a trace tells an omitted axis from one set to 0.
nlohmann::json toJson(const TweenArgs& a) {
    nlohmann::json j = nlohmann::json::object();
    if (a.x) j["x"] = num(*a.x);
    if (a.y) j["y"] = num(*a.y);
    if (a.z) j["z"] = num(*a.z);
    if (a.amount) j["amount"] = argJson(*a.amount);
    if (a.alpha) j["alpha"] = num(*a.alpha);
    if (a.time) j["time"] = num(*a.time);
    if (a.easetype) j["easetype"] = *a.easetype;
    if (a.looptype) j["looptype"] = *a.looptype;
    if (a.oncomplete) j["oncomplete"] = *a.oncomplete;
    if (!std::holds_alternative<std::monostate>(a.oncompleteparams)) j["oncompleteparams"] = argJson(a.oncompleteparams);
    // Compared with an empty Ref, the same test finish() uses to tell an omitted target from a
    // given one.
    if (!(a.oncompletetarget == Ref<Entity>{})) j["oncompletetarget"] = argJson(MessageArg(a.oncompletetarget));
    if (a.islocal) j["islocal"] = true;
    return j;
}

namespace tween {

std::string_view kindName(Kind k) {
    switch (k) {
        case Kind::MoveTo: return "moveTo";
        case Kind::ScaleTo: return "scaleTo";
        case Kind::RotateTo: return "rotateTo";
        case Kind::RotateBy: return "rotateBy";
        case Kind::PunchScale: return "punchScale";
        case Kind::FadeTo: return "fadeTo";
    }
    return "tween";
}

bool moveTo(Entity* e, const TweenArgs& a) { return TweenSystem::instance().start(Kind::MoveTo, e, a); }
bool scaleTo(Entity* e, const TweenArgs& a) { return TweenSystem::instance().start(Kind::ScaleTo, e, a); }
bool rotateTo(Entity* e, const TweenArgs& a) { return TweenSystem::instance().start(Kind::RotateTo, e, a); }
bool rotateBy(Entity* e, const TweenArgs& a) { return TweenSystem::instance().start(Kind::RotateBy, e, a); }
bool punchScale(Entity* e, const TweenArgs& a) { return TweenSystem::instance().start(Kind::PunchScale, e, a); }
bool fadeTo(Entity* e, const TweenArgs& a) { return TweenSystem::instance().start(Kind::FadeTo, e, a); }
void stop(Entity* e) { TweenSystem::instance().stop(e); }
bool isRunning(const Entity* e) { return TweenSystem::instance().isRunning(e, std::nullopt); }
bool isRunning(const Entity* e, Kind kind) { return TweenSystem::instance().isRunning(e, kind); }
int runningCount() { return TweenSystem::instance().runningCount(); }
void hold(Entity* e, bool held) { TweenSystem::instance().hold(e, held); }
// Does not go through instance(), so resetting does not add the system to the engine.
void reset() { TweenSystem::resetInstance(); }

}  // namespace tween

// ---------------------------------------------------------------- the system

TweenSystem::TweenSystem() {
    // Room for a usual load without reallocating, not a limit; the vectors still grow beyond it.
    tweens_.reserve(512);
    completions_.reserve(64);
    sending_.reserve(64);
}

// The one instance, without touching the engine. instance() is the way in for calls that need it
// to be updated.
TweenSystem& TweenSystem::self() {
    static TweenSystem sys;
    return sys;
}

TweenSystem& TweenSystem::instance() {
    // The engine drops its systems on reset; joining again is a no-op when already there.
    Engine::get().addSystem(&self());
    return self();
}

void TweenSystem::resetInstance() { self().reset(); }

void TweenSystem::reset() {
    // sending_ is left alone: a completion handler may call this while afterUpdate() is walking
    // that list, and the messages left in it are still delivered.
    tweens_.clear();
    held_.clear();
    completions_.clear();
}

// Returns false when nothing new was started, either because there is no object or because the
// same request is already running. Tweens of different kinds run side by side on one object.
bool TweenSystem::start(tween::Kind kind, Entity* e, const TweenArgs& args) {
    if (!e) {
        log::warning("tween " + std::string(tween::kindName(kind)) + " on a missing object ignored");
        return false;
    }
    const Ref<Entity> target(e);
    for (Tween& t : tweens_) {
        if (!t.alive || t.kind != kind || !(t.target == target)) continue;
        if (t.args == args) return false;  // the same request again: let the running one go on
        // Must come before init(), which takes the current scale as the rest scale. A punch
        // replaced at 1.3 on an object of scale 1 would otherwise settle at 1.3 for good.
        if (t.kind == tween::Kind::PunchScale) restorePunch(t);
        // Only marked here, as erasing would upset the loop; afterUpdate() sweeps it. The replaced
        // tween never sends its oncomplete.
        t.alive = false;
    }
    // May move the whole vector, so no reference to an older tween may be used past this point.
    Tween& t = tweens_.emplace_back();
    t.kind = kind;
    t.target = target;
    t.args = args;
    init(t, e);
    if (trace::enabled())
        trace::emit("tween", {{"kind", tween::kindName(kind)}, {"path", e->path()}, {"args", toJson(args)}});
    return true;
}

void TweenSystem::init(Tween& t, Entity* e) {
    const TweenArgs& a = t.args;
    t.alive = true;
    t.local = a.islocal;
    t.elapsed = 0;
    // One second unless given. A time of 0 is accepted and ends the tween at the next update.
    t.duration = a.time.value_or(1.0f);
    // Written as a negation so that NaN is caught along with negative times.
    if (!(t.duration >= 0)) {
        log::warning("tween " + std::string(tween::kindName(t.kind)) + " on '" + e->path() + "': time " +
                     std::to_string(t.duration) + " is not a duration; ending at once");
        t.duration = 0;
    }
    t.ease = a.easetype ? easeByName(*a.easetype) : kDefaultEase;
    t.loop = Loop::None;
    if (a.looptype) {
        if (*a.looptype == "loop") t.loop = Loop::Loop;
        else if (*a.looptype == "pingPong") t.loop = Loop::PingPong;
        else if (*a.looptype != "none")
            log::warning("unknown loop type '" + *a.looptype + "' on '" + e->path() + "'; using none");
    }
    const std::optional<float> given[3] = {a.x, a.y, a.z};
    // Remembers which axes were asked for, so that apply() can leave the others alone.
    for (int i = 0; i < 3; ++i) t.axis[i] = given[i].has_value();
    Transform& tr = e->transform();
    switch (t.kind) {
        case tween::Kind::MoveTo:
        case tween::Kind::ScaleTo:
            // Scale is local whatever islocal says. Axes that were not given keep their current
            // value as the target.
            t.from = t.kind == tween::Kind::ScaleTo ? tr.localScale() : (t.local ? tr.localPosition() : tr.position());
            t.to = t.from;
            for (int i = 0; i < 3; ++i)
                if (given[i]) t.to[i] = *given[i];
            break;
        case tween::Kind::RotateTo:
            // The target may lie outside 0 to 360 on purpose: from 350 to a given 10 it is 370, so
            // the turn goes 20 degrees forward and not 340 back.
            t.from = t.local ? tr.localEulerAngles() : tr.eulerAngles();
            t.to = t.from;
            for (int i = 0; i < 3; ++i)
                if (given[i]) t.to[i] = t.from[i] + shortestDelta(t.from[i], *given[i]);
            break;
        case tween::Kind::RotateBy:
        case tween::Kind::PunchScale: {
            // x, y and z override single axes of `amount`: an amount of (1, 1, 1) with y = 2 gives
            // (1, 2, 1). An amount makes all three axes active.
            Vec3 by = a.amount.value_or(Vec3{});
            for (int i = 0; i < 3; ++i) {
                if (given[i]) by[i] = *given[i];
                t.axis[i] = t.axis[i] || a.amount.has_value();
            }
            if (t.kind == tween::Kind::RotateBy) {
                // About the object's own axes, so a turned wheel spins about its axle.
                t.fromRotation = tr.localRotation();
                t.from = {};
                t.to = by;
            } else {
                t.from = tr.localScale();  // the rest scale the punch returns to
                t.to = by;
            }
            break;
        }
        // Each mesh and label keeps its own starting alpha, so parts of different opacity meet at
        // the target together. They are collected once, so children added later do not fade.
        case tween::Kind::FadeTo: {
            t.fades.clear();
            // Without an alpha nothing is faded, but the tween still runs its time and sends its
            // oncomplete.
            t.axis[0] = a.alpha.has_value();
            t.to = {a.alpha.value_or(1.0f), 0, 0};
            std::vector<MeshRenderer*> meshes;
            std::vector<TextLabel*> labels;
            e->getComponentsInChildren(meshes);
            e->getComponentsInChildren(labels);
            for (MeshRenderer* m : meshes) t.fades.push_back({m, nullptr, m->color().a});
            for (TextLabel* l : labels) t.fades.push_back({nullptr, l, l->color().a});
            break;
        }
    }
}

// Writes the state at linear progress p, from 0 to 1. It works from the values captured at the
// start and not from the last frame's result, so rounding does not build up.
void TweenSystem::apply(Tween& t, float p) {
    Entity* e = t.target.get();
    if (!e) return;
    Transform& tr = e->transform();
    // A punch has its own shape and ignores the ease curve. With a rest scale of 1, an amount of
    // 0.5 and p = 0.1, the shape is about 0.77 and the scale about 1.385.
    if (t.kind == tween::Kind::PunchScale) {
        float k = punchShape(p);
        Vec3 s = tr.localScale();
        for (int i = 0; i < 3; ++i)
            if (t.axis[i]) s[i] = t.from[i] + t.to[i] * k;
        tr.setLocalScale(s);
        return;
    }
    const float k = ease(t.ease, p);
    switch (t.kind) {
        case tween::Kind::MoveTo: {
            // Starts from the current position, so another script may move the axes this tween
            // does not drive.
            Vec3 v = t.local ? tr.localPosition() : tr.position();
            for (int i = 0; i < 3; ++i)
                if (t.axis[i]) v[i] = mix(t.from[i], t.to[i], k);
            if (t.local) tr.setLocalPosition(v);
            else tr.setPosition(v);
            break;
        }
        case tween::Kind::ScaleTo: {
            Vec3 v = tr.localScale();
            for (int i = 0; i < 3; ++i)
                if (t.axis[i]) v[i] = mix(t.from[i], t.to[i], k);
            tr.setLocalScale(v);
            break;
        }
        case tween::Kind::RotateBy: {
            // The angles are not shortened, so an amount of 720 makes two full turns. They are
            // applied to the starting rotation each frame.
            Vec3 v{};
            for (int i = 0; i < 3; ++i)
                if (t.axis[i]) v[i] = mix(0.0f, t.to[i], k);
            tr.setLocalRotation((t.fromRotation * Quat::euler(v)).normalized());
            break;
        }
        case tween::Kind::RotateTo: {
            // Axes not asked for are held at their starting angle. Reading them back each frame
            // could give a different set of Euler angles for the same rotation.
            Vec3 v = t.from;
            for (int i = 0; i < 3; ++i)
                if (t.axis[i]) v[i] = mix(t.from[i], t.to[i], k);
            if (t.local) tr.setLocalEulerAngles(v);
            else tr.setEulerAngles(v);
            break;
        }
        case tween::Kind::FadeTo: {
            if (!t.axis[0]) break;
            for (FadeTarget& f : t.fades) {
                float a = mix(f.from, t.to.x, k);
                if (MeshRenderer* m = f.mesh.get()) {
                    // Skips the write when the alpha is already right, as on a mesh that began at
                    // the target.
                    if (m->color().a != a) m->setAlpha(a);
                } else if (TextLabel* l = f.label.get()) {
                    l->setAlpha(a);
                }
            }
            break;
        }
        case tween::Kind::PunchScale: break;
    }
}

// Puts the punched axes back to the rest scale and leaves the others. Used when a punch is cut
// short, since one that finishes gets there through punchShape(1) = 0.
void TweenSystem::restorePunch(Tween& t) {
    if (Entity* e = t.target.get()) {
        Vec3 s = e->transform().localScale();
        for (int i = 0; i < 3; ++i)
            if (t.axis[i]) s[i] = t.from[i];
        e->transform().setLocalScale(s);
    }
}

void TweenSystem::finish(Tween& t) {
    // At 1 the curves return exactly 1 and mix() returns the target itself, so the last frame has
    // no rounding left in it.
    apply(t, 1.0f);
    t.alive = false;
    if (!t.args.oncomplete) return;
    // An absent target means the tweened object; a target given but since destroyed gets nothing.
    Ref<Entity> to = t.args.oncompletetarget == Ref<Entity>{} ? t.target : t.args.oncompletetarget;
    // Queued and not sent, because a handler may start tweens and so move the vector that
    // afterUpdate() is walking. The strings are moved out of args, which is fine as the tween is
    // already dead.
    completions_.push_back({to, std::move(*t.args.oncomplete), std::move(t.args.oncompleteparams)});
}

void TweenSystem::afterUpdate() {
    const double dt = Time::deltaTime;
    for (Tween& t : tweens_) {
        if (!t.alive) continue;
        if (!t.target) {  // its object is gone: end without a word
            t.alive = false;
            continue;
        }
        // A held tween gains no elapsed time, so it resumes where it stopped. The empty check
        // spares the lookup when nothing is held.
        if (!held_.empty() && isHeld(t.target.get())) continue;
        t.elapsed += dt;
        // A zero duration ends even a looping tween, which also protects the division below. The
        // small tolerance absorbs rounding: ten steps of 0.1 add up to just under 1 and would
        // otherwise cost another frame. Other looping tweens never finish by themselves, so they
        // send no oncomplete.
        if (t.duration <= 0 || (t.loop == Loop::None && t.elapsed >= t.duration - 1e-6)) {
            finish(t);
            continue;
        }
        double cycles = t.elapsed / t.duration;
        double p = cycles;
        // Keeps the fraction of the current pass: 2.25 passes give 0.25.
        if (t.loop == Loop::Loop) p = std::fmod(cycles, 1.0);
        else if (t.loop == Loop::PingPong) {
            // One period is two passes, there and back: 1.25 passes fold to 0.75 on the way back.
            p = std::fmod(cycles, 2.0);
            if (p > 1) p = 2 - p;
        }
        apply(t, static_cast<float>(p));
    }
    std::erase_if(tweens_, [](const Tween& t) { return !t.alive; });

    // Handlers run last, so they can start, stop or replace tweens freely.
    std::swap(completions_, sending_);
    // The target is looked up at the moment of sending, so an object destroyed by an earlier
    // handler gets no message.
    for (size_t i = 0; i < sending_.size(); ++i)
        if (Entity* e = sending_[i].target.get()) Engine::get().sendMessage(*e, sending_[i].method, sending_[i].arg);
    sending_.clear();
}

// Ends the object's tweens without sending oncomplete. They leave it where it is, except a punch,
// which goes back to its rest scale.
void TweenSystem::stop(const Entity* e) {
    if (!e) return;
    for (Tween& t : tweens_) {
        if (!t.alive || t.target.get() != e) continue;
        if (t.kind == tween::Kind::PunchScale) restorePunch(t);
        t.alive = false;
    }
}

void TweenSystem::hold(Entity* e, bool held) {
    // Removing first keeps at most one entry per object, so one release undoes any number of
    // holds. It also drops entries whose object is gone.
    std::erase_if(held_, [e](const Ref<Entity>& h) { return !h || h.get() == e; });
    if (e && held) held_.emplace_back(e);
}

bool TweenSystem::isHeld(const Entity* e) const {
    // Looks at the object itself only; holding a parent does not hold its children.
    for (const Ref<Entity>& h : held_)
        if (h.get() == e) return true;
    return false;
}

// A held tween still counts as running. Without a kind, a tween of any kind will do.
bool TweenSystem::isRunning(const Entity* e, std::optional<tween::Kind> kind) const {
    if (!e) return false;
    for (const Tween& t : tweens_)
        if (t.alive && t.target.get() == e && (!kind || t.kind == *kind)) return true;
    return false;
}

int TweenSystem::runningCount() const {
    int n = 0;
    for (const Tween& t : tweens_)
        n += t.alive;
    return n;
}

}  // namespace engine

namespace {
// Registered during static construction, so running the Systems stage drops the tweens, the holds
// and the completions still queued.
const engine::resets::Registration registered{engine::resets::Stage::Systems, [] { engine::tween::reset(); }};
}
