#include "content/art/art_util.h"
#include "engine/core/engine.h"

namespace content::art {

namespace {
using detail::hex;

// Fog ends short of the far edge of the road ahead (the next piece is moved 516+ units out),
// so recycled pieces appear inside the fog, never in plain view.
const ThemeLook kLooks[kThemeCount] = {
    // city: late-afternoon blue to warm haze, low warm light
    {hex(0x5b8fd6), hex(0xf2c99a), hex(0xe8c7a4), hex(0x7a7386), 120, 520, hex(0xffd9a8), 1.15f, {22, -35, 0},
     4, 7.6f, 0, false},
    // jungle: green-grey storm, dense fog, rain and lightning
    {hex(0x4c5a52), hex(0x7d8b7f), hex(0x6f7d72), hex(0x56645a), 60, 360, hex(0xc9d8cc), 1.11f, {50, 20, 0},
     3, 6.5f, 0, true},
    // snow: pale blue-white, light fog, cold light
    {hex(0xb9d3ec), hex(0xeef4fa), hex(0xdfe9f3), hex(0x9aa9bd), 110, 480, hex(0xdce9ff), 1.05f, {40, -20, 0},
     3, 5.6f, 0, false},
    // dry: hot orange-yellow haze, bright white light
    {hex(0xe9a752), hex(0xf7e0a8), hex(0xf1cf8e), hex(0x9a7a5e), 130, 540, hex(0xfffaf0), 1.3f, {55, 30, 0},
     2, 4.5f, 0, false},
    // bridge: clear sky over water, sea-blue horizon
    {hex(0x4f9be0), hex(0xbfe3f5), hex(0x9fcbe4), hex(0x7891a8), 140, 560, hex(0xfff4e2), 1.2f, {45, -50, 0},
     2, 3.5f, -6.58f, false},
};

constexpr const char* kNames[kThemeCount] = {"city", "jungle", "snow", "dry", "bridge"};
}  // namespace

std::optional<Theme> parseTheme(std::string_view name) {
    for (int i = 0; i < kThemeCount; ++i)
        if (name == kNames[i]) return static_cast<Theme>(i);
    return std::nullopt;
}

Theme themeFromName(std::string_view name) { return parseTheme(name).value_or(Theme::City); }

const char* themeName(Theme t) {
    int i = static_cast<int>(t);
    return (i >= 0 && i < kThemeCount) ? kNames[i] : kNames[0];
}

const ThemeLook& look(Theme t) {
    int i = static_cast<int>(t);
    return kLooks[(i >= 0 && i < kThemeCount) ? i : 0];
}

void applyLook(Theme t) {
    const ThemeLook& l = look(t);
    engine::RenderSettings::skyColor = l.sky;
    engine::RenderSettings::horizonColor = l.horizon;
    engine::RenderSettings::ambientLight = l.ambient;
    engine::RenderSettings::fog = true;
    engine::RenderSettings::fogColor = l.fog;
    engine::RenderSettings::fogStart = l.fogStart;
    engine::RenderSettings::fogEnd = l.fogEnd;
}

engine::Entity* buildLight(Theme t, engine::Entity* parent) {
    const ThemeLook& l = look(t);
    engine::Entity* e = detail::emptyEntity("Directional Light", parent, {0, 30, 0}, engine::Quat::euler(l.lightEuler));
    auto* light = e->addComponent<engine::Light>();
    light->color = l.lightColor;
    light->intensity = l.lightIntensity;
    return e;
}

void reset() {
    detail::resetCars();
    detail::resetProps();
    detail::resetRoad();
    detail::resetSounds();
    detail::resetMenu();
    detail::resetSprites();
}

}  // namespace content::art
