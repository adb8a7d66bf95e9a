#include "app/options.h"

#include <CLI/CLI.hpp>
#include <cstdlib>

namespace app {

std::string defaultSaveDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/headlong";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/headlong";
    return ".headlong";
}

ParseResult parseOptions(int argc, char** argv, RunOptions& o, std::string& message) {
    CLI::App cli{"Headlong: a 3D arcade driving game.", "headlong"};
    cli.set_version_flag("--version", std::string("headlong ") + HEADLONG_VERSION);
    cli.add_flag("--headless", o.headless, "no window and no sound device; frames advance --dt of simulated time");
    cli.add_option("--dt", o.dt, "headless frame time in seconds (default 1/60)")->check(CLI::PositiveNumber);
    cli.add_option("--frames", o.frames, "stop after N frames")->check(CLI::NonNegativeNumber);
    cli.add_option("--seconds", o.seconds, "stop after S seconds of run time")->check(CLI::NonNegativeNumber);
    cli.add_option("--seed", o.seed, "random seed (default: from the clock)");
    cli.add_option("--width", o.width, "screen width in pixels (default 1280)")->check(CLI::Range(16, 16384));
    cli.add_option("--height", o.height, "screen height in pixels (default 720)")->check(CLI::Range(16, 16384));
    cli.add_option("--save-dir", o.saveDir, "folder of the saved progress");
    cli.add_option("--scene", o.scene, "first scene instead of the game's first scene");
    cli.add_option("--level", o.level, "selected level key, e.g. level4");
    cli.add_option("--car", o.car, "selected car key, e.g. playercar03");
    cli.add_option("--input", o.inputFile, "timed input script (JSON lines)");
    cli.add_option("--trace", o.traceFile, "trace file (JSON lines); - is standard output");
    cli.add_option("--trace-every", o.traceEvery, "seconds between state records; 0 = every frame")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--report", o.reportFile, "JSON report at exit; - is standard output");
    std::vector<std::string> shots;
    cli.add_option("--screenshot", shots, "S:PATH: save the frame at run time S as PNG (repeatable)");
    cli.add_option("--platform", o.platform, "report this platform to the game")
        ->check(CLI::IsMember({"android", "desktop"}));
    cli.add_flag("--dev", o.dev, "a development run");
    cli.add_flag("--mute", o.mute, "no sound");
    cli.add_flag("--offscreen", o.offscreen, "render through GL with no visible window");
    cli.add_flag("--autopilot", o.autopilot, "the game drives itself (demo mode)");
    cli.add_option("--ads", o.ads, "ad network: local or none")->check(CLI::IsMember({"local", "none"}));
    cli.add_option("--services", o.services, "game services: local or none")->check(CLI::IsMember({"local", "none"}));
    cli.add_option("--anims", o.animsDir,
                   "folder of animation descriptions NAME.anim.json that replace the built-in sprites "
                   "(figure, flag, confetti, coin)");
    cli.add_option("--export-anims", o.exportAnimsDir, "write the built-in sprites' animation descriptions to DIR and exit");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        message = cli.help();
        return ParseResult::Exit0;
    } catch (const CLI::CallForVersion&) {
        message = std::string("headlong ") + HEADLONG_VERSION + "\n";
        return ParseResult::Exit0;
    } catch (const CLI::ParseError& e) {
        message = std::string("headlong: ") + e.what() + " (see --help)";
        return ParseResult::Exit2;
    }
    for (const std::string& s : shots) {
        size_t colon = s.find(':');
        char* end = nullptr;
        double t = colon == std::string::npos ? 0 : std::strtod(s.c_str(), &end);
        if (colon == std::string::npos || colon == 0 || end != s.c_str() + colon || t < 0 || colon + 1 >= s.size()) {
            message = "headlong: --screenshot: expected S:PATH with S a time in seconds, got '" + s + "'";
            return ParseResult::Exit2;
        }
        o.screenshots.push_back({t, s.substr(colon + 1)});
    }
    if (o.saveDir.empty()) o.saveDir = defaultSaveDir();
    return ParseResult::Run;
}

}  // namespace app
