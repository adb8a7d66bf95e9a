// The "loading" scene: a figure with a turning tyre and a "Loading..." caption over a dusk sky,
// shown while the next scene loads, with the loading component that picks that scene.
#pragma once

namespace content::scenes {

void buildLoading();

}  // namespace content::scenes
