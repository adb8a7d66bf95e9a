/*
 * Runs tweens inside the real Engine and checks where the objects end up, which completion
 * messages arrive, and what is logged or traced. A test creates entities, starts tweens on them
 * and then calls frames(), where 60 frames make one second of tween time, so most expected values
 * come from counting frames. Receiver records the completion messages, while Drifter and Chainer
 * interfere during a run by moving their object or starting more tweens. Engine and log state is
 * shared by the whole process, so the fixture calls app::resetAll() before and after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/setup.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/render/renderer.h"
#include "engine/tween/tween.h"

using namespace engine;

namespace {

// Records every message it is sent, with its argument.
class Receiver : public Component {
public:
    struct Call {
        std::string name;
        MessageArg arg;
    };
    std::vector<Call> calls;
    std::vector<std::string> names;
    explicit Receiver(std::vector<std::string> n) : names(std::move(n)) {}
    void awake() override {
        // Each handler holds its own copy of the name and all of them append to one list, so calls
        // also shows the order in which different messages arrived.
        for (const std::string& n : names)
            onMessage(n, [this, n](const MessageArg& a) { calls.push_back({n, a}); });
    }
    int count(std::string_view n) const {
        int c = 0;
        for (const Call& call : calls) c += call.name == n;
        return c;
    }
};

// Moves its object along x every frame, as a game component would while a tween runs.
class Drifter : public Component {
public:
    void update() override { transform().translate({1, 0, 0}, Space::World); }
};

class TweenTest : public ::testing::Test {
protected:
    void SetUp() override {
        app::resetAll();
        log::setEcho(false);
        log::setSink([this](log::Level l, std::string_view m) {
            if (l >= log::Level::Warning) warnings.emplace_back(m);
        });
    }
    void TearDown() override { app::resetAll(); }
    // The step is fixed and does not depend on the clock: a tween of 0.5 s ends on frame 30 on any
    // machine.
    static void frames(int n) {
        for (int i = 0; i < n; ++i) Engine::get().frame(1.0 / 60.0);
    }
    // The position is set as a local one after the parent is known, so it is a world position only
    // for an object without a parent.
    static Entity* make(const char* name, Vec3 pos = {}, Entity* parent = nullptr) {
        Entity* e = Engine::get().create(name, parent);
        e->transform().setLocalPosition(pos);
        return e;
    }
    std::vector<std::string> warnings;
};

TEST_F(TweenTest, MoveToReachesItsEndOnTimeAndKeepsOtherAxes) {
    Entity* e = make("wheel", {3, 0.11f, 7});
    ASSERT_TRUE(tween::moveTo(e, {.y = -0.299f, .time = 0.5f, .easetype = "linear"}));
    // Linear from 0.11 to -0.299 in 30 frames: after 15 the height is 0.11 - 0.409 / 2 = -0.0945.
    // The tween must still run on frame 29 and be over on frame 30.
    frames(15);
    EXPECT_NEAR(e->transform().position().y, -0.0945f, 1e-4f);
    frames(14);
    EXPECT_TRUE(tween::isRunning(e, tween::Kind::MoveTo));
    frames(1);
    EXPECT_FALSE(tween::isRunning(e));
    EXPECT_EQ(e->transform().position(), (Vec3{3, -0.299f, 7}));  // exact end, x and z untouched
    EXPECT_TRUE(warnings.empty());
}

TEST_F(TweenTest, UntouchedAxesStayFreeForOtherMovement) {
    Entity* e = make("car");
    e->addComponent<Drifter>();
    // Only z is passed, so the tween may not write x: one unit of drift per frame has to add up to
    // 60.
    tween::moveTo(e, {.z = 10.0f, .time = 1.0f, .easetype = "linear"});
    frames(60);
    EXPECT_NEAR(e->transform().position().x, 60.0f, 1e-3f);  // the drift was not overwritten
    EXPECT_FLOAT_EQ(e->transform().position().z, 10.0f);
}

TEST_F(TweenTest, MoveToIsWorldUnlessLocal) {
    Entity* root = make("root", {10, 0, 0});
    Entity* a = make("a", {}, root);
    Entity* b = make("b", {}, root);
    tween::moveTo(a, {.x = 12.0f, .time = 0.1f});
    tween::moveTo(b, {.x = 12.0f, .time = 0.1f, .islocal = true});
    frames(10);
    // The root stands at x = 10, so the world target 12 is local 2 for a, while b takes 12 as its
    // local value directly.
    EXPECT_FLOAT_EQ(a->transform().localPosition().x, 2.0f);
    EXPECT_FLOAT_EQ(b->transform().localPosition().x, 12.0f);
}

TEST_F(TweenTest, DefaultEaseIsOutExpoAndTimeDefaultsToOneSecond) {
    Entity* e = make("e");
    tween::moveTo(e, {.x = 1.0f});
    // With neither time nor easetype given, 30 frames are progress 0.5 only if the duration is one
    // second.
    frames(30);
    EXPECT_NEAR(e->transform().position().x, ease(EaseType::OutExpo, 0.5f), 1e-3f);
    frames(30);
    EXPECT_FALSE(tween::isRunning(e));
}

TEST_F(TweenTest, ScaleAndRotations) {
    Entity* s = make("button");
    s->transform().setLocalScale({0, 0, 0});
    tween::scaleTo(s, {.x = 0.6f, .y = 0.3f, .time = 0.5f, .easetype = "linear"});

    Entity* cam = make("cam");
    cam->transform().setEulerAngles({350, 0, 0});
    tween::rotateTo(cam, {.x = 10.0f, .time = 1.0f, .easetype = "linear"});  // through 0, not back round
    Entity* back = make("back");
    back->transform().setEulerAngles({0, 10, 0});
    tween::rotateTo(back, {.y = 350.0f, .time = 1.0f, .easetype = "linear"});

    Entity* wheel = make("wheel");
    // The amount is in degrees and is not shortened to the nearest equal angle, as the targets of
    // the rotateTo calls above are: 720 stays two full turns.
    tween::rotateBy(wheel, {.amount = Vec3{0, 720, 0}, .time = 1.0f, .easetype = "linear"});

    frames(15);
    EXPECT_NEAR(wheel->transform().eulerAngles().y, 180.0f, 0.01f);  // a quarter of two turns
    frames(15);
    EXPECT_NEAR(cam->transform().eulerAngles().x, 0.0f, 0.01f);
    // The short way from 10 to 350 leads down through 0, so halfway the angle may read as just
    // above 0 or just below 360. Adding 180 before taking the remainder brings both readings close
    // to 180.
    EXPECT_NEAR(std::fmod(back->transform().eulerAngles().y + 180, 360.0f), 180.0f, 0.01f);
    EXPECT_EQ(s->transform().localScale(), (Vec3{0.6f, 0.3f, 0}));
    frames(30);
    EXPECT_NEAR(cam->transform().eulerAngles().x, 10.0f, 1e-3f);
    EXPECT_NEAR(cam->transform().eulerAngles().y, 0.0f, 1e-3f);
    Quat q = wheel->transform().rotation();
    // A quaternion and its negative are the same rotation, so w may be 1 or -1 here.
    EXPECT_NEAR(std::abs(q.w), 1.0f, 1e-4f);  // two whole turns end where they began
}

TEST_F(TweenTest, IdenticalRequestIsDroppedSoAPulseRepeatsOncePerSecond) {
    Entity* label = make("time");
    Entity* car = make("car");
    auto* rx = car->addComponent<Receiver>(std::vector<std::string>{"playtimeout"});
    const TweenArgs pulse{.amount = Vec3{1.5f, 1.5f, 1.5f}, .time = 1.0f, .easetype = "linear",
                          .oncomplete = "playtimeout", .oncompletetarget = car};
    int started = 0;
    for (int i = 0; i < 180; ++i) {
        // The request is made on every frame, but punchScale returns true only when it starts a
        // tween, and an equal one still running makes it return false. Starts fall on i = 0, 60
        // and 120, and the third punch completes on the last frame, so the scale is back at one.
        started += tween::punchScale(label, pulse);
        frames(1);
    }
    EXPECT_EQ(started, 3);
    EXPECT_EQ(rx->count("playtimeout"), 3);
    EXPECT_EQ(label->transform().localScale(), Vec3::one());
}

TEST_F(TweenTest, DifferentRequestOfTheSameKindReplacesTheRunningOne) {
    Entity* e = make("panel");
    auto* rx = e->addComponent<Receiver>(std::vector<std::string>{"first", "second"});
    tween::moveTo(e, {.y = 10.0f, .time = 1.0f, .easetype = "linear", .oncomplete = "first"});
    frames(30);
    ASSERT_NEAR(e->transform().position().y, 5.0f, 1e-3f);
    // The new move starts from the current height of 5, not from 0 or 10. It covers 10 units in 30
    // frames, so after 15 it is at 0. The replaced move is dropped without sending "first".
    tween::moveTo(e, {.y = -5.0f, .time = 0.5f, .easetype = "linear", .oncomplete = "second"});
    // Another kind on the same object runs alongside.
    tween::scaleTo(e, {.x = 2.0f, .time = 0.5f});
    frames(15);
    EXPECT_NEAR(e->transform().position().y, 0.0f, 1e-3f);  // halfway from where it was
    frames(60);
    EXPECT_FLOAT_EQ(e->transform().position().y, -5.0f);
    EXPECT_FLOAT_EQ(e->transform().localScale().x, 2.0f);
    EXPECT_EQ(rx->count("first"), 0);
    EXPECT_EQ(rx->count("second"), 1);
}

TEST_F(TweenTest, CompletionIsSentOnceWithItsParameterToTheNamedTarget) {
    Entity* cam = make("Main Camera");
    auto* rx = cam->addComponent<Receiver>(std::vector<std::string>{"getNextLevel", "getNextCar"});
    Entity* level = make("level4");
    auto* own = level->addComponent<Receiver>(std::vector<std::string>{"done"});
    tween::moveTo(level, {.x = -68.0f, .time = 0.7f, .easetype = "easeInBack", .oncomplete = "getNextLevel",
                          .oncompleteparams = "4,3", .oncompletetarget = cam});
    // Ends on the same step as the car's move below: both calls are made.
    tween::scaleTo(level, {.x = 0.3f, .time = 0.1f, .oncomplete = "done"});  // default target: itself
    Entity* car = make("car2");
    tween::moveTo(car, {.x = 0.0f, .time = 0.1f, .oncomplete = "getNextCar", .oncompleteparams = 2,
                        .oncompletetarget = cam});
    // The moves of 0.1 s end around frame 6 and the one of 0.7 s around frame 42. Messages follow
    // the order of ending, not of starting, so getNextCar comes first.
    frames(120);
    ASSERT_EQ(rx->calls.size(), 2u);
    EXPECT_EQ(rx->calls[0].name, "getNextCar");
    // The argument keeps the type it was passed with, int for 2 and string for "4,3"; std::get
    // throws if it holds another type. A tween started without a parameter sends std::monostate,
    // as checked below.
    EXPECT_EQ(std::get<int>(rx->calls[0].arg), 2);
    EXPECT_EQ(rx->calls[1].name, "getNextLevel");
    EXPECT_EQ(std::get<std::string>(rx->calls[1].arg), "4,3");
    ASSERT_EQ(own->calls.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(own->calls[0].arg));
    EXPECT_TRUE(warnings.empty());
}

// A completion step that starts the next tween, as the menus chain their slides.
class Chainer : public Component {
public:
    int steps = 0;
    void awake() override {
        // The test starts the move to 1, and this handler starts those to 2 and 3. The third call
        // starts no further move, which ends the chain, but it still adds its extra tweens.
        onMessage("next", [this](const MessageArg&) {
            if (++steps < 3)
                tween::moveTo(&entity(), {.x = static_cast<float>(steps + 1), .time = 0.1f, .oncomplete = "next"});
            // Many at once, so the pool grows while the completions are being sent.
            for (int i = 0; i < 600; ++i) tween::scaleTo(Engine::get().create("extra"), {.x = 2.0f, .time = 5.0f});
        });
    }
};

TEST_F(TweenTest, CompletionHandlersCanStartTweens) {
    Entity* e = make("slider");
    auto* c = e->addComponent<Chainer>();
    tween::moveTo(e, {.x = 1.0f, .time = 0.1f, .oncomplete = "next"});
    frames(30);
    EXPECT_EQ(c->steps, 3);
    EXPECT_FLOAT_EQ(e->transform().position().x, 3.0f);
    // Three completions started 600 tweens each. They last 5 s, so none has ended after 30 frames,
    // and the three short moves are no longer counted.
    EXPECT_EQ(tween::runningCount(), 1800);
}

TEST_F(TweenTest, LoopingPunchWobblesAndReturnsEachCycleWithoutCompleting) {
    Entity* cd = make("countdown");
    cd->transform().setLocalScale({2, 2, 2});
    auto* rx = cd->addComponent<Receiver>(std::vector<std::string>{"never"});
    tween::punchScale(cd, {.amount = Vec3{0.95f, 0.95f, 0.95f}, .time = 1.0f, .easetype = "linear",
                           .looptype = "loop", .oncomplete = "never"});
    for (int cycle = 0; cycle < 3; ++cycle) {
        float lo = 100, hi = -100;
        for (int i = 0; i < 60; ++i) {
            frames(1);
            float s = cd->transform().localScale().x;
            lo = std::min(lo, s);
            hi = std::max(hi, s);
            EXPECT_EQ(cd->transform().localScale().x, cd->transform().localScale().z);
        }
        // The rest scale is 2 and the amount 0.95, so 2.6 asks for about 63 percent of the amount
        // outwards, and 1.8 for a swing of at least 0.2 to the other side.
        EXPECT_GT(hi, 2.6f);  // it swings out by most of the amount
        EXPECT_LT(lo, 1.8f);  // and back past its rest scale
        EXPECT_NEAR(cd->transform().localScale().x, 2.0f, 0.05f);  // at rest again at each cycle's end
    }
    EXPECT_TRUE(tween::isRunning(cd, tween::Kind::PunchScale));
    EXPECT_TRUE(rx->calls.empty());
    // Twenty frames into the fourth cycle the scale is away from rest, so stop has something to
    // put back.
    frames(20);
    tween::stop(cd);  // stopping mid-swing puts the scale back
    EXPECT_EQ(cd->transform().localScale(), (Vec3{2, 2, 2}));
    EXPECT_FALSE(tween::isRunning(cd));
}

TEST_F(TweenTest, PunchOnlyMovesTheAxesPassedAndAReplacementKeepsTheRestScale) {
    Entity* b = make("buttonnext");
    tween::punchScale(b, {.x = 0.95f, .y = 0.95f, .time = 0.1f, .easetype = "linear"});
    frames(2);
    EXPECT_NE(b->transform().localScale().x, 1.0f);
    EXPECT_EQ(b->transform().localScale().z, 1.0f);
    // The first punch is two frames in and has moved x and y off 1. If this one took the displaced
    // scale as its rest scale, it would settle there; ending at exactly one shows that the
    // original rest scale is carried over.
    tween::punchScale(b, {.x = 0.1f, .y = 0.22f, .z = 0.2f, .time = 0.1f, .easetype = "linear"});
    frames(10);
    EXPECT_EQ(b->transform().localScale(), Vec3::one());
}

TEST_F(TweenTest, FadeToChangesEveryRendererAndLabelBelowTheObject) {
    auto mat = std::make_shared<Material>();
    mat->color = {1, 1, 1, 0.2f};
    Entity* splash = make("splash");
    auto* m1 = splash->addComponent<MeshRenderer>(nullptr, mat);
    Entity* child = make("child", {}, splash);
    // The label sits two levels below splash, so the fade has to reach deeper than the direct
    // children.
    auto* label = make("caption", {}, child)->addComponent<TextLabel>();
    label->setColor({1, 0, 0, 0});
    Entity* other = make("other");
    auto* m2 = other->addComponent<MeshRenderer>(nullptr, mat);  // shares the material, not under splash
    auto* rx = splash->addComponent<Receiver>(std::vector<std::string>{"done"});

    const std::string path = (std::filesystem::path(::testing::TempDir()) / "fade_trace.jsonl").string();
    ASSERT_TRUE(trace::open(path));
    tween::fadeTo(splash, {.alpha = 1.0f, .time = 3.0f, .easetype = "linear", .oncomplete = "done"});
    frames(90);
    // Each target fades from its own alpha: halfway, the renderer is at 0.2 + 0.8 / 2 = 0.6 and
    // the label, which began at 0, at 0.5.
    EXPECT_NEAR(m1->color().a, 0.6f, 1e-3f);
    EXPECT_NEAR(label->color().a, 0.5f, 1e-3f);
    frames(90);
    EXPECT_FLOAT_EQ(m1->color().a, 1.0f);
    EXPECT_EQ(label->color(), (Color{1, 0, 0, 1}));
    // Both renderers were given the same Material. A fade that wrote into it would show here, so
    // the faded colour has to be kept per renderer.
    EXPECT_FLOAT_EQ(m2->color().a, 0.2f);
    EXPECT_EQ(rx->count("done"), 1);
    // The fade is one record, not one per label per frame.
    trace::close();
    std::ifstream in(path);
    std::vector<std::string> events;
    for (std::string line; std::getline(in, line);) events.push_back(nlohmann::json::parse(line)["ev"]);
    std::filesystem::remove(path);
    // The complete list is compared, so an extra record of any other kind fails the test as well.
    EXPECT_EQ(events, std::vector<std::string>{"tween"});
}

TEST_F(TweenTest, DestroyedObjectsEndTheirTweensSilently) {
    Entity* a = make("countdown");
    auto* rx = a->addComponent<Receiver>(std::vector<std::string>{"done"});
    tween::punchScale(a, {.amount = Vec3{1, 1, 1}, .looptype = "loop"});
    tween::moveTo(a, {.z = 194.0f, .time = 1.0f, .oncomplete = "done"});
    // A completion whose named target is gone by then is not sent anywhere.
    Entity* target = make("target");
    Entity* b = make("b");
    tween::moveTo(b, {.x = 1.0f, .time = 0.2f, .oncomplete = "done", .oncompletetarget = target});
    frames(10);
    // After 10 frames all three tweens are still running; the one on b ends around frame 12. Its
    // completion therefore falls due when the target is already gone, yet b itself must still
    // arrive at x = 1.
    Engine::get().destroy(a);
    Engine::get().destroy(target);
    frames(60);
    EXPECT_EQ(tween::runningCount(), 0);
    EXPECT_FLOAT_EQ(b->transform().position().x, 1.0f);
    (void)rx;
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

TEST_F(TweenTest, BadArgumentsWarnAndDoSomethingSafe) {
    EXPECT_FALSE(tween::moveTo(nullptr, {.x = 1.0f}));
    Entity* e = make("e");
    tween::moveTo(e, {.x = 1.0f, .time = 0.5f, .easetype = "easeOutWobble"});
    frames(15);
    EXPECT_NEAR(e->transform().position().x, ease(EaseType::OutExpo, 0.5f), 1e-3f);
    Entity* f = make("f");
    // Two bad arguments in one call give two warnings. The negative time acts like no duration at
    // all, so the object is at its end after a single frame, and the unknown loop type does not
    // make it repeat.
    tween::moveTo(f, {.y = 4.0f, .time = -1.0f, .looptype = "sideways"});
    frames(1);
    EXPECT_FLOAT_EQ(f->transform().position().y, 4.0f);
    Entity* g = make("g");
    tween::scaleTo(g, {.x = 3.0f, .time = 0.0f, .looptype = "loop"});  // a zero-length loop just ends
    frames(1);
    EXPECT_FLOAT_EQ(g->transform().localScale().x, 3.0f);
    EXPECT_FALSE(tween::isRunning(g));
    // One warning each for the null object, the unknown ease, the negative time and the unknown
    // loop type, in that order; the zero-length loop adds none.
    ASSERT_EQ(warnings.size(), 4u);
    EXPECT_NE(warnings[0].find("missing object"), std::string::npos);
    EXPECT_NE(warnings[1].find("easeOutWobble"), std::string::npos);
    EXPECT_NE(warnings[2].find("time"), std::string::npos);
    EXPECT_NE(warnings[3].find("sideways"), std::string::npos);
}

TEST_F(TweenTest, PingPongGoesThereAndBack) {
    Entity* e = make("e");
    tween::moveTo(e, {.x = 4.0f, .time = 0.5f, .easetype = "linear", .looptype = "pingPong"});
    // The time covers one leg, not the round trip: x is 4 on frame 30, 2 on frame 45 on the way
    // back and 0 on frame 60, with the tween still running.
    frames(30);
    EXPECT_NEAR(e->transform().position().x, 4.0f, 1e-3f);
    frames(15);
    EXPECT_NEAR(e->transform().position().x, 2.0f, 1e-3f);
    frames(15);
    EXPECT_NEAR(e->transform().position().x, 0.0f, 1e-3f);
    EXPECT_TRUE(tween::isRunning(e));
}

TEST_F(TweenTest, EveryStartedTweenIsTraced) {
    const std::string path = (std::filesystem::path(::testing::TempDir()) / "tween_trace.jsonl").string();
    ASSERT_TRUE(trace::open(path));
    Entity* ui = make("gameplayUI");
    Entity* time = make("time", {}, make("disp", {}, ui));
    Entity* car = make("car");
    const TweenArgs pulse{.amount = Vec3{0.95f, 1.5f, 1.5f}, .time = 1.0f, .easetype = "linear",
                          .oncomplete = "playtimeout", .oncompleteparams = 7, .oncompletetarget = car};
    tween::punchScale(time, pulse);
    tween::punchScale(time, pulse);  // dropped: not traced
    trace::close();
    std::ifstream in(path);
    std::vector<nlohmann::json> tweens;
    for (std::string line; std::getline(in, line);) {
        auto j = nlohmann::json::parse(line);
        if (j["ev"] == "tween") tweens.push_back(j);
    }
    std::filesystem::remove(path);
    ASSERT_EQ(tweens.size(), 1u);
    EXPECT_EQ(tweens[0]["kind"], "punchScale");
    EXPECT_EQ(tweens[0]["path"], "gameplayUI/disp/time");
    // Only arguments that were set appear, and the target is written as its name. Key order does
    // not matter to the comparison, but numbers must match exactly: 0.95f widened to double is
    // about 0.949999988, which would not equal the 0.95 expected here.
    EXPECT_EQ(tweens[0]["args"], nlohmann::json::parse(R"({"amount":[0.95,1.5,1.5],"time":1.0,"easetype":"linear",
        "oncomplete":"playtimeout","oncompleteparams":7,"oncompletetarget":"car"})"));
}

}  // namespace
