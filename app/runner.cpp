#include "app/runner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sys/resource.h>
#include <sstream>
#include <thread>

#include "app/autopilot.h"
#include "app/input_script.h"
#include "app/setup.h"
#include "app/tap_locator.h"
#include "content/art/art.h"
#include "content/art/sprites.h"
#include "engine/core/engine.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/screen.h"
#include "engine/core/state_hash.h"
#include "engine/core/step_clock.h"
#include "engine/core/time.h"
#include "engine/core/trace.h"
#include "engine/input/input.h"
#include "engine/input/replay.h"
#include "engine/platform/application.h"
#include "engine/platform/headless/headless_platform.h"
#include "game/data/GameSettings.h"
#include "engine/store/sqlite_store.h"
#include "engine/store/store.h"
#include "game/level/replays.h"

namespace app {
namespace {
struct PendingRelease {
    int fingerId;
    engine::Vec2 pos;
    double at;       // run time at which it lifts
    long notBefore;  // never in the frame it went down
};

// Scripted taps land inside the frame, just before the touch observer runs, so they are checked
// against what the observer will see: the scene's starts have run and the physics steps are done.
class ScriptedTaps : public engine::System {
public:
    struct Due {
        const ScriptEvent* ev;
        engine::Ref<engine::Entity> target;
        double now;  // run time at the start of the frame it is due in
    };
    std::vector<Due> due;
    std::vector<PendingRelease>* releases = nullptr;
    int refusedLine = 0;  // the first tap no finger could make, and why
    std::string refusal;
    int count = 0;

    void beforeUpdate() override {
        engine::InputState& in = engine::Input::state();
        for (const Due& d : due) {
            if (refusedLine) break;
            engine::Entity* target = d.target.get();
            TapAim aim = target ? aimTap(*target) : TapAim{{}, "'" + d.ev->name + "' is gone"};
            if (!aim.ok()) {
                refusedLine = d.ev->line;
                refusal = aim.refusal;
                break;
            }
            const int finger = kFirstFinger + (count++ % 8);
            in.touchDown(finger, aim.at);
            in.setMousePosition(aim.at);
            releases->push_back({finger, aim.at, d.now + d.ev->hold, engine::Engine::get().runFrames() + 1});
        }
        due.clear();
    }

private:
    static constexpr int kFirstFinger = 90;  // scripted taps use their own finger ids
};

// The script's fingers and mouse are the player's, on the window: a screen of a fixed size (a
// replay watched) is fitted into it, and what they touch is found through that fit.
std::string windowText() {
    return std::to_string(engine::Screen::windowWidth) + " x " + std::to_string(engine::Screen::windowHeight);
}
bool onWindow(engine::Vec2 p) {
    return p.x >= 0 && p.y >= 0 && p.x < static_cast<float>(engine::Screen::windowWidth) &&
           p.y < static_cast<float>(engine::Screen::windowHeight);
}

// Writes the whole text; a write, flush or close that fails (a full disk) is an error with why.
bool writeText(const std::string& path, const std::string& text, std::string& why) {
    FILE* f = path == "-" ? stdout : std::fopen(path.c_str(), "wb");
    if (!f) {
        why = std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fflush(f) == 0 && ok;
    if (f != stdout) ok = std::fclose(f) == 0 && ok;
    if (!ok) why = std::strerror(errno);
    return ok;
}

// An output that names the store, a file the run reads or another output would empty it before it
// is read or overwrite it when it is written: the message for the first such flag, or "".
// Files are told apart by identity, so a link or another spelling of a name is caught too.
std::string outputClash(const RunOptions& o) {
    struct Named {
        std::string flag, path;
    };
    std::vector<Named> kept;  // what no output may name
    if (o.saveDir != kNoSaveDir) {
        const std::filesystem::path dir(o.saveDir);
        for (const char* suffix : {"", "-wal", "-shm", "-journal", "-commits"})
            kept.push_back({"the store", (dir / (std::string(engine::SqliteStore::kFileName) + suffix)).string()});
        kept.push_back({"the settings", GameSettings::pathIn(o.saveDir)});
    }
    if (!o.inputFile.empty()) kept.push_back({"--input", o.inputFile});
    if (!o.animsDir.empty())
        for (content::art::Sprite sp : content::art::kAllSprites)
            kept.push_back({"--anims", (std::filesystem::path(o.animsDir) /
                                        (std::string(content::art::spriteName(sp)) + ".anim.json")).string()});
    std::vector<Named> outputs;
    if (!o.traceFile.empty() && o.traceFile != "-") outputs.push_back({"--trace", o.traceFile});
    if (!o.reportFile.empty() && o.reportFile != "-") outputs.push_back({"--report", o.reportFile});
    for (const ScreenshotRequest& r : o.screenshots) outputs.push_back({"--screenshot", r.path});
    for (size_t i = 0; i < outputs.size(); ++i) {
        const std::string id = engine::files::identity(outputs[i].path);
        auto clash = [&](const Named& other) {
            return outputs[i].flag + ": " + engine::log::quote(outputs[i].path, 200) + " is " +
                   (other.flag.starts_with("--") ? "the file of " + other.flag + " " + engine::log::quote(other.path, 200)
                                                 : other.flag + " " + engine::log::quote(other.path, 200)) +
                   "; name a file of its own";
        };
        for (const Named& k : kept)
            if (engine::files::identity(k.path) == id) return clash(k);
        for (size_t j = 0; j < i; ++j)
            if (engine::files::identity(outputs[j].path) == id) return clash(outputs[j]);
    }
    return {};
}

// The trace is closed and any write of it that failed is reported; the run's status otherwise.
int closeTrace(const RunOptions& o, int status) {
    engine::trace::close();
    if (engine::trace::failure().empty()) return status;
    std::fprintf(stderr, "headlong: --trace: %s %s failed\n", engine::log::quote(o.traceFile, 200).c_str(),
                 engine::trace::failure().c_str());
    return status == 0 ? 1 : status;
}
}  // namespace

namespace {
std::chrono::steady_clock::time_point gStart = std::chrono::steady_clock::now();
}  // namespace

void markStart() { gStart = std::chrono::steady_clock::now(); }

nlohmann::json storeJson() {
    nlohmann::json j = nlohmann::json::object();
    for (auto& [k, v] : engine::PlayerPrefs::store().all()) {
        if (auto* i = std::get_if<int64_t>(&v))
            j[k] = *i;
        else
            j[k] = engine::PlayerPrefs::shownValue(k, std::get<std::string>(v));
    }
    return j;
}

int run(const RunOptions& given) {
    using namespace engine;
    RunOptions o = given;

    // ---- a replay sets the run up as it was recorded ----
    Replay replay;
    const bool replaying = !o.replayFile.empty();
    if (replaying) {
        std::string why;
        bool ok = Replay::read(o.replayFile, replay, why);
        if (ok) ok = replays::playable(replay, why);
        if (!ok) {
            std::fprintf(stderr, "headlong: --replay: %s: %s\n", log::quote(o.replayFile, 200).c_str(), why.c_str());
            if (!o.reportFile.empty()) {
                nlohmann::json r = {{"error", why}, {"sim_version", Replay::kSimVersion}};
                std::string ignored;
                writeText(o.reportFile, r.dump() + "\n", ignored);
            }
            return 2;
        }
        o.seed = replay.seed;
        o.scene = replay.scene;
        o.level = replay.level;
        o.car = replay.car;
        // The run is laid out on its own screen; a window of another size asked for shows it
        // fitted in, between bars.
        if (!o.sizeGiven) {
            o.width = replay.width;
            o.height = replay.height;
        }
        o.dt = replay.dt;
        o.platform = replay.platform == "android" ? "android" : "desktop";
        o.autopilot = false;
        o.frames = static_cast<long>(replay.frames.size());
        o.seconds.reset();
        // Watching a run banks nothing: its progress lives in memory.
        o.saveDir = kNoSaveDir;
    }

    // ---- everything that can be wrong with the command line or script is found first ----
    std::vector<ScriptEvent> script;
    if (!o.inputFile.empty()) {
        std::string text, why;
        if (files::readRegular(o.inputFile, text, why) != files::Read::Ok) {
            std::fprintf(stderr, "headlong: --input: cannot read %s%s\n", log::quote(o.inputFile, 200).c_str(),
                         why.empty() ? ": no such file" : why.c_str());
            return 2;
        }
        std::string err;
        if (!parseInputScript(text, o.inputFile, script, err)) {
            std::fprintf(stderr, "headlong: --input: %s\n", err.c_str());
            return 2;
        }
    }
    // Nothing is opened for writing until every output is known to name a file of its own.
    if (std::string clash = outputClash(o); !clash.empty()) {
        std::fprintf(stderr, "headlong: %s\n", clash.c_str());
        return 2;
    }
    // An unwritable report is found now, not after the whole run.
    std::string why;
    if (!o.reportFile.empty() && o.reportFile != "-" && !writeText(o.reportFile, "", why)) {
        std::fprintf(stderr, "headlong: --report: cannot write %s: %s\n", log::quote(o.reportFile, 200).c_str(), why.c_str());
        return 2;
    }
    if (!o.traceFile.empty() && !trace::open(o.traceFile)) {
        std::fprintf(stderr, "headlong: --trace: cannot write %s\n", log::quote(o.traceFile, 200).c_str());
        return 2;
    }

    uint64_t seed = o.seed ? *o.seed
                           : static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) % 1000000007ull;
    Random::seed(seed);

    std::string error;
    std::unique_ptr<Platform> platform = createPlatform(o, error);
    if (!platform) {
        std::fprintf(stderr, "headlong: %s\n", error.c_str());
        return closeTrace(o, 1);
    }
    int setupStatus = setupGame(o, error);
    if (setupStatus != 0) {
        std::fprintf(stderr, "headlong: %s\n", error.c_str());
        platform->shutdown();
        return closeTrace(o, setupStatus);
    }

    Engine& eng = Engine::get();
    std::string first = o.scene.empty() ? firstScene() : o.scene;
    if (!eng.hasScene(first)) {
        std::fprintf(stderr, "headlong: --scene: no scene named %s\n", log::quote(first).c_str());
        platform->shutdown();
        return closeTrace(o, 2);
    }
    eng.loadScene(first);
    // A run started in a driving scene plays that level; any other plays on through the menus,
    // unless an input script does the tapping.
    const bool wholeGame = script.empty() && (o.scene.empty() || !content::art::parseTheme(o.scene).has_value());
    autopilot::reset();

    // ---- the game records every level run itself; a replay is watched as a player would ----
    const bool recording = !o.recordFile.empty() && !replaying;
    if (replaying) replays::watch(replay, "");
    // A run that plays no level is hashed here, once a second.
    std::vector<uint64_t> secondHashes;
    double nextHashAt = 1;

    // ---- the loop ----
    std::vector<double> frameMs;
    size_t maxTriangles = 0, maxDrawCalls = 0;  // the busiest frame's, for the report
    double firstFrameMs = 0;                    // from main() to the first frame shown
    frameMs.reserve(1u << 14);  // grows with the run; never sized from a count the user typed
    std::vector<PendingRelease> releases;
    releases.reserve(16);
    size_t nextEvent = 0;
    std::vector<bool> shotDone(o.screenshots.size(), false);
    bool saidNoPixels = false;
    double nextState = 0;
    std::string exitKind = "quit";
    int status = 0;
    long frames = 0;  // shown
    StepClock clock;
    ScriptedTaps taps;
    taps.releases = &releases;
    taps.due.reserve(8);
    eng.addSystem(&taps);
    // Whether a screenshot not yet taken is due by run time `t`; and taking those due now.
    auto shotDue = [&](double t) {
        for (size_t i = 0; i < o.screenshots.size(); ++i)
            if (!shotDone[i] && t + 1e-9 >= o.screenshots[i].t) return true;
        return false;
    };
    auto takeDueShots = [&] {
        for (size_t i = 0; i < o.screenshots.size(); ++i) {
            if (shotDone[i] || eng.runTime() + 1e-9 < o.screenshots[i].t) continue;
            shotDone[i] = true;
            if (!platform->rendersPixels()) {
                if (!saidNoPixels) log::warning("headless runs draw no pixels: --screenshot writes nothing");
                saidNoPixels = true;
                continue;
            }
            std::string err;
            if (!platform->screenshot(o.screenshots[i].path, err)) {
                log::error("--screenshot " + log::quote(o.screenshots[i].path, 200) + ": " + err);
                if (status == 0) status = 1;
            }
        }
    };
    // A refused line ends the run: exit 2, naming the line and why.
    auto refuse = [&](int line, const std::string& why) {
        std::fprintf(stderr, "headlong: --input: %s:%d: %s\n", o.inputFile.c_str(), line, why.c_str());
        status = 2;
        exitKind = "error";
    };

    // While a watched replay holds (its watcher away), the shown frames go on and the run's time
    // does not: the script keeps the watcher's time, which is the run's plus the time held.
    long heldFrames = 0;
    double heldFor = 0;
    for (;;) {
        // A replay watched from the command line plays all of its frames, however long it held.
        if (o.frames && frames - (replaying ? heldFrames : 0) >= *o.frames) {
            exitKind = "frames";
            break;
        }
        if (o.seconds && eng.runTime() + 1e-9 >= *o.seconds) {
            exitKind = "seconds";
            break;
        }
        auto t0 = std::chrono::steady_clock::now();
        double dt = StepClock::kStep;  // a watched replay's frames keep their own time
        int steps = 1, wallSteps = 1;
        if (!replaying) {
            steps = wallSteps = clock.advance(platform->frameDelta());
            // The very first frame is shown at once, at time zero, as the game starts.
            const bool opening = steps == 0 && frames == 0;
            if (steps == 0 && !opening) {
                // A display faster than the steps: nothing new to show yet.
                if (!platform->rendersPixels()) {
                    platform->present();  // headless: the simulated clock moves on
                    continue;
                }
                std::this_thread::sleep_for(std::chrono::duration<double>(StepClock::kStep - clock.owed));
                continue;
            }
            dt = opening ? 0.0 : StepClock::kStep;
            steps *= replays::framesPerTick();  // a replay watched at 2x plays two steps in each
        }
        // What happens before the frame proper (a load, the script's input) belongs to it in the trace.
        trace::setClock(eng.runTime() + dt, eng.runFrames());
        InputState& in = Input::state();
        in.beginFrame();
        platform->pollEvents();
        if (in.quit) {
            exitKind = "quit";
            break;
        }
        const double now = eng.runTime() + heldFor;
        // Taps that are due lift first, so a finger never goes down twice.
        for (auto& r : releases)
            if (now + 1e-9 >= r.at && eng.runFrames() >= r.notBefore) {
                in.touchUp(r.fingerId, r.pos);
                r.fingerId = -1;
            }
        std::erase_if(releases, [](const PendingRelease& r) { return r.fingerId < 0; });
        // A requested load happens now rather than at the top of the frame, so a tap due in
        // this frame aims at the scene the frame shows (the first scene too, at t = 0).
        eng.performPendingLoad();
        bool quitNow = false;
        while (nextEvent < script.size() && script[nextEvent].t <= now + 1e-9) {
            const ScriptEvent& ev = script[nextEvent++];
            switch (ev.kind) {
                case ScriptEvent::Kind::Tap: {
                    Entity* target = eng.find(ev.name);
                    if (!target) {
                        refuse(ev.line, "no object " + log::quote(ev.name) + " to tap in scene '" + eng.sceneName() + "'");
                        quitNow = true;
                        break;
                    }
                    taps.due.push_back({&ev, target, now});
                    break;
                }
                case ScriptEvent::Kind::Tilt: in.setAcceleration(ev.tilt); break;
                case ScriptEvent::Kind::Key: in.setKey(ev.key, ev.down); break;
                case ScriptEvent::Kind::Touch:
                    // A cancel has no place, and a stationary touch changes nothing.
                    if (ev.phase != TouchPhase::Canceled && ev.phase != TouchPhase::Stationary && !onWindow(ev.pos)) {
                        refuse(ev.line, "touch at " + pointText(ev.pos) + " is off the " + windowText() + " screen");
                        quitNow = true;
                        break;
                    }
                    switch (ev.phase) {
                        case TouchPhase::Began: in.touchDown(ev.id, Screen::fromWindow(ev.pos)); break;
                        case TouchPhase::Moved: in.touchMove(ev.id, Screen::fromWindow(ev.pos)); break;
                        case TouchPhase::Stationary: break;
                        case TouchPhase::Ended: in.touchUp(ev.id, Screen::fromWindow(ev.pos)); break;
                        case TouchPhase::Canceled: in.touchCancel(ev.id); break;
                    }
                    break;
                case ScriptEvent::Kind::Mouse:
                    if (!onWindow(ev.pos)) {
                        refuse(ev.line, "mouse at " + pointText(ev.pos) + " is off the " + windowText() + " screen");
                        quitNow = true;
                        break;
                    }
                    in.setMousePosition(Screen::fromWindow(ev.pos));
                    in.setMouseButton(ev.button, ev.down);
                    break;
                case ScriptEvent::Kind::Quit: quitNow = true; exitKind = "quit"; break;
                case ScriptEvent::Kind::Focus: in.setFocus(ev.focus); break;
                case ScriptEvent::Kind::Text:
                    // Typing reaches the game only while it edits a field, as with a keyboard.
                    if (!engine::Input::textEntry.active) {
                        refuse(ev.line, "text typed with no field being edited");
                        quitNow = true;
                        break;
                    }
                    in.typeText(ev.name);
                    break;
            }
            if (quitNow) break;
        }
        if (quitNow) break;

        if (replays::held()) {
            // Nothing runs and nothing is drawn: the window keeps the picture it has.
            ++frames;
            ++heldFrames;
            heldFor += std::max(wallSteps, 1) * StepClock::kStep;
            if (platform->rendersPixels() && replaying)
                std::this_thread::sleep_for(std::chrono::duration<double>(StepClock::kStep));
            else if (!platform->rendersPixels())
                platform->present();  // headless: the simulated clock moves on
            continue;
        }

        if (o.autopilot) autopilot::play(wholeGame);  // tilts and taps as a player would, over any script
        // The frame's input arrives before its first step; later steps see it held, as a finger
        // that stays down between two frames is. The game records each step as one frame.
        bool refused = false;
        for (int i = 0; i < std::max(steps, 1); ++i) {
            if (i > 0) in.beginFrame();
            // A screenshot shows the step its time falls in, however many steps the wall clock
            // gave this frame: that step is drawn for it too, so a picture does not depend on a
            // machine's load or the frame rate. Only the last step is shown.
            const bool last = i + 1 >= steps;
            const bool shoot = platform->rendersPixels() && shotDue(eng.runTime() + Engine::frameStep(dt));
            eng.frame(dt, last || shoot);
            if (eng.runTime() + 1e-9 >= nextHashAt) {
                secondHashes.push_back(stateHash(eng.sceneName()));
                nextHashAt += 1;
            }
            if (taps.refusedLine) {
                refuse(taps.refusedLine, taps.refusal);
                refused = true;
                break;
            }
            if (shoot || (last && !platform->rendersPixels())) takeDueShots();
            const double runTime = eng.runTime();
            if (trace::enabled() && runTime + 1e-9 >= nextState) {
                trace::emit("state", trace::stateRecord(eng.sceneName()));
                nextState = o.traceEvery > 0 ? nextState + o.traceEvery : runTime;
                if (nextState < runTime - o.traceEvery) nextState = runTime;
            }
        }
        ++frames;
        if (refused) break;
        platform->present();
        auto t1 = std::chrono::steady_clock::now();
        if (frames == 1) firstFrameMs = std::chrono::duration<double, std::milli>(t1 - gStart).count();
        const RenderStats rs = platform->stats();
        maxTriangles = std::max(maxTriangles, rs.triangles);
        maxDrawCalls = std::max(maxDrawCalls, rs.drawCalls);
        frameMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        if (Input::state().quit) {
            exitKind = "quit";
            break;
        }
    }

    eng.removeSystem(&taps);

    // ---- how the run ended, and its replay: the latest level run's, or the whole run's ----
    Replay::Outcome outcome = Replay::Outcome::Quit;
    int64_t levelScore = 0;
    uint64_t finalHash = 0;
    if (replays::hasRun()) {
        const replays::RunResult& run = replays::endRun();
        outcome = run.outcome;
        levelScore = run.levelScore;
        finalHash = run.stateHash;
        secondHashes = run.secondHashes;
    } else {
        finalHash = stateHash(eng.sceneName());
    }
    if (recording && !replays::hasRun()) {
        std::fprintf(stderr, "headlong: --record: no level was played, so there is no replay to write\n");
        if (status == 0) status = 1;
    } else if (recording) {
        std::string werr;
        if (!replays::lastReplay().write(o.recordFile, werr)) {
            std::fprintf(stderr, "headlong: --record: writing %s failed: %s\n", log::quote(o.recordFile, 200).c_str(),
                         werr.c_str());
            if (status == 0) status = 1;
        }
    }

    // Progress the player would lose fails the run, unless the run asked to keep nothing.
    const bool memoryOnly = o.saveDir == kNoSaveDir;
    const std::string lost = memoryOnly ? "--save-dir none keeps nothing" : PlayerPrefs::notKept();
    if (!lost.empty() && !memoryOnly) {
        std::fprintf(stderr, "headlong: progress was not saved: %s\n", lost.c_str());
        if (status == 0) status = 1;
    }

    // ---- the report ----
    if (!o.reportFile.empty()) {
        nlohmann::json r;
        r["seed"] = seed;
        r["frames"] = frames;
        r["seconds"] = std::round(eng.runTime() * 1e6) / 1e6;
        r["scene"] = eng.sceneName();
        r["window"] = {Screen::windowWidth, Screen::windowHeight};
        r["exit"] = exitKind;
        r["outcome"] = Replay::outcomeName(outcome);
        r["level_score"] = levelScore;
        r["state_hash"] = hashText(finalHash);
        r["sim_version"] = Replay::kSimVersion;
        {
            nlohmann::json hashes = nlohmann::json::array();
            for (uint64_t h : secondHashes) hashes.push_back(hashText(h));
            r["second_hashes"] = std::move(hashes);
        }
        if (replaying) {
            nlohmann::json hashes = nlohmann::json::array();
            for (uint64_t h : replay.secondHashes) hashes.push_back(hashText(h));
            r["replay"] = {{"format", replay.format},
                           {"sim_version", replay.simVersion},
                           {"build", replay.build},
                           {"platform", replay.platform},
                           {"level", replay.level},
                           {"car", replay.car},
                           {"seed", replay.seed},
                           {"frames", replay.frames.size()},
                           {"outcome", Replay::outcomeName(replay.outcome)},
                           {"level_score", replay.levelScore},
                           {"state_hash", hashText(replay.stateHash)},
                           {"second_hashes", std::move(hashes)}};
        }
        r["store"] = storeJson();
        r["store_kept"] = lost.empty();
        if (!lost.empty()) r["store_not_kept"] = lost;
        r["state"] = trace::stateRecord(eng.sceneName());
        std::vector<double> sorted = frameMs;
        std::sort(sorted.begin(), sorted.end());
        auto pct = [&](double p) {
            if (sorted.empty()) return 0.0;
            size_t i = static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
            return sorted[std::min(i, sorted.size() - 1)];
        };
        double sum = 0;
        for (double v : sorted) sum += v;
        r["frame_ms"] = {{"mean", sorted.empty() ? 0.0 : sum / static_cast<double>(sorted.size())},
                         {"p50", pct(0.5)},
                         {"p99", pct(0.99)},
                         {"max", sorted.empty() ? 0.0 : sorted.back()}};
        r["render"] = {{"triangles_max", maxTriangles}, {"draw_calls_max", maxDrawCalls}};
        r["first_frame_ms"] = std::round(firstFrameMs * 10) / 10;
        struct rusage ru{};
        if (getrusage(RUSAGE_SELF, &ru) == 0) r["peak_rss_mb"] = std::round(static_cast<double>(ru.ru_maxrss) / 1024.0 * 10) / 10;
        if (!writeText(o.reportFile, r.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n", why)) {
            std::fprintf(stderr, "headlong: --report: writing %s failed: %s\n", log::quote(o.reportFile, 200).c_str(),
                         why.c_str());
            if (status == 0) status = 1;
        }
    }
    shutdownGame();
    platform->shutdown();
    return closeTrace(o, status);
}

}  // namespace app
