// The input-script parser on any bytes: it accepts or refuses with the line named, and what it
// accepts is usable (times in order, never negative or NaN, one short message line).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<app::ScriptEvent> events;
    std::string error;
    if (!app::parseInputScript(text, "fuzz.jsonl", events, error)) {
        if (error.rfind("fuzz.jsonl:", 0) != 0 || error.size() > 1000 || error.find('\0') != std::string::npos) std::abort();
        return 0;
    }
    double last = 0;
    for (const auto& e : events) {
        if (!std::isfinite(e.t) || e.t < last || !std::isfinite(e.hold) || e.hold < 0) std::abort();
        last = e.t;
    }
    return 0;
}
