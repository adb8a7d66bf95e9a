/*
 * Runs the player's car through one level, from the countdown to the finish or the timeout.
 * awake() reads the numbers of the level and car, start() finds the scene's texts and sounds and
 * launches the countdown, and startGame() opens the run. From then on update() steers and sets the
 * speed, fixedUpdate() moves the car, onTriggerEnter() sorts the contacts and onGUI() runs the
 * clock. These steps are gated by shared flags for countdown, pause, game over and level cleared.
 * clearLevel() and timeOut() end the run, and both report to replays before they change those
 * flags.
 */
#include "game/level/carscript.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/resets.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/core/trace.h"
#include "engine/input/input.h"
#include "engine/input/steering.h"
#include "engine/physics/physics.h"
#include "engine/platform/application.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/store/store.h"
#include "engine/tween/tween.h"
#include "game/data/CommonFunctions.h"
#include "game/level/Smoothfollow.h"
#include "engine/sdk/game_services.h"
#include "game/level/cleared_run.h"
#include "game/level/createtrack.h"
#include "game/level/gameplayUI.h"
#include "game/level/replays.h"
#include "game/data/CarChoice.h"
#include "game/data/LevelChoice.h"
#include "game/screens/SceneLookup.h"

using engine::Vec3;

namespace {

engine::AudioSource* soundAt(const std::string& path) {
    engine::Entity* e = engine::find(path);
    if (!e) {
        engine::log::warning("driving scene has no sound object " + path);
        return nullptr;
    }
    return e->getComponent<engine::AudioSource>();
}

using scene::textAt;
void play(const engine::Ref<engine::AudioSource>& s) { CommonFunctions::PlaySound(s.get()); }

// A table number that may be missing (a car outside a run has no level): 0 then.
int32_t tableInt(const std::string& key) {
    return CommonFunctions::gameDictionary.contains(key) ? CommonFunctions::intData(key) : 0;
}

// Handle of the trace state provider, -1 when none is registered. It is kept outside the component
// so that a new car's start() can remove the provider of the car before it.
int gStateProvider = -1;

}  // namespace

void carscript::resetStatics() {
    isGameOver = false;
    isLevelCleared = false;
    carInitialSpeed = 20;
    carMaxSpeed = 0;
    if (gStateProvider >= 0) engine::trace::removeStateProvider(gStateProvider);
    gStateProvider = -1;
}

// start() passes the component's own boundary as the fallback, so an unlisted theme keeps it.
float carscript::roadBoundaryFor(const std::string& theme, float fallback) {
    if (theme == "bridge") return 3.5f;
    if (theme == "city") return 7.6f;
    if (theme == "dry") return 4.5f;
    if (theme == "snow") return 5.6f;
    if (theme == "jungle") return 6.5f;
    return fallback;
}

// On false `scale` is left untouched and the caller keeps the finish line's own size.
bool carscript::finishLineScaleFor(const std::string& theme, Vec3& scale) {
    if (theme == "snow") scale = {16.3f, 0.1f, 6};
    else if (theme == "dry") scale = {11, 0.1f, 6};
    else if (theme == "bridge") scale = {12.25f, 0.1f, 6};
    else return false;
    return true;
}

float carscript::yawForTilt(Vec3 a, float steering) {
    return yawForTilt(static_cast<float>(engine::InputState::tiltStepsOf(a)) / engine::InputState::kTiltSteps, steering);
}

float carscript::yawForTilt(float tiltX, float steering) {
    // Small tilts are hand shake and very large ones a device held wrong: both drive straight.
    const float t = tiltX * 100;
    // With a steering of 20, a tilt of 0.3 counts as 30 and gives a yaw of 6 degrees, while 0.04
    // and 0.7 both give 0. A tilt of exactly 0 passes the test and yields 0 from the product.
    if (t >= 60 || (t > 0 && t < 5) || t <= -60 || (t < 0 && t > -5)) return 0;
    return tiltX * steering;
}

int32_t carscript::clockSeconds(float t) {
    // Whole seconds of the clock within two minutes; 60 itself reads 60, not 0.
    if (t <= 0) return 0;
    // Below a minute the clock wraps at 60 and from there on at 120: 59.9 reads 59, 90 reads 90
    // and 130 reads 10.
    const float p = t >= 60 ? 120.0f : 60.0f;
    return static_cast<int32_t>(std::floor(t - std::floor(t / p) * p));
}

bool carscript::pointsFor(std::string_view tag, const std::string& level, int32_t& points) {
    const char* field = tag == "collect_100"   ? "_collectible1points"
                        : tag == "collect_200" ? "_collectible2points"
                        : tag == "collect_500" ? "_collectible3points"
                                               : nullptr;
    // False means the tag has no point tier and `points` is left alone. A known tier returns true
    // even when the table lacks its entry, with 0 points.
    if (!field) return false;
    points = tableInt(level + field);
    return true;
}

int32_t carscript::bankedTotal(int32_t stored, int64_t points, int64_t bonus) {
    // The sum is taken in 64 bits and clamped afterwards: 2147483000 plus 1000 points stays at
    // 2147483647 where 32 bits would overflow.
    const int64_t sum = int64_t{stored} + points + bonus;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

float carscript::rampSpeed(float speed, float booster, float top) {
    // The last step is cut to the top speed: 19.5 with a booster of 1 and a top of 20 gives 20. A
    // speed already above the top is returned unchanged, not pulled down.
    if (speed <= top) {
        speed += booster;
        if (speed >= top) speed = top;
    }
    return speed;
}

void carscript::awake() {
    // These names are also used as plain text: the swoop's tween ends with "startGame", the
    // low-time pulse with "playtimeout", and invoke() asks for "StopCameraShaking". A rename has
    // to be made in both places.
    onMessage("startGame", [this](const engine::MessageArg&) { startGame(); });
    onMessage("StopCameraShaking", [this](const engine::MessageArg&) { StopCameraShaking(); });
    onMessage("StartCameraShaking", [this](const engine::MessageArg&) { StartCameraShaking(); });
    onMessage("StopBlinking", [this](const engine::MessageArg&) { StopBlinking(); });
    onMessage("playtimeout", [this](const engine::MessageArg&) { playtimeout(); });

    const std::string& level = LevelChoice::selectedLevel;
    const std::string& car = CarChoice::selectedCar;
    if (level.empty() || car.empty()) {
        // A car model shown outside a run (menus) has nothing to set up.
        engine::log::warning("carscript: no level or car selected; the car is not set up for a run");
        return;
    }
    LevelTime = CommonFunctions::floatData(level + "_time");
    LevelDistance = CommonFunctions::floatData(level + "_distance");
    // The result is the yaw in degrees for a full tilt of 1: a handling of 1.5 gives 30, so a tilt
    // of 0.5 turns the car by 15 degrees.
    carTurnAngle = CommonFunctions::floatData(car + "handling") * 20;
    carMaxSpeed = CommonFunctions::floatData(car + "speed");
    placeFinishLine();
}

void carscript::placeFinishLine() {
    engine::Entity* f = engine::world().instantiate("prefabs/finishline", {0, 0.5f, LevelDistance}, {});
    if (!f) return;
    f->name = "finishline";
    Vec3 s;
    if (finishLineScaleFor(CarChoice::selectedEnv, s)) f->transform().setLocalScale(s);
    finishLine = f;
}

void carscript::placeTimePower() {
    // The pickup lies at a random x and at three quarters of LevelDistance, counted from z 0 and
    // not from the car's starting place. awake() must have read the distance before this runs.
    const float x = engine::Random::range(-4.5f, 4.5f);
    timePower = engine::world().instantiate("prefabs/collectibles/collectibles_timepower",
                                            {x, 0, LevelDistance * 0.75f}, {});
}

void carscript::start() {
    engine::Screen::sleepTimeout = -1;
    isCountDown = true;
    // The game-over, cleared and paused flags are static and outlive the scene. Left set from the
    // last run, they would hold this car and the traffic still.
    isGameOver = false;
    isCameraShaking = false;
    isLevelCleared = false;
    gameplayUI::isGamePaused = false;
    if (!CarChoice::selectedCar.empty())
        speedBooster = CommonFunctions::floatData(CarChoice::selectedCar + "speedbuster");

    textCountDown = textAt("countdown");
    textTime = textAt("gameplayUI/disp/time");
    textSpeed = textAt("gameplayUI/disp/speed");
    textPoints = textAt("gameplayUI/disp/points");
    goTime = engine::find("gameplayUI/disp/time");
    goPoints = engine::find("gameplayUI/disp/points");

    auCarRun = soundAt("scenesounds/snd_carrun");
    auCollect = soundAt("scenesounds/snd_collect");
    auBtnClick = soundAt("scenesounds/snd_btnclick");
    auBG = soundAt("scenesounds/snd_bg" + std::to_string(engine::Random::range(1, 5)));
    auCarCrash = soundAt("scenesounds/snd_carcrash");
    auLevelCleared = soundAt("scenesounds/snd_levelcleared");
    auVroom = soundAt("scenesounds/snd_vroom");
    auGameOver = soundAt("scenesounds/snd_gameover");
    auTimeOut = soundAt("scenesounds/snd_timeout");
    auThree = soundAt("scenesounds/snd_three");
    auTwo = soundAt("scenesounds/snd_two");
    auOne = soundAt("scenesounds/snd_one");
    auGo = soundAt("scenesounds/snd_go");

    const std::string& env = CarChoice::selectedEnv;
    roadBoundary = roadBoundaryFor(env, roadBoundary);
    carInitialSpeed = 20;
    carTransform = &transform();
    // One field serves both weathers: it holds the snow or the rain object, which fixedUpdate()
    // carries along with the car. For other themes it is not set here.
    if (env == "snow") goSnow = engine::find("Snow");
    else if (env == "jungle") goSnow = engine::find("Rain");

    std::vector<engine::MeshRenderer*> rs;
    entity().getComponentsInChildren(rs);
    carRenderers.assign(rs.begin(), rs.end());

    placeTimePower();
    // The routine uses textCountDown and the countdown sounds, so it is started after the lookups
    // above.
    startRoutine(startCountDown());
    play(auCarRun);

    if (gStateProvider >= 0) engine::trace::removeStateProvider(gStateProvider);
    // The provider can be called after this car is gone. It therefore holds a reference, not a
    // bare `this`, and adds nothing to the record once the reference is empty.
    engine::Ref<carscript> self(this);
    gStateProvider = engine::trace::addStateProvider([self](nlohmann::json& j) {
        carscript* c = self.get();
        if (!c) return;
        const Vec3 p = c->transform().position();
        float yaw = c->transform().eulerAngles().y;
        // Brings the yaw to the range around zero, so a slight turn the other way reads -10 and
        // not 350.
        if (yaw > 180) yaw -= 360;
        j["countdown"] = c->isCountDown;
        j["gameOver"] = isGameOver;
        j["levelCleared"] = isLevelCleared;
        j["paused"] = gameplayUI::isGamePaused;
        j["speed"] = carInitialSpeed;
        j["maxSpeed"] = carMaxSpeed;
        j["levelTime"] = c->LevelTime;
        j["points"] = c->collectedPoints;
        j["car"] = {p.x, p.y, p.z};
        j["yaw"] = yaw;
        if (engine::Camera* cam = engine::Camera::main()) {
            const Vec3 q = cam->transform().position();
            j["camera"] = {q.x, q.y, q.z};
        }
        j["traffic"] = createtrack::totalTrafficVehicles;
        j["blinking"] = c->isBlinking;
    });
}

void carscript::update() {
    if (isGameOver || isLevelCleared || gameplayUI::isGamePaused || isCountDown) return;
    engine::Transform& tr = transform();

    if (isCameraShaking)
        if (engine::Camera* cam = engine::Camera::main()) CameraShake(cam->entity());

    carInitialSpeed = rampSpeed(carInitialSpeed, speedBooster, carMaxSpeed);

    Vec3 p = tr.position();
    // Beyond the road's edge the turn is weakened to 10 degrees for a full tilt. The test has to
    // use the position before it is clamped below, since afterwards the car is never past the
    // edge.
    turnAngle = (p.x > roadBoundary || p.x < -roadBoundary) ? 10.0f : carTurnAngle;
    // Tilt does not shift the car sideways here. It sets the heading, and the forward move in
    // fixedUpdate() then carries the car across the road.
    tr.setEulerAngles({0, yawForTilt(engine::Steering::get().tiltX(), turnAngle), 0});

    if (p.x > roadBoundary) p.x = roadBoundary;
    if (p.x < -roadBoundary) p.x = -roadBoundary;
    // A held arrow key puts the car at a fixed x in place of the tilted position. Left is positive
    // x because the car drives toward -z.
    if (engine::Input::getKey(engine::Key::Left)) p.x = 4;
    if (engine::Input::getKey(engine::Key::Right)) p.x = -4;
    tr.setPosition(p);

    const float dt = engine::Time::deltaTime;
    if (isBlinking) {
        flickerReset += dt;
        // Each half second starts with the car hidden for 0.125 s and shows it for the remaining
        // 0.375 s.
        const bool show = std::fmod(flickerReset, 0.5f) >= 0.125f;
        for (auto& r : carRenderers)
            if (r) r->setEnabled(show);
        BlinkingStartTime += dt;
    }
    // BlinkingStartTime holds the time blinked so far, not a moment on the clock. When it reaches
    // the end value, StopBlinking() has to switch the meshes on, as the last flicker may have left
    // them hidden.
    if (BlinkingStartTime >= BlinkingEndTime) {
        flickerReset = 0;
        BlinkingStartTime = 0;
        isBlinking = false;
        StopBlinking();
    }
}

void carscript::fixedUpdate() {
    // A cleared level is not tested here, unlike in update(): the car rolls on past the finish
    // line in its last heading, at its last speed.
    if (isGameOver || gameplayUI::isGamePaused || isCountDown) return;
    translation = engine::Time::deltaTime * carInitialSpeed;
    transform().translate({0, 0, -translation});
    const std::string& env = CarChoice::selectedEnv;
    if (goSnow && (env == "snow" || env == "jungle")) goSnow->transform().translate({0, 0, -translation});
}

void carscript::StartCameraShaking() {
    isCameraShaking = true;
    invoke("StopCameraShaking", 1);
}

void carscript::StopCameraShaking() { isCameraShaking = false; }

// Shows the meshes again but leaves isBlinking alone; update() clears that flag itself before it
// calls this.
void carscript::StopBlinking() {
    for (auto& r : carRenderers)
        if (r) r->setEnabled(true);
}

void carscript::CameraShake(engine::Entity& camera) {
    Vec3 p = camera.transform().position();
    // The x is drawn around 0 and not added to the present one, so a long shake cannot walk the
    // camera off the road.
    p.x = engine::Random::range(-0.2f, 0.2f);
    camera.transform().setPosition(p);
}

void carscript::playtimeout() { play(auTimeOut); }

// Reached from the swoop's tween or straight from startCountDown(). Smoothfollow is switched on
// only now because it would fight the swoop over the camera's z, and clearing isCountDown is what
// lets update(), fixedUpdate() and onGUI() begin their work.
void carscript::startGame() {
    if (engine::Camera* cam = engine::Camera::main())
        if (auto* follow = cam->entity().getComponent<Smoothfollow>()) follow->setEnabled(true);
    isCountDown = false;
    play(auBG);
    if (engine::Entity* pause = engine::find("gameplayUI/PauseButton1")) pause->setActive(true);
}

engine::Routine carscript::startCountDown() {
    engine::Entity* countdown = engine::find("countdown");
    // This pulse loops without an end of its own; it goes when the countdown object is destroyed
    // after the last step.
    engine::tween::punchScale(countdown, {.amount = Vec3{0.95f, 0.95f, 0.95f}, .time = 1, .easetype = "linear",
                                          .looptype = "loop"});
    struct Step {
        engine::Ref<engine::AudioSource> sound;
        const char* text;
        engine::Color color;
        float hold;  // seconds of the run's own time before the next step
    };
    // The five holds add up to 4.3 seconds of unpaused time, followed by the one-second swoop. The
    // first step has no sound.
    const Step steps[] = {{{}, "Get Ready", kYellow, 1}, {auThree, "3", kRed, 1}, {auTwo, "2", kRed, 1},
                          {auOne, "1", kRed, 1},        {auGo, "GO", kGreen, 0.3f}};
    for (const Step& step : steps) {
        if (step.sound) play(step.sound);
        if (textCountDown) {
            textCountDown->setText(step.text);
            textCountDown->setColor(step.color);
        }
        // A paused game holds the countdown where it is.
        for (double ran = 0; ran + 1e-5 < step.hold;) {
            // Frame times are summed and may land just short of the hold. The 1e-5 in the loop
            // test lets 0.999995 pass for 1, which saves a spare frame.
            co_await engine::nextFrame();
            if (!gameplayUI::isGamePaused) ran += engine::Time::deltaTime;
        }
    }
    play(auVroom);
    // Looked up again because frames have passed since the first lookup and the old pointer may no
    // longer be good.
    if ((countdown = engine::find("countdown"))) engine::world().destroy(countdown);

    // The swoop: the camera eases back to its driving place; the run starts when it arrives.
    engine::Camera* cam = engine::Camera::main();
    engine::Entity* camEntity = cam ? &cam->entity() : nullptr;
    engine::tween::moveTo(camEntity, {.z = kStartCameraZ, .time = 1, .easetype = "easeInQuint"});
    // Both tweens last one second, but the rotation alone carries the "startGame" message, so the
    // run is opened once.
    const bool swoop = engine::tween::rotateTo(camEntity, {.x = kStartCameraPitch, .time = 1, .easetype = "easeInQuint",
                                                           .oncomplete = "startGame",
                                                           .oncompletetarget = &entity()});
    if (!swoop) startGame();  // no camera to move: start at once
}

// ---------------------------------------------------------------- contacts

void carscript::onTriggerEnter(engine::Collider& other) {
    engine::Entity& e = other.entity();
    const std::string& tag = e.tag;
    // Matching a part of the tag takes in "carontrack_left" and "carontrack_right" as well. While
    // the car blinks from one crash, touching more traffic does not start another.
    if (tag.find("carontrack") != std::string::npos && !isBlinking) {
        crash(e);
    } else if (tag.find("collect") != std::string::npos) {
        play(auCollect);
        int32_t points = 0;
        // A tag that contains "collect" but has no point tier still plays the sound and flies off;
        // it just adds no points and no pulse.
        const bool tier = pointsFor(tag, LevelChoice::selectedLevel, points);
        flyOff(e);
        if (tier) {
            collectedPoints += points;
            engine::tween::punchScale(goPoints.get(),
                                      {.amount = Vec3{1.5f, 1.5f, 1.5f}, .time = 1, .easetype = "linear"});
        }
    } else if (tag == "timepower") {
        play(auCollect);
        // The extra seconds go straight onto the running clock, so they also put off the low-time
        // warning.
        LevelTime += kTimePowerSeconds;
        flyOff(e);
    } else if (tag == "finishline" && !isGameOver && !isLevelCleared) {
        clearLevel();
    }
}

void carscript::crash(engine::Entity& other) {
    play(auCarCrash);
    // A yaw of 160 or 200 turns a left or right car almost fully round, 20 degrees to either side
    // of straight back. Cars with another tag get a yaw of 0.
    const float angle = other.tag == "carontrack_left" ? 160.0f : other.tag == "carontrack_right" ? 200.0f : 0.0f;
    StartCameraShaking();
    // The drop in speed is not final: rampSpeed() builds it up again from here in the following
    // updates.
    carInitialSpeed = kCrashSpeed;
    const Vec3 at = other.transform().position();
    const std::string path = "prefabs/explosions/carcollision" + std::to_string(engine::Random::range(0, 4));
    engine::world().instantiate(path, {at.x, transform().position().y + 2, at.z - 4}, {});
    // Knocked aside and turned; its own mover carries it on in the new heading.
    other.transform().setEulerAngles({0, angle, 0});
    // The turn has to come first, because the push follows the car's new heading: at a yaw of 160
    // the 20 units move it about 18.8 toward -z, ahead of the player. At a yaw of 0 they move it
    // 20 toward +z.
    other.transform().translate({0, 0, 20});
    // Starts the blinking that update() times and ends, and with it the spell in which further
    // crashes are ignored.
    isBlinking = true;
}

void carscript::flyOff(engine::Entity& pickup) {
    const float z = pickup.transform().position().z;
    // Lifts the pickup to the middle of the road, 20 units high and 20 further along the run,
    // within a fifth of a second.
    engine::tween::moveTo(&pickup, {.x = 0, .y = 20, .z = z - 20, .time = 0.2f, .easetype = "linear"});
}

void carscript::clearLevel() {
    // The run ends here, before anything of its ending changes the state it is hashed with.
    replays::levelEnded(engine::Replay::Outcome::Cleared, collectedPoints);
    // Read once and used for the whole ending, so the ad, the banking and the leaderboard report
    // agree on whether this was a replay.
    const bool watching = replays::watching();
    if (!watching) CommonFunctions::showVideoAd();
    isLevelCleared = true;
    play(auLevelCleared);

    const std::string& level = LevelChoice::selectedLevel;
    // After level 3 the next key is that of level 4. After the last level the number stays at
    // totalLevels, so the last level is stored again and no key beyond it is made.
    const int32_t n = CommonFunctions::getLevelNumber(level, 5);
    // The stored level follows the one just cleared, not the highest reached.
    const std::string next = CommonFunctions::levelKey(n < CommonFunctions::totalLevels ? n + 1 : CommonFunctions::totalLevels);
    // One transaction: a kill leaves the level unlocked with its points banked, or neither. The
    // points are added inside the store, so a second copy of the game on the same save folder
    // banking at the same moment loses nothing.
    // The best run of the level goes with its banking: its file is written first, and its name is
    // stored in the same transaction; the run's replay, for a client that sends runs to a scores
    // server, is queued in it too. A watched replay banks nothing and changes no progress.
    const int32_t won = bankedTotal(0, collectedPoints, tableInt(level + "_finishlinebonus"));
    // This is the total a watched replay shows. A real run overwrites it with the sum that
    // addInt() returns inside the transaction.
    int32_t total = engine::PlayerPrefs::getInt("TotalScore", 0);
    if (!watching) {
        const std::string best = replays::prepareBest(level);
        const std::vector<uint8_t> replay = cleared_run::replayAtFinish(collectedPoints);
        const bool kept = engine::PlayerPrefs::transaction([&] {
            engine::PlayerPrefs::setString("currentUnlockedLevel", next);
            CommonFunctions::changeGameDictionary(next + "_locked", "no");
            total = engine::PlayerPrefs::addInt("TotalScore", won);
            // An empty name means there is no best run to record, so the stored name and score of
            // the earlier best stay as they are.
            if (!best.empty()) {
                engine::PlayerPrefs::setString(replays::bestKey(level), best);
                engine::PlayerPrefs::setInt(replays::bestScoreKey(level), collectedPoints);
            }
            engine::sdk::GameServicesClient::instance().keepClearedRun(replay);
        });
        // Called for success and failure alike, so that replays learns whether the name it
        // prepared was really stored.
        replays::bankingDone(kept);
        // addInt() may already have put the new sum into `total` before the transaction failed, so
        // the stored figure is read again for the text below.
        if (!kept) total = engine::PlayerPrefs::getInt("TotalScore", 0);  // the failure is logged; show what is banked
    }

    if (auto* t = textAt("levelcleared/levelscore")) t->setText("Level Score: " + std::to_string(collectedPoints));
    if (auto* t = textAt("levelcleared/totalscore")) t->setText("Total Score: " + std::to_string(total));

    if (engine::Camera* cam = engine::Camera::main())
        if (auto* follow = cam->entity().getComponent<Smoothfollow>()) follow->setEnabled(false);
    // The car keeps rolling after the finish; with its collider off it can no longer crash or
    // collect anything.
    switchOffCollider();
    if (engine::Application::isAndroid() && !watching) CommonFunctions::ReportLeaderboardWithGlobalID(total);
}

void carscript::switchOffCollider() {
    if (auto* c = entity().getComponent<engine::Collider>()) c->setEnabled(false);
}

// ---------------------------------------------------------------- the display step

void carscript::onGUI() {
    // The clock is counted down in this method, so this return also stops the time during the
    // countdown and a pause.
    if (isGameOver || isLevelCleared || gameplayUI::isGamePaused || isCountDown) return;
    if (textTime) textTime->setText(std::to_string(clockSeconds(LevelTime)));
    // The display shows twice the speed in units per second: the starting 20 reads 40.
    if (textSpeed) textSpeed->setText(std::to_string(static_cast<int32_t>(std::floor(carInitialSpeed * 2))));
    if (textPoints) textPoints->setText(std::to_string(collectedPoints));

    // One display pass per frame here, so the clock loses the whole frame.
    LevelTime -= engine::Time::deltaTime;

    if (LevelTime > kWarningTo && LevelTime < kWarningFrom) {
        if (textTime) textTime->setColor(kRed);
        // Asked for on every pass; a pulse still running drops the repeat, so one a second.
        engine::tween::punchScale(goTime.get(), {.amount = Vec3{1.5f, 1.5f, 1.5f}, .time = 1, .easetype = "linear",
                                                 .oncomplete = "playtimeout", .oncompletetarget = &entity()});
    }
    // timeOut() sets isGameOver, and the test at the top then ends later passes early, so a run
    // times out once.
    if (LevelTime <= 0 && !isLevelCleared && !isGameOver) timeOut();
}

// The run is reported before isGameOver is set, in the same order as clearLevel(), so the replay's
// closing state is taken from the run as it was played.
void carscript::timeOut() {
    replays::levelEnded(engine::Replay::Outcome::Timeout, collectedPoints);
    if (!replays::watching()) CommonFunctions::showVideoAd();
    switchOffCollider();
    // From here update(), fixedUpdate() and onGUI() return at once, and TrafficCar stops the
    // traffic on the same flag.
    isGameOver = true;
    play(auGameOver);
}

namespace {
const engine::resets::Registration registered{engine::resets::Stage::Game, [] { carscript::resetStatics(); }};
}
