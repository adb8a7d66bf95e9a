// The runner on any command line together with the files it names: the input holds the input
// script, the settings file and a sprite description, each ended by a line "--end of file--", and
// then the arguments (split at NUL bytes). The names "@script", "@settings", "@anims" and "@store"
// stand for those files and the store; every other name is kept inside a folder of the target's
// own. The run ends with 0, 1 or 2, never a crash or a hang, and no output empties the script it reads.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "app/runner.h"
#include "app/setup.h"
#include "engine/core/log.h"
#include "game/data/GameSettings.h"
#include "../scratch.h"  // beside the targets, not in a room

namespace fs = std::filesystem;

namespace {
using fuzzing::kEndOfFile;
using fuzzing::writeFile;

std::string readFile(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

// A name the command line gave, as a file inside `dir`: the placeholders for the given files, and
// anything else flattened to one harmless name, so nothing outside the folder is touched.
std::string inside(const std::string& dir, const std::string& name) {
    if (name == "@script") return dir + "/script.jsonl";
    if (name == "@settings") return GameSettings::pathIn(dir + "/save");
    if (name == "@anims") return dir + "/anims";
    if (name == "@store") return dir + "/save/progress.db";
    std::string flat;
    for (char c : name.substr(0, 40)) flat += (std::isalnum(static_cast<unsigned char>(c)) || c == '.') ? c : '_';
    if (flat.empty() || flat == "." || flat == "..") flat = "_";
    return dir + "/out/" + flat;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string dir = fuzzing::freshDir("run-files");
    std::error_code ec;
    for (const char* sub : {"/save", "/anims", "/out"}) fs::create_directories(dir + sub, ec);

    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    for (size_t end; parts.size() < 3 && (end = rest.find(kEndOfFile)) != std::string_view::npos;) {
        parts.push_back(rest.substr(0, end));
        rest.remove_prefix(end + kEndOfFile.size());
    }
    parts.insert(parts.begin(), rest);  // the arguments come last, so the files stay whole
    std::vector<std::string> args{"headlong"};
    std::string cur;
    for (char c : parts[0]) {
        if (c == 0) {
            args.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) args.push_back(cur);
    if (args.size() > 40) return 0;
    if (parts.size() > 1) writeFile(dir + "/script.jsonl", parts[1]);
    if (parts.size() > 2) writeFile(GameSettings::pathIn(dir + "/save"), parts[2]);
    if (parts.size() > 3) writeFile(dir + "/anims/figure.anim.json", parts[3]);

    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    app::RunOptions o;
    std::string message;
    if (app::parseOptions(static_cast<int>(args.size()), argv.data(), o, message) != app::ParseResult::Run) {
        if (message.empty()) std::abort();
        return 0;
    }
    // A headless run of a few frames, every file it names inside the folder.
    o.headless = true;
    o.offscreen = false;
    o.frames = std::min<long>(o.frames.value_or(20), 20);
    o.seconds.reset();
    o.dt = std::max(o.dt, 1.0 / 60.0);
    o.saveDir = o.saveDir == app::kNoSaveDir ? o.saveDir : dir + "/save";
    for (std::string* name : {&o.inputFile, &o.traceFile, &o.reportFile, &o.animsDir})
        if (!name->empty()) *name = inside(dir, *name);
    o.exportAnimsDir.clear();
    o.screenshots.clear();
    const std::string script = readFile(dir + "/script.jsonl");

    app::resetAll();
    engine::log::setEcho(false);
    const int status = app::run(o);
    app::resetAll();
    if (status < 0 || status > 2) std::abort();
    // The script the run read is never overwritten; a script the run was not given is any file.
    if (o.inputFile == dir + "/script.jsonl" && readFile(o.inputFile) != script) std::abort();
    return 0;
}
