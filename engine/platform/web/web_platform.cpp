#if defined(__EMSCRIPTEN__)
#include "engine/platform/web/web_platform.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/input/input.h"
#include "engine/platform/application.h"
#include "engine/platform/sdl/sdl_platform.h"
#include "engine/platform/web/web_canvas.h"
#include "engine/platform/web/web_links.h"
#include "engine/platform/web/web_tilt.h"

namespace engine {
namespace {

// The screen's rotation from the device's natural way up, in degrees.
EM_JS(int, pageScreenAngle, (), {
    if (screen.orientation && typeof screen.orientation.angle === "number") return screen.orientation.angle;
    return typeof window.orientation === "number" ? window.orientation : 0;
});
// Whether the page is showing its "turn your phone" notice (a touch screen held upright).
EM_JS(int, pageWantsLandscape, (), { return Module.headlongPortrait ? 1 : 0; });
EM_JS(int, pageHidden, (), { return document.hidden ? 1 : 0; });
// The page's answer to its request that the browser keep the saved progress (index.html).
EM_JS(int, pageStorageKept, (), {
    var states = { asking: 1, kept: 2, "not kept": 3 };
    return states[Module.headlongStorageKept] || 4;
});
// A phone or tablet: its main pointer is a finger.
EM_JS(int, pageTouchScreen, (), {
    return (window.matchMedia && window.matchMedia("(pointer: coarse)").matches) ? 1 : 0;
});
// The canvas at its CSS size times the pixel ratio (at most 2), set here whenever SDL has sized
// it otherwise (it takes the whole ratio, 3 on many phones). SDL's pointer positions are in CSS
// pixels, which the platform scales by the canvas's pixels over the window's size.
bool fitCanvas(int& width, int& height) {
    double cssW = 0, cssH = 0;
    if (emscripten_get_element_css_size("#canvas", &cssW, &cssH) != EMSCRIPTEN_RESULT_SUCCESS || cssW < 1 || cssH < 1)
        return false;
    const web::CanvasPixels px = web::canvasPixels(cssW, cssH, emscripten_get_device_pixel_ratio());
    int w = 0, h = 0;
    emscripten_get_canvas_element_size("#canvas", &w, &h);
    if (w != px.width || h != px.height) emscripten_set_canvas_element_size("#canvas", px.width, px.height);
    width = px.width;
    height = px.height;
    return true;
}

// The page's text field over the canvas (index.html), shown while the game edits a text.
EM_JS(void, pageTextField, (int show, const char* text, int maxLength), {
    if (Module.headlongTextField) Module.headlongTextField(!!show, UTF8ToString(text), maxLength);
});
// The field's text as UTF-8 bytes when it changed since the last take, else -1.
EM_JS(int, pageTextSize, (), {
    var f = Module.headlongTextState;
    return f && f.changed ? new TextEncoder().encode(f.value).length : -1;
});
EM_JS(void, pageTextTake, (char* out), {
    var f = Module.headlongTextState;
    HEAPU8.set(new TextEncoder().encode(f.value), out);
    f.changed = false;
});
// How the typing ended since the last ask: 0 not yet, 1 confirmed, 2 given up.
EM_JS(int, pageTextEnd, (), {
    var f = Module.headlongTextState;
    if (!f) return 0;
    var end = f.end;
    f.end = 0;
    return end;
});

// Where a tap begins typing, in canvas pixels from the top left (w = 0: nowhere): the page
// focuses its field inside such a tap (index.html).
EM_JS(void, pageTextSpot, (int x, int y, int w, int h, const char* text, int maxLength), {
    Module.headlongTextSpot = w > 0 && h > 0 ? { x: x, y: y, w: w, h: h, text: UTF8ToString(text), maxLength: maxLength } : null;
});

EM_JS(void, pageKeepAwake, (int on), { if (Module.headlongKeepAwake) Module.headlongKeepAwake(!!on); });

class WebPlatform : public Platform {
public:
    bool init(const PlatformConfig& cfg, std::string& error) override {
        // The browser paces the frames (one per animation frame); a wait here would block the page.
        PlatformConfig c = cfg;
        c.fpsCap = 0;
        c.vsync = false;
        sdl_.setSizeSource(&fitCanvas);
        sdl_.setPageTextEntry(true);
        if (!sdl_.init(c, error)) return false;
        emscripten_set_devicemotion_callback(this, true, &WebPlatform::onMotion);
        readStorageKept();
        Application::touchScreenDevice = pageTouchScreen() != 0;
        return true;
    }
    void shutdown() override {
        emscripten_set_devicemotion_callback(nullptr, true, nullptr);
        pageKeepAwake(0);
        sdl_.shutdown();
    }
    void pollEvents() override {
        InputState& in = Input::state();
        // SDL sees the window's focus; the game also loses it while the page is hidden or the
        // phone is held upright.
        in.focused = windowFocused_;
        sdl_.pollEvents();
        const bool blurred = in.focusLost;  // even when focus came back within the frame
        windowFocused_ = in.focused;
        const bool upright = pageWantsLandscape() != 0;
        const bool focused = windowFocused_ && !upright && !pageHidden();
        in.focused = shownFocus_;
        in.focusLost = in.focusGained = false;
        if (blurred) in.setFocus(false);
        in.setFocus(focused);
        shownFocus_ = focused;
        if (upright != upright_) log::info(upright ? "held upright: paused until turned to landscape" : "turned to landscape");
        upright_ = upright;
        if (motion_) in.setAcceleration(*motion_);
        readStorageKept();
        readTextField(in);
        const bool awake = Screen::sleepTimeout == SleepTimeout::NeverSleep;
        if (awake != awake_) pageKeepAwake(awake ? 1 : 0);
        awake_ = awake;
    }
    double now() override { return sdl_.now(); }
    double frameDelta() override { return sdl_.frameDelta(); }
    void present() override { sdl_.present(); }
    bool screenshot(const std::string& path, std::string& error) override { return sdl_.screenshot(path, error); }
    bool rendersPixels() const override { return true; }
    const char* name() const override { return "web"; }
    RenderStats stats() const override { return sdl_.stats(); }

private:
    // The page's field does the editing (and brings up a phone's keyboard); the game gets its text
    // as it stands, and how the typing ended.
    void readTextField(InputState& in) {
        const TextFieldSpot& spot = Input::textFieldSpot;
        std::array<int, 4> at{};
        if (spot.at.width > 0 && spot.at.height > 0) {
            const Vec2 a = Screen::toWindow({spot.at.x, spot.at.y});
            const Vec2 b = Screen::toWindow({spot.at.x + spot.at.width, spot.at.y + spot.at.height});
            at = {static_cast<int>(std::floor(a.x)), static_cast<int>(std::floor(static_cast<float>(Screen::windowHeight) - b.y)),
                  static_cast<int>(std::ceil(b.x - a.x)), static_cast<int>(std::ceil(b.y - a.y))};
        }
        if (at != spotShown_ || spot.text != spotText_) {
            pageTextSpot(at[0], at[1], at[2], at[3], spot.text.c_str(), spot.maxLength);
            spotShown_ = at;
            spotText_ = spot.text;
        }
        const TextEntry& want = Input::textEntry;
        if (want.active != fieldShown_) pageTextField(want.active ? 1 : 0, want.text.c_str(), want.maxLength);
        fieldShown_ = want.active;
        if (!fieldShown_) return;
        if (const int n = pageTextSize(); n >= 0) {
            std::string text(static_cast<size_t>(n), '\0');
            pageTextTake(text.data());
            in.setFieldText(text);
        }
        if (const int end = pageTextEnd(); end != 0)
            in.endField(end == 1 ? InputState::FieldEnd::Done : InputState::FieldEnd::Cancel);
    }
    static void readStorageKept() {
        constexpr StorageKept states[] = {StorageKept::Unknown, StorageKept::Asking, StorageKept::Kept,
                                          StorageKept::NotKept, StorageKept::Unknown};
        Application::storageKept = states[pageStorageKept()];
    }
    static EM_BOOL onMotion(int, const EmscriptenDeviceMotionEvent* e, void* user) {
        auto* self = static_cast<WebPlatform*>(user);
        // (Not supportedFields: this emscripten works it out but never hands it over. A missing
        // value arrives as NaN, which screenAcceleration refuses.)
        const float r[3] = {static_cast<float>(e->accelerationIncludingGravityX),
                            static_cast<float>(e->accelerationIncludingGravityY),
                            static_cast<float>(e->accelerationIncludingGravityZ)};
        if (auto a = web::screenAcceleration(r, pageScreenAngle())) self->motion_ = *a;
        return EM_FALSE;
    }

    SdlPlatform sdl_;
    std::optional<Vec3> motion_;  // the last real reading; none on a device without the sensor
    bool windowFocused_ = true, shownFocus_ = true, upright_ = false, awake_ = false, fieldShown_ = false;
    std::array<int, 4> spotShown_{};  // the spot the page was last told of
    std::string spotText_;
};

}  // namespace

std::unique_ptr<Platform> createWebPlatform() {
    Application::urlOpener = &web::openInNewTab;  // the page opens addresses in a new tab
    return std::make_unique<WebPlatform>();
}

}  // namespace engine
#endif
