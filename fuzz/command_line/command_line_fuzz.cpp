// The command line on any arguments (the input split at NUL bytes): a run, help, or exit 2 with
// the message; a run's numbers are all usable (no NaN, no negative time, a positive frame time).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args{"headlong"};
    std::string cur;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(cur);
            cur.clear();
        } else {
            cur += static_cast<char>(data[i]);
        }
    }
    if (!cur.empty()) args.push_back(cur);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    app::RunOptions o;
    std::string message;
    switch (app::parseOptions(static_cast<int>(args.size()), argv.data(), o, message)) {
        case app::ParseResult::Exit2:
            if (message.empty() || message.size() > 2000) std::abort();
            return 0;
        case app::ParseResult::Exit0: return 0;
        case app::ParseResult::Run: break;
    }
    if (!std::isfinite(o.dt) || o.dt <= 0) std::abort();
    if (o.seconds && (!std::isfinite(*o.seconds) || *o.seconds < 0)) std::abort();
    if (!std::isfinite(o.traceEvery) || o.traceEvery < 0) std::abort();
    if (o.frames && *o.frames < 0) std::abort();
    if (o.width < 16 || o.height < 16) std::abort();
    for (auto& s : o.screenshots)
        if (!std::isfinite(s.t) || s.t < 0 || s.path.empty()) std::abort();
    return 0;
}
