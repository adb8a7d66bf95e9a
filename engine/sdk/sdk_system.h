// Ticks the installed ad network and game-services client once per frame, after the frame's
// destroys, so their events reach the game between frames on the main thread.
#pragma once

#include "engine/core/engine.h"

namespace engine::sdk {

class SdkSystem : public System {
public:
    static void install();  // registers the one instance with the engine (idempotent)
    void endFrame() override;
};

// Trace records for SDK traffic: {"ev":"ad"|"services","call":NAME,...}.
void traceAd(const char* call);
void traceAdEvent(const char* event);
void traceServices(const char* call);

}  // namespace engine::sdk
