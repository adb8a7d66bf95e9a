/*
 * Offers each message to an optional sink, to the trace and to standard error; the threshold and
 * the echo switch govern only the last. quote and escape share one routine that makes control
 * bytes visible and cuts long text, so outside text cannot break a log line. The settings are
 * globals that reset puts back to their defaults.
 */
#include "engine/core/log.h"

#include <cstdio>
#include <string>

#include "engine/core/resets.h"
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
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "info";
}

namespace {
// Escaped text of at most about maxBytes (escapes count at their escaped length, so a run of
// control bytes stays short too); `cutAt` says how many bytes of `text` it holds.
std::string escapeCut(std::string_view text, size_t maxBytes, bool quotes, size_t& cutAt) {
    std::string out;
    size_t i = 0;
    // The limit is tested before each byte, so the last escape may overshoot it: with 59 of 60
    // bytes used, a control byte adds six and the result is 65.
    for (; i < text.size() && out.size() < maxBytes; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"': out += quotes ? "\\\"" : "\""; break;
            case '\\': out += quotes ? "\\\\" : "\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    // Never end inside a character.
    while (i < text.size() && i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) {
        // text[i] is the first byte left out. If it is a UTF-8 continuation byte, the character
        // before the cut is incomplete, so its bytes are taken back: cut between C3 and A9, the C3
        // goes too. One output byte goes per input byte because the bytes of a multi-byte
        // character are copied unescaped.
        --i;
        out.pop_back();
    }
    cutAt = i;
    return out;
}
}  // namespace

std::string quote(std::string_view text, size_t maxBytes) {
    size_t cut = 0;
    std::string out(1, '"');
    out.append(escapeCut(text, maxBytes, true, cut));
    // The dots stand inside the closing quote and the full length outside it.
    if (cut < text.size()) return out.append("...\" (").append(std::to_string(text.size())).append(" bytes)");
    return out.append(1, '"');
}

std::string escape(std::string_view text, size_t maxBytes) {
    size_t cut = 0;
    std::string out = escapeCut(text, maxBytes, false, cut);
    if (cut < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

void write(Level level, std::string_view msg) {
    if (gSink) gSink(level, msg);
    if (trace::enabled()) trace::log(levelName(level), msg);
    if (level < gThreshold || !gEcho) return;
    // Written whole: a NUL inside a message does not end the line early.
    std::string line = std::string("[") + levelName(level) + "] ";
    line.append(msg);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void setThreshold(Level level) { gThreshold = level; }
void setEcho(bool on) { gEcho = on; }
void setSink(Sink sink) { gSink = std::move(sink); }
void reset() {
    gThreshold = Level::Info;
    gEcho = true;
    // An empty function tests false, so write skips it.
    gSink = nullptr;
}

}  // namespace engine::log

namespace {
const engine::resets::Registration registered{engine::resets::Stage::Systems, [] { engine::log::reset(); }};
}
