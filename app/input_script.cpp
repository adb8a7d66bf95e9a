/*
 * Turns the text of a timed input script into ScriptEvent values, one JSON object to a line. The
 * parser walks the text once and checks a line in steps: its time, then that a single action is
 * named, then that action's own fields, and last appends the event. Small readers test the JSON
 * type first, so a wrong type becomes a message and not an exception. The first bad line ends the
 * parse, with the events of the lines before it already in the list.
 */
#include "app/input_script.h"

#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"

namespace app {

// The match is exact and in lower case, so "Left" finds nothing. An unknown name gives nullopt,
// which the parser reports as an error.
std::optional<engine::Key> keyFromName(const std::string& n) {
    using engine::Key;
    static const std::pair<const char*, Key> kNames[] = {
        {"left", Key::Left},   {"right", Key::Right}, {"up", Key::Up},         {"down", Key::Down},
        {"a", Key::A},         {"d", Key::D},         {"w", Key::W},           {"s", Key::S},
        {"escape", Key::Escape}, {"back", Key::Back}, {"space", Key::Space},   {"enter", Key::Enter},
        {"f11", Key::F11},     {"p", Key::P},         {"m", Key::M},
    };
    for (auto& [name, key] : kNames)
        if (n == name) return key;
    return std::nullopt;
}

namespace {
// `out` keeps its old value on failure. A number in quotes, such as "5", is a string and is
// refused.
bool number(const nlohmann::json& j, double& out) {
    if (!j.is_number()) return false;
    out = j.get<double>();
    return true;
}
// An integer that fits an int (a finger id, a button): larger ones would wrap.
bool smallInt(const nlohmann::json& j, int& out) {
    if (!j.is_number_integer()) return false;
    const auto v = j.get<int64_t>();
    // A huge unsigned value turns negative when read as int64_t: 18446744073709551615 becomes -1,
    // which the range check below would let through. Values stored as unsigned are therefore
    // compared as unsigned first.
    if (j.is_number_unsigned() && j.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int>::max())) return false;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
    out = static_cast<int>(v);
    return true;
}
// Seconds as a person reads them, not 380 digits.
std::string secs(double t) {
    char buf[32];
    // Nine significant digits keep the text well inside the buffer, with an exponent for large
    // values: 1e300 prints as 1e+300.
    std::snprintf(buf, sizeof buf, "%.9g", t);
    return buf;
}
}  // namespace

// New events are appended to `out`, which is not cleared first, and `error` is written just on
// failure.
bool parseInputScript(const std::string& text, const std::string& fileName, std::vector<ScriptEvent>& out,
                      std::string& error) {
    int lineNo = 0;
    double lastT = 0;
    // Returns false so that a check can report and leave in one statement. It reads lineNo by
    // reference, so the message names the line being parsed at that moment.
    auto fail = [&](const std::string& what) {
        error = fileName + ":" + std::to_string(lineNo) + ": " + what;
        return false;
    };
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        // A last line without a newline runs to the end of the text. For "a\nb" the second line
        // ends at 3, `at` becomes 4 and the loop stops.
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + at, end - at);
        at = end + 1;
        // Blank and comment lines are counted too, so the number in a message matches the one an
        // editor shows.
        ++lineNo;
        // The JSON reader takes a NUL for the end of its input and would skip the rest of the line.
        if (size_t nul = line.find('\0'); nul != std::string_view::npos)
            return fail("a NUL byte at column " + std::to_string(nul + 1));
        // The carriage return counts as blank, so an empty line in a file with Windows line ends
        // is skipped as well.
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        nlohmann::json j;
        try {
            j = nlohmann::json::parse(line);
        } catch (const nlohmann::json::out_of_range&) {
            // out_of_range derives from the library's general exception, so its handler has to
            // come first. A literal such as 1e999 ends up here.
            return fail("a number too large to hold");
        } catch (const nlohmann::json::exception& e) {
            // The library's text can repeat pieces of the input line, so it is escaped before it
            // goes into the message.
            return fail("not valid JSON: " + engine::log::escape(e.what()));
        }
        if (!j.is_object()) return fail("expected a JSON object");
        ScriptEvent ev;
        ev.line = lineNo;
        // contains comes before the lookup because operator[] on a non-const object would add a
        // null entry for a missing key.
        if (!j.contains("t") || !number(j["t"], ev.t)) return fail("missing or non-numeric \"t\"");
        if (ev.t < 0) return fail("\"t\" must not be negative");
        // Equal times pass, and such events keep the order of their lines.
        if (ev.t < lastT) return fail("\"t\" goes back in time (" + secs(ev.t) + " after " + secs(lastT) + ")");
        lastT = ev.t;
        int actions = 0;
        for (const char* k : {"tap", "tilt", "key", "touch", "mouse", "quit", "focus", "text"})
            if (j.contains(k)) ++actions;
        // A line with both "tap" and "key" counts 2 and is refused, as is one with neither. With
        // exactly one present, the order of the branches below has no effect on the result.
        if (actions != 1) return fail("expected exactly one of tap, tilt, key, touch, mouse, quit, focus, text");
        if (j.contains("tap")) {
            ev.kind = ScriptEvent::Kind::Tap;
            if (!j["tap"].is_string() || j["tap"].get<std::string>().empty()) return fail("\"tap\" must be an object name");
            ev.name = j["tap"].get<std::string>();
            // Without "hold" the event keeps its default of 0.
            if (j.contains("hold") && (!number(j["hold"], ev.hold) || ev.hold < 0))
                return fail("\"hold\" must be a non-negative number of seconds");
        } else if (j.contains("tilt")) {
            ev.kind = ScriptEvent::Kind::Tilt;
            const auto& a = j["tilt"];
            double x, y, z;
            // x, y and z start uninitialised; the chain stops at the first failure and returns, so
            // they are read only after all three were set.
            if (!a.is_array() || a.size() != 3 || !number(a[0], x) || !number(a[1], y) || !number(a[2], z))
                return fail("\"tilt\" must be [x, y, z] in units of gravity");
            ev.tilt = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
        } else if (j.contains("key")) {
            ev.kind = ScriptEvent::Kind::Key;
            if (!j["key"].is_string()) return fail("\"key\" must be a key name");
            auto k = keyFromName(j["key"].get<std::string>());
            if (!k) return fail("unknown key " + engine::log::quote(j["key"].get<std::string>()));
            ev.key = *k;
            // A press and its release are two separate events, so "down" has no default and must
            // be given.
            if (!j.contains("down") || !j["down"].is_boolean()) return fail("\"key\" needs \"down\": true or false");
            ev.down = j["down"].get<bool>();
        } else if (j.contains("touch")) {
            ev.kind = ScriptEvent::Kind::Touch;
            const auto& tj = j["touch"];
            double x, y;
            // tj is const, and operator[] on a const object requires the key to exist, so a
            // contains check goes before each lookup.
            if (!tj.is_object() || !tj.contains("id") || !smallInt(tj["id"], ev.id))
                return fail("\"touch\" needs an integer \"id\"");
            if (!tj.contains("phase") || !tj["phase"].is_string()) return fail("\"touch\" needs a \"phase\"");
            std::string ph = tj["phase"].get<std::string>();
            using engine::TouchPhase;
            if (ph == "began") ev.phase = TouchPhase::Began;
            else if (ph == "moved") ev.phase = TouchPhase::Moved;
            else if (ph == "stationary") ev.phase = TouchPhase::Stationary;
            else if (ph == "ended") ev.phase = TouchPhase::Ended;
            else if (ph == "canceled") ev.phase = TouchPhase::Canceled;
            else return fail("unknown touch phase " + engine::log::quote(ph) + " (began, moved, stationary, ended, canceled)");
            if (!tj.contains("x") || !tj.contains("y") || !number(tj["x"], x) || !number(tj["y"], y))
                return fail("\"touch\" needs numeric \"x\" and \"y\"");
            ev.pos = {static_cast<float>(x), static_cast<float>(y)};
        } else if (j.contains("mouse")) {
            ev.kind = ScriptEvent::Kind::Mouse;
            const auto& mj = j["mouse"];
            double x, y;
            // smallInt has to succeed before the range test, since it is what fills ev.button.
            if (!mj.is_object() || !mj.contains("button") || !smallInt(mj["button"], ev.button) || ev.button < 0 ||
                ev.button > 2)
                return fail("\"mouse\" needs \"button\" 0, 1 or 2");
            if (!mj.contains("down") || !mj["down"].is_boolean()) return fail("\"mouse\" needs \"down\": true or false");
            ev.down = mj["down"].get<bool>();
            if (!mj.contains("x") || !mj.contains("y") || !number(mj["x"], x) || !number(mj["y"], y))
                return fail("\"mouse\" needs numeric \"x\" and \"y\"");
            ev.pos = {static_cast<float>(x), static_cast<float>(y)};
        } else if (j.contains("quit")) {
            ev.kind = ScriptEvent::Kind::Quit;
            // Compares with the JSON value true, so 1 or the string "true" is refused.
            if (j["quit"] != true) return fail("\"quit\" must be true");
        } else if (j.contains("focus")) {
            ev.kind = ScriptEvent::Kind::Focus;
            if (!j["focus"].is_boolean()) return fail("\"focus\" must be true or false");
            ev.focus = j["focus"].get<bool>();
        } else if (j.contains("text")) {
            ev.kind = ScriptEvent::Kind::Text;
            if (!j["text"].is_string() || j["text"].get<std::string>().empty())
                return fail("\"text\" must be the characters typed (\\b for Backspace)");
            ev.name = j["text"].get<std::string>();
        }
        out.push_back(std::move(ev));
    }
    // A text of nothing but blanks and comments also succeeds and adds no events.
    return true;
}

}  // namespace app
