// The run trace: one JSON object per line for each thing a test or bug report wants to see.
// Costs one branch per call site when no trace file is open; it does not buffer across a crash.
#pragma once

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace engine::trace {

namespace detail {
extern bool gEnabled;
}
inline bool enabled() { return detail::gEnabled; }

// "-" is standard output. Returns false (and logs nothing) when the file cannot be opened.
bool open(const std::string& path);
void close();
// Why a write, flush or close of the trace failed since it was opened ("" when none did). A run
// whose trace was cut short by a full disk must not pass for a good one.
const std::string& failure();

// The run time and frame number stamped on every record; the engine sets them each frame.
void setClock(double t, long frame);

// One record: {"t":..,"frame":..,"ev":kind, ...fields}. `fields` must be an object (or null).
void emit(std::string_view kind, const nlohmann::json& fields);

// Shorthands for the common kinds; each checks enabled() first.
void log(std::string_view level, std::string_view msg);
void scene(std::string_view name);
void sound(std::string_view path);
void text(std::string_view path, std::string_view text);
void active(std::string_view path, bool active);
void url(std::string_view url);
void volume(float value);

// Game code adds fields to the periodic state record through providers.
using StateProvider = std::function<void(nlohmann::json&)>;
int addStateProvider(StateProvider fn);
void removeStateProvider(int id);
// The state record as it stands now: {"scene": name, ...provider fields}.
nlohmann::json stateRecord(std::string_view sceneName);

void reset();

}  // namespace engine::trace
