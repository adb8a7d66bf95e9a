// The runner's timed input script: JSON lines with "t" (run time, never decreasing) and one
// action. Parsing checks everything up front, so a bad line stops the run before it starts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/input/input.h"

namespace app {

struct ScriptEvent {
    enum class Kind { Tap, Tilt, Key, Touch, Mouse, Quit, Focus, Text } kind = Kind::Quit;
    int line = 0;       // 1-based line in the file, for messages
    double t = 0;
    std::string name;   // tap target; typed text
    double hold = 0;    // tap hold time; 0 = up on the next frame
    engine::Vec3 tilt;
    engine::Key key = engine::Key::None;
    bool down = false;  // key, mouse
    int id = 0;         // touch finger id
    engine::TouchPhase phase = engine::TouchPhase::Began;
    int button = 0;
    engine::Vec2 pos;   // touch or mouse, pixels, origin bottom-left
    bool focus = true;
};

// Parses the whole script text; on error returns false with "FILE:LINE: what" in `error`.
bool parseInputScript(const std::string& text, const std::string& fileName, std::vector<ScriptEvent>& out,
                      std::string& error);
std::optional<engine::Key> keyFromName(const std::string& name);

}  // namespace app
