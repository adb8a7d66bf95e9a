/*
 * Turns a CSS size into whole canvas pixels, each side from 1 to 16384.
 */
#include "engine/platform/web/web_canvas.h"

#include <algorithm>
#include <cmath>

namespace engine::web {

CanvasPixels canvasPixels(double cssWidth, double cssHeight, double ratio) {
    if (!std::isfinite(ratio) || ratio <= 0) ratio = 1;
    ratio = std::min(ratio, kMaxPixelRatio);
    auto side = [ratio](double css) {
        // NaN would pass through clamp, so a non-finite size becomes 1 before the int cast.
        const double px = std::isfinite(css) ? std::floor(css * ratio) : 1;
        return static_cast<int>(std::clamp(px, 1.0, 16384.0));
    };
    return {side(cssWidth), side(cssHeight)};
}

}  // namespace engine::web
