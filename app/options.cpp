/*
 * Turns the command line into a RunOptions, or into a message and the way to exit. Most single
 * values are judged by validators while CLI11 parses; the S:PATH pairs and rules that span several
 * options are checked afterwards. That second part depends on its order, because --fps may still
 * set the frame time from which the length of the run is worked out. The validators defined here
 * share one form: an empty string accepts the value, other text is the complaint, and the value
 * itself is left as typed.
 */
#include "app/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "engine/core/log.h"
#include "engine/platform/application.h"
#include "engine/render/render_scale.h"

namespace app {

namespace {
// A finite number, the whole text of it and nothing around it. "nan" and "inf" are not numbers
// of seconds.
bool finiteNumber(const std::string& s, double& out) {
    // strtod skips leading blanks, so they are refused here. The cast matters because isspace is
    // undefined for a negative char.
    if (s.empty() || std::isspace(static_cast<unsigned char>(s.front()))) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    // The end pointer refuses "12abc", where strtod stops after the 2. isfinite refuses "nan" and
    // "inf", and also "1e999", which overflows to infinity.
    return end == s.c_str() + s.size() && std::isfinite(out);
}

// Number checks whose messages say what was wanted and quote what came, cut short.
CLI::Validator seconds(const char* what, bool zeroAllowed) {
    // The lambda keeps the pointer `what` and not a copy of its text, so callers must pass a
    // string that outlives the validator, such as a literal.
    return CLI::Validator(
        [what, zeroAllowed](std::string& s) -> std::string {
            double v = 0;
            if (finiteNumber(s, v) && (zeroAllowed ? v >= 0 : v > 0)) return {};
            return std::string("expected ") + what + ", got " + engine::log::quote(s);
        },
        "");
}

// The frame time a headless run may take: shorter makes a run that never ends, longer one whose
// physics steps pile up in each frame.
CLI::Validator frameTime() {
    return CLI::Validator(
        [](std::string& s) -> std::string {
            double v = 0;
            // The message below and the help text of --dt spell these limits out, so they need
            // changing together with the constants.
            if (finiteNumber(s, v) && v >= kMinFrameTime && v <= kMaxFrameTime) return {};
            return "expected a frame time from 0.0001 to 1 seconds, got " + engine::log::quote(s);
        },
        "");
}

// A file or folder name: an empty one would quietly mean "not given" or the current folder.
CLI::Validator aName() {
    return CLI::Validator(
        [](std::string& s) -> std::string {
            // Only a name made up wholly of blanks is refused; blanks inside or around other
            // characters pass.
            if (!s.empty() && s.find_first_not_of(" \t\r\n") != std::string::npos) return {};
            return "expected a name, got " + engine::log::quote(s);
        },
        "");
}

// Both limits must have the same type, because Int is deduced from them. Callers with a long or
// unsigned long long limit name the type, since a plain 0 is an int.
template <typename Int>
CLI::Validator wholeNumber(Int lo, Int hi) {
    return CLI::Validator(
        [lo, hi](std::string& s) -> std::string {
            Int v{};
            auto r = std::from_chars(s.data(), s.data() + s.size(), v);
            // from_chars takes no leading blank or plus sign and reports overflow as an error.
            // Comparing the end pointer refuses "60x", where it would otherwise accept the 60.
            if (r.ec == std::errc() && r.ptr == s.data() + s.size() && v >= lo && v <= hi) return {};
            return "expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", got " +
                   engine::log::quote(s);
        },
        "");
}
}  // namespace

// A variable that is set but empty counts as not set. XDG_DATA_HOME=/data gives /data/headlong;
// with neither variable the folder is relative to the current directory.
std::string defaultSaveDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/headlong";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/headlong";
    return ".headlong";
}

// `message` is filled for both exit results and left alone for Run. After Exit2 some fields of `o`
// may already hold parsed values, so they should not be used.
ParseResult parseOptions(int argc, char** argv, RunOptions& o, std::string& message) {
    CLI::App cli{"Headlong: a 3D arcade driving game.", "headlong"};
    cli.set_version_flag("--version", std::string("headlong ") + HEADLONG_VERSION);
    cli.add_flag("--headless", o.headless, "no window and no sound device; frames advance --dt of simulated time");
    cli.add_option("--dt", o.dt, "headless frame time in seconds, 0.0001 to 1 (default 1/60)")->check(frameTime());
    cli.add_option("--frames", o.frames, "stop after N frames")
        ->check(wholeNumber<long>(0, std::numeric_limits<long>::max()));
    cli.add_option("--seconds", o.seconds, "stop after S seconds of run time")
        ->check(seconds("a number of seconds, 0 or more", true));
    cli.add_option("--seed", o.seed, "random seed (default: from the clock)")
        ->check(wholeNumber<unsigned long long>(0, std::numeric_limits<unsigned long long>::max()));
    cli.add_option("--width", o.width, "screen width in pixels (default 1280)")->check(wholeNumber(16, 16384));
    cli.add_option("--height", o.height, "screen height in pixels (default 720)")->check(wholeNumber(16, 16384));
    cli.add_option("--save-dir", o.saveDir, "folder of the saved progress; none keeps it in memory only")->check(aName());
    cli.add_option("--scene", o.scene, "first scene instead of the game's first scene")->check(aName());
    cli.add_option("--level", o.level, "selected level key, e.g. level4")->check(aName());
    cli.add_option("--car", o.car, "selected car key, e.g. playercar03")->check(aName());
    cli.add_option("--input", o.inputFile, "timed input script (JSON lines)")->check(aName());
    cli.add_option("--trace", o.traceFile, "trace file (JSON lines); - is standard output")->check(aName());
    cli.add_option("--trace-every", o.traceEvery, "seconds between state records; 0 = every frame")
        ->check(seconds("a number of seconds, 0 or more", true));
    cli.add_option("--report", o.reportFile, "JSON report at exit; - is standard output")->check(aName());
    // The parser writes into this list through a reference, so it must live until parse returns.
    // The entries stay raw text until the loop after the parse splits them.
    std::vector<std::string> shots;
    cli.add_option("--screenshot", shots, "S:PATH: save the frame at run time S as PNG (repeatable)");
    cli.add_option("--platform", o.platform, "report this platform to the game")
        ->check(CLI::IsMember({"android", "desktop"}));
    cli.add_flag("--dev", o.dev, "a development run");
    cli.add_flag("--mute", o.mute, "no sound");
    cli.add_flag("--offscreen", o.offscreen, "render through GL with no visible window");
    cli.add_flag("--autopilot", o.autopilot, "the game drives itself (demo mode)");
    cli.add_option("--ads", o.ads, "ad network: local or none")->check(CLI::IsMember({"local", "none"}));
    cli.add_option("--services", o.services, "game services: local, online (a scores server) or none")
        ->check(CLI::IsMember({"local", "online", "none"}));
    cli.add_option("--scores-url", o.scoresUrl, "the scores server of --services online (default http://127.0.0.1:8787)")
        ->check(CLI::Validator(
            [](std::string& s) -> std::string {
                if (engine::Application::isWebAddress(s)) return {};
                return "expected an address like http://127.0.0.1:8787, got " + engine::log::quote(s);
            },
            ""));
    cli.add_option("--render-scale", o.renderScale,
                   "auto or S from 0.5 to 1: the share of the screen's pixels the world is drawn at "
                   "(default: the stored setting, else 1)")
        ->check(CLI::Validator(
            [](std::string& s) -> std::string {
                if (s == "auto" || engine::RenderScale::parseFixed(s)) return {};
                return "expected auto or a scale from 0.5 to 1, got " + engine::log::quote(s);
            },
            ""));
    cli.add_option("--anims", o.animsDir,
                   "folder of animation descriptions NAME.anim.json that replace the built-in sprites "
                   "(figure, flag, confetti, coin)")
        ->check(aName());
    cli.add_option("--export-anims", o.exportAnimsDir, "write the built-in sprites' animation descriptions to DIR and exit")
        ->check(aName());
    cli.add_option("--record", o.recordFile, "write the run's replay to FILE when it ends")->check(aName());
    cli.add_option("--replay", o.replayFile,
                   "re-drive the replay in FILE: its level, car, seed, screen and input; nothing is banked")
        ->check(aName());
    cli.add_option("--steering", o.steering, "steering mode: tilt or touch")->check(CLI::IsMember({"tilt", "touch"}));
    cli.add_option("--tilt-sensitivity", o.tiltSensitivity, "tilt sensitivity in percent, 50 to 200 in steps of 10")
        ->check(CLI::Validator(
            [](std::string& s) -> std::string {
                int v = 0;
                auto r = std::from_chars(s.data(), s.data() + s.size(), v);
                // Here 60 passes and 55 does not. "100%" is refused too, since the parse stops
                // before the percent sign.
                if (r.ec == std::errc() && r.ptr == s.data() + s.size() && v >= 50 && v <= 200 && v % 10 == 0) return {};
                return "expected 50 to 200 in steps of 10, got " + engine::log::quote(s);
            },
            ""));
    cli.add_option("--tilt-neutral", o.tiltNeutral, "the sideways tilt that steers straight, -0.9 to 0.9")
        ->check(CLI::Validator(
            [](std::string& s) -> std::string {
                double v = 0;
                if (finiteNumber(s, v) && v >= -0.9 && v <= 0.9) return {};
                return "expected a tilt from -0.9 to 0.9, got " + engine::log::quote(s);
            },
            ""));
    cli.add_option("--music-volume", o.musicVolume, "music volume in percent")->check(wholeNumber(0, 100));
    cli.add_option("--effects-volume", o.effectsVolume, "sound effects volume in percent")->check(wholeNumber(0, 100));
    cli.add_option("--fps", o.fps, "frames shown a second: 60 or 30; the game steps at 60 either way")
        ->check(CLI::IsMember({"60", "30"}));
    try {
        // CLI11 reports help and version requests as exceptions derived from ParseError, so their
        // handlers must stand before the general one or both would end as errors.
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        message = cli.help();
        return ParseResult::Exit0;
    } catch (const CLI::CallForVersion&) {
        message = std::string("headlong ") + HEADLONG_VERSION + "\n";
        return ParseResult::Exit0;
    } catch (const CLI::ParseError& e) {
        // The message may carry a whole argument as it was typed: cut it to one short line.
        message = "headlong: " + engine::log::escape(e.what()) + " (see --help)";
        return ParseResult::Exit2;
    }
    for (const std::string& s : shots) {
        size_t colon = s.find(':');
        double t = 0;
        // The split is at the first colon, so the path may hold more of them: "2.5:a:b.png" gives
        // 2.5 and "a:b.png". An entry with no time, ":b.png", fails in finiteNumber, and one with
        // no path, "2:", fails the last test.
        if (colon == std::string::npos || !finiteNumber(s.substr(0, colon), t) || t < 0 || colon + 1 >= s.size()) {
            message = "headlong: --screenshot: expected S:PATH with S a time in seconds, got " + engine::log::quote(s);
            return ParseResult::Exit2;
        }
        o.screenshots.push_back({t, s.substr(colon + 1)});
    }
    if (!o.replayFile.empty() && !o.inputFile.empty()) {
        message = "headlong: --replay and --input both give the run's input: take one (see --help)";
        return ParseResult::Exit2;
    }
    // An explicit --dt wins over --fps. With --fps 30 alone the frame time becomes 1/30 second.
    // This has to come before the frame count below, which divides by it.
    if (o.fps && cli.count("--dt") == 0) o.dt = 1.0 / *o.fps;
    // Records that a size was typed, which the values alone cannot show when they equal the
    // defaults.
    o.sizeGiven = cli.count("--width") + cli.count("--height") > 0;
    // A run that would take longer than any run should (the first of --frames and --seconds that
    // comes ends it) is refused now, not found out after days.
    const double bySeconds = o.seconds ? *o.seconds / o.dt : std::numeric_limits<double>::infinity();
    const double byFrames = o.frames ? static_cast<double>(*o.frames) : std::numeric_limits<double>::infinity();
    // With neither limit given the smaller is infinite, and the run passes as open-ended.
    if (std::isfinite(std::min(bySeconds, byFrames)) && std::min(bySeconds, byFrames) > static_cast<double>(kMaxFrames)) {
        // Names the option that would end the run first; on a tie that is --seconds.
        message = std::string("headlong: ") + (bySeconds <= byFrames ? "--seconds at this --dt" : "--frames") +
                  " asks for more than " + std::to_string(kMaxFrames) + " frames (see --help)";
        return ParseResult::Exit2;
    }
    // aName refuses an empty --save-dir, so an empty value here means the option was not given.
    if (o.saveDir.empty()) o.saveDir = defaultSaveDir();
    return ParseResult::Run;
}

}  // namespace app
