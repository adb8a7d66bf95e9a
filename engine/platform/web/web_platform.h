// The browser backend: the SDL backend (canvas, WebGL 2, touch, keys, sound, focus) plus what
// only a page has: tilt from device motion for either landscape way up, a pause while a phone
// is held upright (the page shows "turn your phone"), and the screen kept awake while the game
// asks for it. Built for WebAssembly only; links are web_links.h, the store's copy to the
// browser's storage web_store.h, and the frame loop app/web.
#pragma once

#include <memory>

#include "engine/platform/platform.h"

namespace engine {

std::unique_ptr<Platform> createWebPlatform();

}  // namespace engine
