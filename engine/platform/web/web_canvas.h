// The browser canvas's size in pixels: its CSS size times the device's pixel ratio, at most 2.
// A phone at a ratio of 3 has nine device pixels to each CSS pixel; drawing all of them costs
// more than twice a ratio of 2 for a picture few can tell apart. The render scale is not part of
// it: that shrinks only the world's picture, and the HUD and text keep the canvas's pixels.
// Pure arithmetic, so it is tested on the desktop too.
#pragma once

namespace engine::web {

constexpr double kMaxPixelRatio = 2.0;

struct CanvasPixels {
    int width = 0, height = 0;
};

// `ratio` as the page reports it (window.devicePixelRatio); one that is not a positive finite
// number counts as 1. Each side is at least one pixel.
CanvasPixels canvasPixels(double cssWidth, double cssHeight, double ratio);

}  // namespace engine::web
