#include "engine/core/log.h"

#include <cstdio>

#include "engine/core/trace.h"

namespace engine::log {
namespace {
Level gThreshold = Level::Info;
bool gEcho = true;
Sink gSink;
}  // namespace

const char* levelName(Level level) {
    switch (level) {
        case Level::Debug: return "debug";
        case Level::Info: return "info";
        case Level::Warning: return "warning";
        case Level::Error: return "error";
    }
    return "info";
}

void write(Level level, std::string_view msg) {
    if (gSink) gSink(level, msg);
    if (trace::enabled()) trace::log(levelName(level), msg);
    if (level < gThreshold || !gEcho) return;
    std::fprintf(stderr, "[%s] %.*s\n", levelName(level), static_cast<int>(msg.size()), msg.data());
}

void setThreshold(Level level) { gThreshold = level; }
void setEcho(bool on) { gEcho = on; }
void setSink(Sink sink) { gSink = std::move(sink); }
void reset() {
    gThreshold = Level::Info;
    gEcho = true;
    gSink = nullptr;
}

}  // namespace engine::log
