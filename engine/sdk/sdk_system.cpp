/*
 * Gives the ad network and then the game services one shared clock reading per frame, and writes
 * SDK trace records while tracing is on.
 */
#include "engine/sdk/sdk_system.h"

#include <nlohmann/json.hpp>

#include "engine/core/time.h"
#include "engine/core/trace.h"
#include "engine/sdk/ads.h"
#include "engine/sdk/game_services.h"

namespace engine::sdk {

void SdkSystem::install() {
    // Static, because the engine is handed its address and install() returns.
    static SdkSystem system;
    Engine::get().addSystem(&system);
}

void SdkSystem::endFrame() {
    double now = Time::realtimeSinceStartup;
    AdNetwork::agent().tick(now);
    GameServicesClient::instance().tick(now);
}

void traceAd(const char* call) {
    if (trace::enabled()) trace::emit("ad", {{"call", call}});
}
void traceAdEvent(const char* event) {
    // The event flag tells this record from a traceAd one with the same name.
    if (trace::enabled()) trace::emit("ad", {{"call", event}, {"event", true}});
}
void traceServices(const char* call) {
    if (trace::enabled()) trace::emit("services", {{"call", call}});
}

}  // namespace engine::sdk
