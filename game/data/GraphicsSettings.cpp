/*
 * Guards the stored render scale in both directions. A stored value that fails valid() is logged
 * and the default is used instead, while a new value is stored only once RenderScale::apply() has
 * accepted it, so a refused one leaves the stored setting as it was.
 */
#include "game/data/GraphicsSettings.h"

#include "engine/core/log.h"
#include "engine/render/render_scale.h"
#include "engine/store/store.h"

namespace {
bool valid(std::string_view v) { return v == "auto" || engine::RenderScale::parseFixed(v).has_value(); }
}  // namespace

std::string GraphicsSettings::renderScale() {
    std::string v = engine::PlayerPrefs::getString(kRenderScaleKey, kRenderScaleDefault);
    if (valid(v)) return v;
    engine::log::warning(std::string("store: ") + kRenderScaleKey + " holds " + engine::log::quote(v) +
                         ", not auto or a scale from 0.5 to 1; drawing at " + kRenderScaleDefault);
    return kRenderScaleDefault;
}

bool GraphicsSettings::setRenderScale(std::string_view value, std::string& error) {
    if (!engine::RenderScale::apply(value, error)) return false;
    engine::PlayerPrefs::setString(kRenderScaleKey, value);
    return true;
}

void GraphicsSettings::applyStored() {
    std::string error;
    engine::RenderScale::apply(renderScale(), error);  // renderScale() gives only good values
}
