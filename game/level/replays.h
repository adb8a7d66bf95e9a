// Every level run recorded, the best ones kept, and watching them.
//
// A level run starts when a level's driving scene loads: the generator is seeded afresh (the seed
// drawn from it, so a seeded run stays repeatable), the clocks start from zero and the level's
// shared state is put back, so the run plays the same wherever it began, in the game or in a
// fresh runner. From then on every change to the input, frame by frame, is recorded; the run ends
// at the finish line, at the time-out or when the scene is left, with the outcome, the level
// score and the state hashes.
//
// Kept in "replays/" beside the store (in memory when there is no save folder): the last five
// runs ("last-NNNNNN.hlr") and the best cleared run of each level (highest level score, ties keep
// the earlier; "levelN-best-HASH.hlr"). The best file is written whole before the banking
// transaction, which stores its name under "levelN_bestreplay"; the file it replaces goes after
// the commit, so a kill leaves the banked points and their best run together.
//
// Watching plays a replay in its level's scene: the game sees only the recorded input, each frame
// at its recorded time; the player's own touches reach only the replay's controls (2x, exit).
// Nothing is banked, no ad is shown and no progress changes while a replay plays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/input/replay.h"

namespace replays {

// Installs the recorder in the engine; `saveDir` empty keeps the replays in memory.
void install(const std::string& saveDir, const std::string& build, const std::string& platform);
void reset();

// ---- the level run ----
struct RunResult {
    bool ended = false;  // the run has its outcome (the finish, the time-out, the scene left)
    engine::Replay::Outcome outcome = engine::Replay::Outcome::Quit;
    int64_t levelScore = 0;
    uint64_t stateHash = 0;
    std::vector<uint64_t> secondHashes;
};
// Whether a level run is under way or has been played in this process.
bool hasRun();
// The latest level run, ended or still under way.
const RunResult& lastRun();
// The latest level run, ended: one still under way is left here, now (a quit).
const RunResult& endRun();
// The latest run's replay as recorded so far (ended: complete), for --record.
const engine::Replay& lastReplay();

// The car reaches the finish line or the clock runs out: the run ends now, its state hashed here.
// Outside a watched replay the run is kept among the last five.
void levelEnded(engine::Replay::Outcome outcome, int64_t levelScore);
// Keeping the best cleared run with the banking: `prepareBest` writes the file when this run beats
// the stored best and returns the name to store inside the banking transaction (empty: keep the
// stored one); `bankingDone` removes the file the transaction replaced, or the new one when the
// transaction failed.
std::string prepareBest(const std::string& level);
void bankingDone(bool committed);
// The store key of a level's best replay's name, and its level score.
std::string bestKey(const std::string& level);
std::string bestScoreKey(const std::string& level);
// The stored best replay of a level exists and can be read.
bool hasBest(const std::string& level);

// ---- watching ----
inline constexpr const char* kOtherVersion = "This replay was made by another version";
// Whether a replay read whole is one this game can play: one level's run in that level's own
// scene, begun with steering settings the game takes. False with why ("damaged: ...").
bool playable(const engine::Replay& replay, std::string& why);
// Starts watching the level's best run: false, with what to tell the player, when there is none
// or it cannot be played.
bool watchBest(const std::string& level, std::string& message);
// Starts watching a replay already read: the level, car and selections are set and its scene is
// loaded. `exitScene` is where the exit button leads (empty: nowhere, the runner ends it).
void watch(const engine::Replay& replay, const std::string& exitScene);
bool watching();
// Between frames: whether a watched replay holds because its watcher is away (the window or page
// has lost focus, the phone is held upright). The frame loop then plays no frame, so none of the
// replay is used up, until they are back; the run's own recorded focus changes still play.
bool held();
// While a replay plays: whether its run was on a touch screen (the device the touch fallback
// asks about is the recorded one, not the watcher's).
bool watchedOnTouchScreen();
// Frames to run this display frame: 2 while the 2x button is on.
int framesPerTick();
void setSpeed(int framesPerTick);
// Where the replay's controls are on screen, in pixels (origin bottom-left), for the player's taps.
struct Rect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool contains(float x, float y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};
void setControls(Rect doubleSpeed, Rect exit);
void stopWatching();

// The kept files, for tests and tools: names in "replays/", sorted.
std::vector<std::string> keptNames();
bool readKept(const std::string& name, std::vector<uint8_t>& bytes);

}  // namespace replays
