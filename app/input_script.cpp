#include "app/input_script.h"

#include <nlohmann/json.hpp>
#include <sstream>

namespace app {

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
bool number(const nlohmann::json& j, double& out) {
    if (!j.is_number()) return false;
    out = j.get<double>();
    return true;
}
}  // namespace

bool parseInputScript(const std::string& text, const std::string& fileName, std::vector<ScriptEvent>& out,
                      std::string& error) {
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    double lastT = 0;
    auto fail = [&](const std::string& what) {
        error = fileName + ":" + std::to_string(lineNo) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        nlohmann::json j;
        try {
            j = nlohmann::json::parse(line);
        } catch (const nlohmann::json::parse_error& e) {
            return fail(std::string("not valid JSON: ") + e.what());
        }
        if (!j.is_object()) return fail("expected a JSON object");
        ScriptEvent ev;
        ev.line = lineNo;
        if (!j.contains("t") || !number(j["t"], ev.t)) return fail("missing or non-numeric \"t\"");
        if (ev.t < 0) return fail("\"t\" must not be negative");
        if (ev.t < lastT) return fail("\"t\" goes back in time (" + std::to_string(ev.t) + " after " + std::to_string(lastT) + ")");
        lastT = ev.t;
        int actions = 0;
        for (const char* k : {"tap", "tilt", "key", "touch", "mouse", "quit", "focus"})
            if (j.contains(k)) ++actions;
        if (actions != 1) return fail("expected exactly one of tap, tilt, key, touch, mouse, quit, focus");
        if (j.contains("tap")) {
            ev.kind = ScriptEvent::Kind::Tap;
            if (!j["tap"].is_string() || j["tap"].get<std::string>().empty()) return fail("\"tap\" must be an object name");
            ev.name = j["tap"].get<std::string>();
            if (j.contains("hold") && (!number(j["hold"], ev.hold) || ev.hold < 0))
                return fail("\"hold\" must be a non-negative number of seconds");
        } else if (j.contains("tilt")) {
            ev.kind = ScriptEvent::Kind::Tilt;
            const auto& a = j["tilt"];
            double x, y, z;
            if (!a.is_array() || a.size() != 3 || !number(a[0], x) || !number(a[1], y) || !number(a[2], z))
                return fail("\"tilt\" must be [x, y, z] in units of gravity");
            ev.tilt = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
        } else if (j.contains("key")) {
            ev.kind = ScriptEvent::Kind::Key;
            if (!j["key"].is_string()) return fail("\"key\" must be a key name");
            auto k = keyFromName(j["key"].get<std::string>());
            if (!k) return fail("unknown key '" + j["key"].get<std::string>() + "'");
            ev.key = *k;
            if (!j.contains("down") || !j["down"].is_boolean()) return fail("\"key\" needs \"down\": true or false");
            ev.down = j["down"].get<bool>();
        } else if (j.contains("touch")) {
            ev.kind = ScriptEvent::Kind::Touch;
            const auto& tj = j["touch"];
            double x, y;
            if (!tj.is_object() || !tj.contains("id") || !tj["id"].is_number_integer())
                return fail("\"touch\" needs an integer \"id\"");
            ev.id = tj["id"].get<int>();
            if (!tj.contains("phase") || !tj["phase"].is_string()) return fail("\"touch\" needs a \"phase\"");
            std::string ph = tj["phase"].get<std::string>();
            using engine::TouchPhase;
            if (ph == "began") ev.phase = TouchPhase::Began;
            else if (ph == "moved") ev.phase = TouchPhase::Moved;
            else if (ph == "stationary") ev.phase = TouchPhase::Stationary;
            else if (ph == "ended") ev.phase = TouchPhase::Ended;
            else if (ph == "canceled") ev.phase = TouchPhase::Canceled;
            else return fail("unknown touch phase '" + ph + "' (began, moved, stationary, ended, canceled)");
            if (!tj.contains("x") || !tj.contains("y") || !number(tj["x"], x) || !number(tj["y"], y))
                return fail("\"touch\" needs numeric \"x\" and \"y\"");
            ev.pos = {static_cast<float>(x), static_cast<float>(y)};
        } else if (j.contains("mouse")) {
            ev.kind = ScriptEvent::Kind::Mouse;
            const auto& mj = j["mouse"];
            double x, y;
            if (!mj.is_object() || !mj.contains("button") || !mj["button"].is_number_integer() ||
                mj["button"].get<int64_t>() < 0 || mj["button"].get<int64_t>() > 2)
                return fail("\"mouse\" needs \"button\" 0, 1 or 2");
            ev.button = mj["button"].get<int>();
            if (!mj.contains("down") || !mj["down"].is_boolean()) return fail("\"mouse\" needs \"down\": true or false");
            ev.down = mj["down"].get<bool>();
            if (!mj.contains("x") || !mj.contains("y") || !number(mj["x"], x) || !number(mj["y"], y))
                return fail("\"mouse\" needs numeric \"x\" and \"y\"");
            ev.pos = {static_cast<float>(x), static_cast<float>(y)};
        } else if (j.contains("quit")) {
            ev.kind = ScriptEvent::Kind::Quit;
            if (j["quit"] != true) return fail("\"quit\" must be true");
        } else if (j.contains("focus")) {
            ev.kind = ScriptEvent::Kind::Focus;
            if (!j["focus"].is_boolean()) return fail("\"focus\" must be true or false");
            ev.focus = j["focus"].get<bool>();
        }
        out.push_back(std::move(ev));
    }
    return true;
}

}  // namespace app
