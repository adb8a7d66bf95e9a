// A replay: what the simulation saw of one run, in a compact binary file of our own. A header
// (versions, platform, level, car, seed, frame time, screen, first scene, the steering the run
// began with), then per frame the
// input changes as varint deltas, then the outcome, the level score and the state hashes, and a
// checksum over all of it. Reading refuses a damaged, cut-short or other-version file with why.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/input/steering.h"

namespace engine {

class Replay {
public:
    static constexpr uint32_t kFormat = 2;
    // The simulation's own version: a change to anything that moves the game's state (a rule, a
    // constant, an order of updates) bumps it, and a replay of another version is not re-driven.
    static constexpr const char* kSimVersion = "sim-3";

    enum class Outcome : uint8_t { Cleared, Timeout, Quit };
    // When in its frame an input change came: before the frame, or (a scripted tap) inside it,
    // just before the touch observer runs.
    enum class Stage : uint8_t { BeforeFrame, InFrame };

    struct Event {
        InputEvent input;
        Stage stage = Stage::BeforeFrame;
        bool operator==(const Event&) const = default;
    };
    struct Frame {
        double dt = 0;  // this frame's time
        std::vector<Event> events;
    };

    uint32_t format = kFormat;
    std::string simVersion = kSimVersion;
    std::string build;
    std::string platform;
    std::string level, car, scene;
    uint64_t seed = 0;
    double dt = 1.0 / 60.0;  // the usual frame time; a frame that differs keeps its own
    int32_t width = 1280, height = 720;
    // The steering the run began with: the player's mode, sensitivity (percent) and neutral
    // (thousandths of the sideways tilt), and whether the device is a touch screen, on which a
    // run without motion readings switches to touch steering by itself.
    SteeringMode steering = SteeringMode::Tilt;
    int32_t tiltSensitivity = 100;
    int32_t tiltNeutral = 0;
    bool touchScreen = false;
    std::vector<Frame> frames;
    Outcome outcome = Outcome::Quit;
    int64_t levelScore = 0;
    std::vector<uint64_t> secondHashes;  // the state hash at the end of each whole second
    uint64_t stateHash = 0;              // the state hash at the end of the run

    std::vector<uint8_t> encode() const;
    // False with a one-line reason ("truncated at byte 120", "damaged: checksum mismatch",
    // "made by another version (format 2, sim-7)"); `out` is then unspecified.
    static bool decode(const uint8_t* data, size_t size, Replay& out, std::string& why);
    // The reason alone, for a file the caller has not read yet.
    static bool read(const std::string& path, Replay& out, std::string& why);
    // Written whole or not at all: a temporary beside it, flushed, then renamed over it.
    bool write(const std::string& path, std::string& why) const;
    // Called just before each write reaches the disk (the kill tests stop a process there).
    static void setSyncHook(void (*hook)());

    static const char* outcomeName(Outcome o);
};

}  // namespace engine
