/*
 * Records level runs as a seed, frame times and input events, keeps them as files, and plays one
 * back through the same frame hooks. Loading a level scene starts a run; frameStarting opens a
 * frame with the input journaled before it, endFrame adds what came during it and hashes the world
 * about once a second, and endRun closes the run. The free functions share one recorder. A best
 * run is banked in two steps: prepareBest writes the new file, then bankingDone removes either
 * that file or the one it replaces.
 */
#include "game/level/replays.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/screen.h"
#include "engine/core/state_hash.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/store/store.h"
#include "game/data/CarChoice.h"
#include "game/data/CommonFunctions.h"
#include "game/data/LevelChoice.h"
#include "game/data/PlayerSettings.h"
#include "game/level/Smoothfollow.h"
#include "game/level/carscript.h"
#include "game/level/createtrack.h"
#include "game/level/gameplayUI.h"
#include "game/level/touchsteering.h"

namespace replays {
namespace {

using engine::Replay;
namespace fs = std::filesystem;

constexpr int kLastRuns = 5;
constexpr const char* kFolder = "replays";

// ---- the kept files: in "replays/" of the save folder, or in memory without one ----
class Shelf {
public:
    std::string dir;  // empty: memory
    std::map<std::string, std::vector<uint8_t>> memory;

    // Memory mode holds encoded bytes too, so readers decode the same way in both modes. False
    // means nothing was kept, and callers must not go on to delete older files.
    bool put(const std::string& name, const Replay& r) {
        if (dir.empty()) {
            memory[name] = r.encode();
            return true;
        }
        std::error_code ec;
        fs::create_directories(dir, ec);
        std::string why;
        if (!r.write((fs::path(dir) / name).string(), why)) {
            engine::log::error("replays: cannot keep " + name + ": " + why);
            return false;
        }
        // The hook is optional; it is told of removals as well as writes, since both change the
        // folder.
        if (engine::PlayerPrefs::fileWritten) engine::PlayerPrefs::fileWritten();
        return true;
    }
    // False means a missing name or a failed read. After a failed read, bytes may hold part of the
    // file, so go by the return value and not by its size.
    bool get(const std::string& name, std::vector<uint8_t>& bytes) const {
        if (dir.empty()) {
            auto it = memory.find(name);
            if (it == memory.end()) return false;
            bytes = it->second;
            return true;
        }
        FILE* f = std::fopen((fs::path(dir) / name).string().c_str(), "rb");
        if (!f) return false;
        bytes.clear();
        uint8_t buf[8192];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
        const bool ok = !std::ferror(f);
        std::fclose(f);
        return ok;
    }
    void remove(const std::string& name) {
        if (dir.empty()) {
            memory.erase(name);
            return;
        }
        std::error_code ec;
        fs::remove(fs::path(dir) / name, ec);
        if (engine::PlayerPrefs::fileWritten) engine::PlayerPrefs::fileWritten();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        if (dir.empty()) {
            for (auto& [k, v] : memory) out.push_back(k);
            return out;
        }
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string n = it->path().filename().string();
            if (it->is_regular_file(ec) && n.size() > 4 && n.ends_with(".hlr")) out.push_back(n);
        }
        // Directory order is unspecified, while the map above is already in name order; sorting
        // gives both modes the same result.
        std::sort(out.begin(), out.end());
        return out;
    }
};

// A scene counts as a run only when it is the theme of the chosen level, so menus, or any scene
// loaded with no level chosen, start no recording.
bool isLevelScene(std::string_view scene) {
    const std::string& level = LevelChoice::selectedLevel;
    return !level.empty() && CommonFunctions::themeForLevel(level) == scene;
}

// Zero padding makes text order equal number order up to six digits: last-000009 sorts before
// last-000010. keepLast relies on this to find the oldest.
std::string lastName(long n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "last-%06ld.hlr", n);
    return buf;
}

// The recorder, and the player of a watched replay: one system, so a watched run is hashed as
// it was recorded.
class Recorder : public engine::System {
public:
    Shelf shelf;
    std::string build, platform;

    // The run under way or last played.
    bool haveRun = false;
    // True from startRun to endRun, while haveRun stays true afterwards so the finished run can
    // still be read.
    bool running = false;
    Replay replay;
    RunResult result;
    std::vector<engine::InputEvent> journal;
    bool inFrame = false;  // a frame of the run has started and not yet ended
    double nextHashAt = 1;
    std::string pendingBest, replacedBest;  // between prepareBest and bankingDone

    // Watching.
    bool watching = false;
    bool watchArmed = false;  // the replay's scene is about to load
    Replay watched;
    std::string exitScene;
    // Already advanced while a frame is being played, so that frame is at next - 1.
    size_t next = 0;  // the next frame of the watched replay
    // While watching, the engine's single input state is shared by turns: the run's copy is in
    // place from frameStarting to endFrame, the player's otherwise. Each is stored here while the
    // other is in use.
    engine::InputState playerInput, replayInput;
    int speed = 1;
    Rect speedRect, exitRect;
    bool exitRequested = false;
    bool betweenFrames = true;  // the player's input is in place, not the replay's
    // While a replay plays, the steering settings are the run's; the player's come back after.
    bool settingsBorrowed = false;
    PlayerSettings::Values playerSettings;

    // A scene left without a reported end counts as a quit. After levelEnded, running is already
    // false, so a cleared run keeps its outcome.
    void sceneUnloading() override {
        if (running) endRun(Replay::Outcome::Quit, currentScore());
    }

    void sceneLoading(std::string_view scene) override {
        // watchArmed marks the one load that watch asked for. Any other load ends the watching
        // first, so a level scene loaded that way starts an ordinary recorded run.
        if (watching && !watchArmed) finishWatching();
        // The replay's scene is laid out, hit-tested and drawn on the screen the run was made on,
        // fitted into the watcher's window: its recorded touches land where they landed.
        if (watching && watchArmed) engine::Screen::fixSize(watched.width, watched.height);
        if (!isLevelScene(scene)) return;
        startRun(scene);
    }

    void frameStarting(double& dt) override {
        if (!running && !watching) return;
        engine::InputState& in = engine::Input::state();
        if (watching) {
            betweenFrames = false;
            // The player's input must be saved before the replay's replaces it; the control taps
            // are then read from the saved copy.
            playerInput = in;
            takeControlTaps();
            in = replayInput;
            // With no journal attached, frames taken while watching carry their dt but no events.
            in.journal = nullptr;
            in.beginFrame();
            if (next < watched.frames.size()) {
                const Replay::Frame& f = watched.frames[next++];
                // dt is passed by reference: the recorded step replaces the engine's own, so the
                // frame advances by the same time as in the run.
                dt = f.dt;
                for (const Replay::Event& e : f.events)
                    if (e.stage == Replay::Stage::BeforeFrame) in.apply(e.input);
            } else if (running) {
                // The recording ends here, and nothing ended the run before it: it was left.
                endRun(Replay::Outcome::Quit, currentScore());
            }
        }
        // Tested again because the recording may just have run out above, which ends the run.
        if (!running) return;
        Replay::Frame& f = replay.frames.emplace_back();
        f.dt = dt;
        take(f, Replay::Stage::BeforeFrame);
        inFrame = true;
    }

    void beforeUpdate() override {
        // Events that arrived after frameStarting in the recorded run are applied here, not with
        // the BeforeFrame ones, so code running between the two hooks sees the input it saw then.
        if (!watching || next == 0 || next > watched.frames.size()) return;
        for (const Replay::Event& e : watched.frames[next - 1].events)
            if (e.stage == Replay::Stage::InFrame) engine::Input::state().apply(e.input);
    }

    void endFrame() override {
        if (inFrame) {
            takeInFrameEvents();
            inFrame = false;
            // The small tolerance keeps rounding in the summed clock from pushing a hash to the
            // next frame. At most one hash is taken per frame: if time jumps from 0.9 to 2.5, the
            // hash due at 1 is taken now and the one due at 2 a frame later.
            if (running && engine::Time::time + 1e-9 >= nextHashAt) {
                result.secondHashes.push_back(engine::stateHash(engine::world().sceneName()));
                nextHashAt += 1;
            }
        }
        if (watching) {
            // The run's input is put away with its held keys and fingers, for the next frame to
            // continue from, and the player's goes back so that whatever arrives between frames
            // reaches the player's copy.
            replayInput = engine::Input::state();
            engine::Input::state() = playerInput;
            betweenFrames = true;
            // A tap on exit is acted on only here, once the frame is over and the player's input
            // is back. With an empty exit scene the request is dropped.
            if (exitRequested) {
                exitRequested = false;
                const std::string to = exitScene;
                if (!to.empty()) {
                    LevelChoice::selectedLevel = watched.level;
                    engine::world().loadScene(to);
                }
            }
        }
    }

    void takeInFrameEvents() {
        if (!replay.frames.empty()) take(replay.frames.back(), Replay::Stage::InFrame);
        journal.clear();
    }
    // The journal's changes into a frame, but for fingers that were down before the run began.
    void take(Replay::Frame& f, Replay::Stage stage) {
        using K = engine::InputEvent::Kind;
        for (const engine::InputEvent& e : journal) {
            const bool finger = e.kind == K::TouchDown || e.kind == K::TouchMove || e.kind == K::TouchUp || e.kind == K::TouchCancel;
            // A button already down at the start has only its release to come, so dropping that
            // one event is enough. A held finger can also move, so its events are dropped until it
            // lifts or is cancelled; later touches with the same id are recorded.
            if (e.kind == K::MouseButton && !e.down) {
                auto held = std::find(buttonsAtStart.begin(), buttonsAtStart.end(), e.value);
                if (held != buttonsAtStart.end()) {
                    buttonsAtStart.erase(held);
                    continue;
                }
            }
            if (finger) {
                auto held = std::find(heldAtStart.begin(), heldAtStart.end(), e.value);
                if (held != heldAtStart.end()) {
                    if (e.kind == K::TouchUp || e.kind == K::TouchCancel) heldAtStart.erase(held);
                    continue;
                }
            }
            f.events.push_back({e, stage});
        }
        journal.clear();
    }

    static int64_t currentScore() {
        const carscript* car = engine::world().findObjectOfType<carscript>(true);
        return car ? car->collectedPoints : 0;
    }

    void startRun(std::string_view scene) {
        uint64_t seed = 0;
        if (watching) {
            watchArmed = false;
            seed = watched.seed;
            // What the player holds is not the run's: the replay starts from no input at all.
            replayInput = engine::InputState{};
            next = 0;
            borrowSettings();
        } else {
            // Which draw lands in the upper half does not matter, because the finished seed is
            // what gets stored.
            seed = (static_cast<uint64_t>(engine::Random::next()) << 32) | engine::Random::next();
        }
        // The random sequence, the clocks and these statics outlive a scene, so they are reset for
        // recorded and watched runs alike. A new static that affects play has to be reset here
        // too, or a replay drifts from its run.
        engine::Random::seed(seed);
        engine::world().restartClocks();
        carscript::resetStatics();
        gameplayUI::resetStatics();
        Smoothfollow::resetStatics();
        createtrack::resetStatics();

        haveRun = running = true;
        result = RunResult{};
        nextHashAt = 1;
        pendingBest.clear();
        replacedBest.clear();
        replay = Replay{};
        replay.build = build;
        replay.platform = platform;
        replay.level = LevelChoice::selectedLevel;
        replay.car = CarChoice::selectedCar;
        replay.scene = std::string(scene);
        replay.seed = seed;
        replay.width = engine::Screen::width;
        replay.height = engine::Screen::height;
        const PlayerSettings::Values& steering = PlayerSettings::current;
        replay.steering = steering.steering;
        replay.tiltSensitivity = steering.tiltSensitivity;
        replay.tiltNeutral = steering.tiltNeutral;
        replay.touchScreen = touchsteering::touchScreenDevice();
        if (watching) {
            replay.dt = watched.dt;
            replay.platform = watched.platform;
        }
        // Room for 4096 frames, about 68 seconds at 60 frames per second, before the list has to
        // grow.
        replay.frames.reserve(1u << 12);
        journal.clear();
        engine::InputState& in = engine::Input::state();
        if (!watching) {
            // The input as it stands goes in first, so the replay starts from it: the tilt, the
            // keys held, the mouse and the focus. Fingers and buttons already down belong to
            // the screen before; they are left out, and so is what they do later. A sensor that
            // has spoken counts even at rest: without one a touch screen falls back to touch steering.
            using K = engine::InputEvent::Kind;
            // Only what is not at rest is pushed, as a replay starts from a default InputState.
            // These entries go into the first frame as BeforeFrame events.
            if (in.motionSeen) journal.push_back({K::Tilt, in.tiltSteps, false, {}});
            if (in.stickSteps != 0) journal.push_back({K::Stick, in.stickSteps, false, {}});
            for (size_t k = 0; k < static_cast<size_t>(engine::Key::Count); ++k)
                if (in.keysHeld[k]) journal.push_back({K::Key, static_cast<int32_t>(k), true, {}});
            if (in.mousePosition != engine::Vec2{}) journal.push_back({K::MousePosition, 0, false, in.mousePosition});
            if (!in.focused) journal.push_back({K::Focus, 0, false, {}});
            heldAtStart.clear();
            buttonsAtStart.clear();
            for (int32_t b = 0; b < 3; ++b)
                if (in.mouseHeld[static_cast<size_t>(b)]) buttonsAtStart.push_back(b);
            for (int i = 0; i < in.touchCount; ++i) heldAtStart.push_back(in.touches[static_cast<size_t>(i)].fingerId);
            // Attached last, so the list starts with the entries above. The input state now points
            // into this recorder and must be detached before the recorder is deleted.
            in.journal = &journal;
        }
    }
    std::vector<int32_t> heldAtStart, buttonsAtStart;

    // Only the first call for a run counts; later ones return at once. That lets a level report
    // its outcome and the scene unload afterwards without turning it into a quit.
    void endRun(Replay::Outcome outcome, int64_t score) {
        if (!running) return;
        // Input journaled since the frame opened still belongs to its last frame, so it is taken
        // before the journal is detached.
        takeInFrameEvents();
        running = false;
        engine::InputState& in = engine::Input::state();
        if (in.journal == &journal) in.journal = nullptr;
        result.ended = true;
        result.outcome = outcome;
        result.levelScore = score;
        {
            // Between the frames of a watched run the input is the player's; the run's state
            // record reads the steering input, so it is hashed with the run's own.
            const bool swap = watching && betweenFrames;
            if (swap) std::swap(engine::Input::state(), replayInput);
            result.stateHash = engine::stateHash(engine::world().sceneName());
            if (swap) std::swap(engine::Input::state(), replayInput);
        }
        replay.outcome = outcome;
        replay.levelScore = score;
        replay.stateHash = result.stateHash;
        replay.secondHashes = result.secondHashes;
        // A watched run is not kept again; its copy has no events and could not be played.
        if (!watching) keepLast();
    }

    // Numbers continue from the highest one kept. With runs 3 to 7 on the shelf, the new one
    // becomes last-000008 and last-000003 is removed. The write comes first, so a failed one costs
    // no older run.
    void keepLast() {
        long last = 0;
        std::vector<std::string> lasts;
        for (const std::string& n : shelf.names())
            if (n.starts_with("last-")) {
                lasts.push_back(n);
                // Skips the five characters of "last-"; atol stops at the dot, so last-000007.hlr
                // gives 7.
                last = std::max(last, std::atol(n.c_str() + 5));
            }
        if (!shelf.put(lastName(last + 1), replay)) return;
        lasts.push_back(lastName(last + 1));
        std::sort(lasts.begin(), lasts.end());
        for (size_t i = 0; i + kLastRuns < lasts.size(); ++i) shelf.remove(lasts[i]);
    }

    // The player's taps on the replay's own controls; the game never sees them.
    void takeControlTaps() {
        for (int i = 0; i < playerInput.touchCount; ++i) {
            const engine::Touch& t = playerInput.touches[static_cast<size_t>(i)];
            if (t.phase == engine::TouchPhase::Began) tapAt(t.position);
        }
        if (playerInput.mouseDown[0]) tapAt(playerInput.mousePosition);
        // Taken: a second frame in this display frame (2x) does not take them again.
        playerInput.beginFrame();
    }
    void tapAt(engine::Vec2 p) {
        if (speedRect.contains(p.x, p.y)) speed = speed == 1 ? 2 : 1;
        else if (exitRect.contains(p.x, p.y)) exitRequested = true;
    }

    // The run's steering in place of the player's, who gets them back when watching ends; what the
    // run changes of them (the touch fallback, its settings screen) is not stored meanwhile.
    void borrowSettings() {
        // Saved only on the first borrow: when another replay is started during a watched one, the
        // current settings are the run's and would overwrite the player's.
        if (!settingsBorrowed) playerSettings = PlayerSettings::current;
        settingsBorrowed = true;
        PlayerSettings::borrowed = true;
        PlayerSettings::current.steering = watched.steering;
        PlayerSettings::current.tiltSensitivity = watched.tiltSensitivity;
        PlayerSettings::current.tiltNeutral = watched.tiltNeutral;
        PlayerSettings::apply();
    }
    void returnSettings() {
        if (!settingsBorrowed) return;
        settingsBorrowed = false;
        PlayerSettings::borrowed = false;
        PlayerSettings::current = playerSettings;
        PlayerSettings::apply();
    }

    // Does nothing when no replay is being watched, so it can be called again. The settings and
    // the screen size go back together here.
    void finishWatching() {
        if (!watching) return;
        watching = false;
        speed = 1;
        speedRect = exitRect = {};
        returnSettings();
        engine::Screen::releaseSize();
    }
};

Recorder* gRecorder = nullptr;

// Creates the recorder on first use. Functions that only ask about its state test gRecorder
// instead and leave it uncreated.
Recorder& rec() {
    if (!gRecorder) gRecorder = new Recorder();
    return *gRecorder;
}

}  // namespace

void install(const std::string& saveDir, const std::string& build, const std::string& platform) {
    Recorder& r = rec();
    r.shelf.dir = saveDir.empty() ? std::string() : (fs::path(saveDir) / kFolder).string();
    r.build = build;
    r.platform = platform;
    // The world is given a plain pointer and ownership stays here, so reset has to remove the
    // system before deleting it.
    engine::world().addSystem(&r);
}

void reset() {
    if (gRecorder) {
        if (gRecorder->watching) engine::Screen::releaseSize();
        engine::Engine::get().removeSystem(gRecorder);
        // Left in place, this pointer would lead into the deleted recorder's journal.
        if (engine::Input::state().journal == &gRecorder->journal) engine::Input::state().journal = nullptr;
    }
    delete gRecorder;
    gRecorder = nullptr;
}

bool hasRun() { return gRecorder && gRecorder->haveRun; }

const RunResult& lastRun() { return rec().result; }

// Ends a run still under way as a quit; otherwise it returns the last result unchanged, which is a
// default one if there was no run.
const RunResult& endRun() {
    Recorder& r = rec();
    if (r.running) r.endRun(Replay::Outcome::Quit, Recorder::currentScore());
    return r.result;
}

const Replay& lastReplay() { return rec().replay; }

void levelEnded(Replay::Outcome outcome, int64_t levelScore) { rec().endRun(outcome, levelScore); }

std::string bestKey(const std::string& level) { return level + "_bestreplay"; }
std::string bestScoreKey(const std::string& level) { return level + "_bestreplayscore"; }

// Returns the file name to store under bestKey, or an empty string when there is nothing to bank.
// It qualifies only the player's own cleared run of this same level, and only reads the
// preferences; bankingDone must follow to settle which file stays.
std::string prepareBest(const std::string& level) {
    Recorder& r = rec();
    r.pendingBest.clear();
    r.replacedBest.clear();
    if (r.watching || !r.result.ended || r.result.outcome != Replay::Outcome::Cleared || r.replay.level != level) return {};
    const std::string stored = engine::PlayerPrefs::getString(bestKey(level));
    std::vector<uint8_t> bytes;
    // A stored name whose file cannot be read counts as no best run, so any cleared run may
    // replace it, whatever score is stored. Otherwise, against a stored 500, a run of 500 is
    // turned down and 501 is taken.
    const bool haveStored = !stored.empty() && r.shelf.get(stored, bytes);
    // Ties keep the earlier run.
    if (haveStored && r.result.levelScore <= engine::PlayerPrefs::getInt(bestScoreKey(level))) return {};
    // The hash gives runs with different end states different names, so the old best stays on the
    // shelf until the new one is committed.
    const std::string name = level + "-best-" + engine::hashText(r.result.stateHash) + ".hlr";
    // With equal names, bankingDone would remove the replaced file and with it the one just
    // written.
    if (name == stored) return {};
    if (!r.shelf.put(name, r.replay)) return {};
    r.pendingBest = name;
    r.replacedBest = stored;
    return name;
}

// Without a commit the new file goes and the old best stays; with one it is the reverse. The
// pending name is cleared either way, so a second call does nothing.
void bankingDone(bool committed) {
    Recorder& r = rec();
    if (r.pendingBest.empty()) return;
    if (!committed) {
        r.shelf.remove(r.pendingBest);
    } else {
        if (!r.replacedBest.empty()) r.shelf.remove(r.replacedBest);
        // A best run left behind by a kill before an earlier commit names nothing: it goes too.
        const std::string prefix = r.replay.level + "-best-";
        // The prefix includes "-best-", so a sweep for level "1" does not touch the files of level
        // "10".
        for (const std::string& n : r.shelf.names())
            if (n.starts_with(prefix) && n != r.pendingBest) r.shelf.remove(n);
    }
    r.pendingBest.clear();
    r.replacedBest.clear();
}

// Reads the whole file but does not decode it, so watchBest can still refuse a run reported here.
bool hasBest(const std::string& level) {
    const std::string stored = engine::PlayerPrefs::getString(bestKey(level));
    std::vector<uint8_t> bytes;
    return !stored.empty() && rec().shelf.get(stored, bytes);
}

bool playable(const Replay& r, std::string& why) {
    const std::string theme = CommonFunctions::themeForLevel(r.level);
    // The scene must be the level's own theme, because sceneLoading starts a run only for such a
    // scene; any other would load with no run to play.
    if (theme.empty() || theme != r.scene) {
        why = "damaged: the run of level " + engine::log::quote(r.level, 40) + " is in scene " + engine::log::quote(r.scene, 40);
        return false;
    }
    if (!PlayerSettings::validSensitivity(r.tiltSensitivity) || !PlayerSettings::validNeutral(r.tiltNeutral)) {
        why = "damaged: the run's tilt sensitivity " + std::to_string(r.tiltSensitivity) + " % or neutral " +
              std::to_string(r.tiltNeutral) + " is not a setting";
        return false;
    }
    return true;
}

bool watchBest(const std::string& level, std::string& message) {
    const std::string stored = engine::PlayerPrefs::getString(bestKey(level));
    std::vector<uint8_t> bytes;
    if (stored.empty() || !rec().shelf.get(stored, bytes)) {
        message = "No run of this level to watch yet";
        return false;
    }
    Replay r;
    std::string why;
    if (!Replay::decode(bytes.data(), bytes.size(), r, why)) {
        engine::log::warning("replays: " + stored + ": " + why);
        // The version case is recognised by the opening words of decode's reason, so that text and
        // this test have to change together.
        message = why.starts_with("made by another version") ? kOtherVersion : "This replay cannot be played: it is damaged";
        return false;
    }
    // When the levels differ, playable is not called and why has no reason from it, hence the
    // separate wording in the log.
    if (r.level != level || !playable(r, why)) {
        engine::log::warning("replays: " + stored + ": " + (why.empty() ? "the run of another level" : why));
        message = "This replay cannot be played: it is damaged";
        return false;
    }
    watch(r, "levelselection");
    return true;
}

void watch(const Replay& replay, const std::string& exitScene) {
    Recorder& r = rec();
    // Ended before watching is set, so the player's own run is still kept among the last runs.
    if (r.running) r.endRun(Replay::Outcome::Quit, Recorder::currentScore());
    // Saved now because endFrame may come before the next frameStarting and puts this copy back.
    // During a watched run it is skipped, as the engine may be holding the replay's input.
    if (!r.watching) r.playerInput = engine::Input::state();
    r.watching = true;
    r.watchArmed = true;
    r.watched = replay;
    r.exitScene = exitScene;
    r.speed = 1;
    r.next = 0;
    // The level must be chosen before the load: sceneLoading checks the scene against it and
    // startRun copies the level and car.
    LevelChoice::selectedLevel = replay.level;
    CarChoice::selectedCar = replay.car;
    CarChoice::selectedEnv = replay.scene;
    engine::world().loadScene(replay.scene);
}

bool watching() { return gRecorder && gRecorder->watching; }
// Meant for use between frames, when the input state is the player's; within a watched frame it
// would read the recorded focus.
bool held() { return watching() && !engine::Input::state().focused; }
bool watchedOnTouchScreen() { return watching() && gRecorder->watched.touchScreen; }
// Double speed plays two recorded frames per tick instead of doubling dt, so the run goes through
// the same steps.
int framesPerTick() { return watching() ? gRecorder->speed : 1; }
void setSpeed(int n) { rec().speed = n == 2 ? 2 : 1; }
void setControls(Rect doubleSpeed, Rect exit) {
    rec().speedRect = doubleSpeed;
    rec().exitRect = exit;
}
void stopWatching() { rec().finishWatching(); }

std::vector<std::string> keptNames() { return rec().shelf.names(); }
bool readKept(const std::string& name, std::vector<uint8_t>& bytes) { return rec().shelf.get(name, bytes); }

}  // namespace replays
