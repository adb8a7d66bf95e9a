#include "content/content.h"

#include "content/scenes/scenes.h"
#include "engine/core/engine.h"

namespace content {

void registerAll() {
    auto& eng = engine::Engine::get();
    eng.registerScene("sandbox", scenes::buildSandbox);
}

bool applyOptions(const app::RunOptions&, std::string&) { return true; }

std::string firstScene() { return "sandbox"; }

void reset() {}

}  // namespace content
