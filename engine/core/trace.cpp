/*
 * Writes events as JSON lines to a file or standard output, and builds the state record by running
 * the registered providers. open() sets the file and the flag the shorthands test, emit() stamps
 * each record with the values last given to setClock(), and close() flushes and clears both. A
 * write error does not stop the run: the first one is kept as text, which outlasts close() until
 * the next open() or reset().
 */
#include "engine/core/trace.h"
#include "engine/core/resets.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

namespace engine::trace {
namespace detail {
bool gEnabled = false;
}
namespace {
FILE* gFile = nullptr;
bool gOwnsFile = false;
std::string gFailure;  // the first write that failed since open, with why
double gTime = 0;
long gFrame = 0;
struct Provider {
    int id;
    StateProvider fn;
};
std::vector<Provider> gProviders;
int gNextId = 1;

void failed(const char* what) {
    if (gFailure.empty()) gFailure = std::string(what) + ": " + std::strerror(errno);
}
}  // namespace

bool open(const std::string& path) {
    // Finishes a trace that is still open. Its failure text is cleared next, so failure() has to
    // be read before reopening.
    close();
    gFailure.clear();
    if (path == "-") {
        gFile = stdout;
        gOwnsFile = false;
    } else {
        gFile = std::fopen(path.c_str(), "w");
        gOwnsFile = true;
        if (!gFile) return false;
    }
    detail::gEnabled = true;
    return true;
}

void close() {
    if (gFile) {
        // Writes are buffered, so a full disk may show up only at this flush or at the close.
        // Standard output is flushed but left open.
        if (std::fflush(gFile) != 0) failed("writing");
        if (gOwnsFile && std::fclose(gFile) != 0) failed("closing");
    }
    gFile = nullptr;
    gOwnsFile = false;
    detail::gEnabled = false;
}

void setClock(double t, long frame) {
    gTime = t;
    gFrame = frame;
}

void emit(std::string_view kind, const nlohmann::json& fields) {
    if (!gFile) return;
    nlohmann::json rec = nlohmann::json::object();
    // Rounded to the microsecond so traces stay readable and byte-identical between runs.
    rec["t"] = std::round(gTime * 1e6) / 1e6;
    rec["frame"] = gFrame;
    rec["ev"] = kind;
    // Copied after the stamps, so a field named t, frame or ev replaces the stamp. Null adds
    // nothing.
    if (fields.is_object())
        for (auto it = fields.begin(); it != fields.end(); ++it) rec[it.key()] = it.value();
    // Invalid UTF-8 is replaced here; the library's default handler would throw.
    std::string line = rec.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    line.push_back('\n');
    if (std::fwrite(line.data(), 1, line.size(), gFile) != line.size()) failed("writing");
}

const std::string& failure() { return gFailure; }

void log(std::string_view level, std::string_view msg) {
    if (enabled()) emit("log", {{"level", level}, {"msg", msg}});
}
void scene(std::string_view name) {
    if (enabled()) emit("scene", {{"name", name}});
}
void sound(std::string_view path) {
    if (enabled()) emit("sound", {{"path", path}});
}
void text(std::string_view path, std::string_view t) {
    if (enabled()) emit("text", {{"path", path}, {"text", t}});
}
void active(std::string_view path, bool a) {
    if (enabled()) emit("active", {{"path", path}, {"active", a}});
}
void url(std::string_view u) {
    if (enabled()) emit("url", {{"url", u}});
}
void volume(float v) {
    if (enabled()) emit("volume", {{"value", v}});
}

int addStateProvider(StateProvider fn) {
    // Ids are not reused, even after reset(), so removing with an old id cannot hit a newer
    // provider.
    int id = gNextId++;
    gProviders.push_back({id, std::move(fn)});
    return id;
}

void removeStateProvider(int id) {
    std::erase_if(gProviders, [id](const Provider& p) { return p.id == id; });
}

nlohmann::json stateRecord(std::string_view sceneName) {
    nlohmann::json s = nlohmann::json::object();
    s["scene"] = sceneName;
    // Providers share one object and run in the order they were added, so a later one can
    // overwrite an earlier one's field.
    for (auto& p : gProviders) p.fn(s);
    return s;
}

void reset() {
    close();
    gFailure.clear();
    gProviders.clear();
    gTime = 0;
    gFrame = 0;
}

}  // namespace engine::trace

namespace {
const engine::resets::Registration registered{engine::resets::Stage::Systems, [] { engine::trace::reset(); }};
}
