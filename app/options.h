// The command line of build/headlong, parsed into plain values.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app {

// The bounds of a headless run: the frame time, and the frames --frames or --seconds may ask for.
constexpr double kMinFrameTime = 1e-4;
constexpr double kMaxFrameTime = 1.0;
constexpr long kMaxFrames = 100'000'000;

// --save-dir none: the progress is kept in memory for the run and never written.
constexpr const char* kNoSaveDir = "none";

struct ScreenshotRequest {
    double t = 0;
    std::string path;
};

struct RunOptions {
    bool headless = false;
    double dt = 1.0 / 60.0;
    std::optional<long> frames;
    std::optional<double> seconds;
    std::optional<unsigned long long> seed;
    int width = 1280;
    int height = 720;
    bool sizeGiven = false;  // --width or --height was on the command line
    std::string saveDir;
    std::string scene;
    std::string level;
    std::string car;
    std::string inputFile;
    std::string traceFile;
    double traceEvery = 1.0;
    std::string reportFile;
    std::vector<ScreenshotRequest> screenshots;
    std::string platform;  // "", "android" or "desktop"
    bool dev = false;
    bool mute = false;
    bool offscreen = false;
    bool autopilot = false;
    std::string ads = "local";
    std::string services;   // local, online or none; "" = the settings file's, else local
    std::string scoresUrl;  // the online client's server; "" = the settings file's, else 127.0.0.1:8787
    std::string renderScale;     // "auto" or 0.5..1; empty: the stored setting
    std::string animsDir;        // descriptions that replace the built-in sprites
    std::string exportAnimsDir;  // write the built-in sprites' descriptions here and exit
    std::string recordFile;      // write the run's replay here at its end
    std::string replayFile;      // re-drive this replay instead of taking input
    // The player's settings for this run, over the stored ones; the store keeps its own.
    std::optional<std::string> steering;  // "tilt" or "touch"
    std::optional<int> tiltSensitivity;   // percent
    std::optional<double> tiltNeutral;    // sideways tilt
    std::optional<int> musicVolume, effectsVolume;
    std::optional<int> fps;  // 60 or 30; headless, 1/fps is the frame time unless --dt is given
};

enum class ParseResult { Run, Exit0, Exit2 };

// Parses argv; on Exit0/Exit2 the message to print is in `message` (help text or the error).
ParseResult parseOptions(int argc, char** argv, RunOptions& out, std::string& message);

// The platform's per-user data folder for the store when --save-dir is not given.
std::string defaultSaveDir();

}  // namespace app
