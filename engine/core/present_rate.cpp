/*
 * Keeps a list of the enabled PresentRate components and derives from it the lowest positive rate
 * they ask for. Enabling adds a component once; disabling or destroying removes it, so the list
 * holds no dangling pointer.
 */
#include "engine/core/present_rate.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/core/trace.h"
#include "engine/core/resets.h"

namespace engine {
namespace {
std::vector<PresentRate*> gRates;
int gTraced = 0;  // the rate the trace last said

}  // namespace

void PresentRate::onEnable() {
    if (std::find(gRates.begin(), gRates.end(), this) == gRates.end()) gRates.push_back(this);
}
void PresentRate::onDisable() { std::erase(gRates, this); }
void PresentRate::onDestroy() { std::erase(gRates, this); }

int PresentRate::presenting() {
    const int now = wanted();
    if (now != gTraced) {
        // Updated even while tracing is off, so a trace opened later does not report an old change
        // as new.
        gTraced = now;
        if (trace::enabled()) trace::emit("present_rate", {{"fps", now}});
    }
    return now;
}
void PresentRate::resetRegistry() {
    gRates.clear();
    gTraced = 0;
}

int PresentRate::wanted() {
    int fps = 0;
    for (const PresentRate* r : gRates)
        if (r->framesPerSecond > 0) fps = fps == 0 ? r->framesPerSecond : std::min(fps, r->framesPerSecond);
    return fps;
}

}  // namespace engine

namespace {
const engine::resets::Registration registered{engine::resets::Stage::Systems, [] { engine::PresentRate::resetRegistry(); }};
}  // namespace
