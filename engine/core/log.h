// The engine's log: one line per message to standard error and to the trace.
// It does not rotate files or filter by module; a level threshold is all there is.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine::log {

enum class Level { Debug, Info, Warning, Error };

void write(Level level, std::string_view msg);
inline void debug(std::string_view m) { write(Level::Debug, m); }
inline void info(std::string_view m) { write(Level::Info, m); }
inline void warning(std::string_view m) { write(Level::Warning, m); }
inline void error(std::string_view m) { write(Level::Error, m); }

const char* levelName(Level level);

// Outside text for a message: in double quotes, control bytes and quotes escaped, and cut to about
// `maxBytes` (at a character boundary) with the full length given, so a 3 MB value stays one short line.
std::string quote(std::string_view text, size_t maxBytes = 60);
// The same without the quotes, for a message that carries outside text of its own (a parser's).
std::string escape(std::string_view text, size_t maxBytes = 300);

// Lines below this level are dropped (default Info; tests may raise it to keep output quiet).
void setThreshold(Level level);
// Whether lines also go to standard error (default true).
void setEcho(bool on);
// A tap that sees every line regardless of threshold; tests use it to assert on warnings.
using Sink = std::function<void(Level, std::string_view)>;
void setSink(Sink sink);
void reset();

}  // namespace engine::log
