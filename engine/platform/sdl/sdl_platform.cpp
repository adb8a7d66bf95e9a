#include "engine/platform/sdl/sdl_platform.h"
#include "engine/platform/sdl/library_pin.h"

#include <SDL2/SDL.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/present_rate.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/platform/sdl/gl_renderer.h"
#include "engine/render/render_scale.h"
#include "engine/platform/sdl/tilt.h"
#include "engine/platform/sdl/voice_mixer.h"
#include "engine/render/png.h"


namespace engine {
namespace {
constexpr int kMouseFinger = 1000;  // the mouse as a touch, apart from real finger ids
constexpr float kStickDeadZone = 0.15f;

Key keyFor(SDL_Scancode sc) {
    switch (sc) {
        case SDL_SCANCODE_LEFT: return Key::Left;
        case SDL_SCANCODE_RIGHT: return Key::Right;
        case SDL_SCANCODE_UP: return Key::Up;
        case SDL_SCANCODE_DOWN: return Key::Down;
        case SDL_SCANCODE_A: return Key::A;
        case SDL_SCANCODE_D: return Key::D;
        case SDL_SCANCODE_W: return Key::W;
        case SDL_SCANCODE_S: return Key::S;
        case SDL_SCANCODE_ESCAPE: return Key::Escape;
        case SDL_SCANCODE_AC_BACK: return Key::Back;
        case SDL_SCANCODE_SPACE: return Key::Space;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: return Key::Enter;
        case SDL_SCANCODE_F11: return Key::F11;
        case SDL_SCANCODE_P: return Key::P;
        case SDL_SCANCODE_M: return Key::M;
        default: return Key::None;
    }
}

Key keyFor(SDL_GameControllerButton b) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return Key::Left;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return Key::Right;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return Key::Up;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return Key::Down;
        case SDL_CONTROLLER_BUTTON_A: return Key::Enter;
        case SDL_CONTROLLER_BUTTON_B: return Key::Back;
        case SDL_CONTROLLER_BUTTON_START: return Key::P;
        case SDL_CONTROLLER_BUTTON_BACK: return Key::Escape;
        default: return Key::None;
    }
}
}  // namespace

struct SdlPlatform::Impl {
    PlatformConfig cfg;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool desktopGl = false;
    std::string glVersion;
    GlRenderer renderer;
    bool videoUp = false;
    bool vsyncPaces = false;  // vsync on a display no faster than the cap

    // Time.
    uint64_t start = 0;
    double freq = 1;
    double lastFrame = -1;
    double nextDeadline = -1;
    double lastShown = -1, lastWaitEnd = 0;  // when the last frame was handed over, and its cap's wait ended

    // Input.
    std::vector<SDL_GameController*> pads;
    SDL_Sensor* accel = nullptr;
    bool mouseTouch = false;
    bool pageTextEntry = false;  // the web page's own field takes the typing
    bool textInput = false;      // SDL's text input is on

    // Sound.
    SDL_AudioDeviceID audio = 0;
    VoiceMixer mixer;
    std::vector<Voice> voices;

    double seconds() const { return static_cast<double>(SDL_GetPerformanceCounter() - start) / freq; }
    SdlPlatform::SizeSource sizeSource = nullptr;

    void updateSize() {
        int w = 0, h = 0;
        if (sizeSource) {
            if (!sizeSource(w, h)) return;
        } else {
            SDL_GL_GetDrawableSize(window, &w, &h);
        }
        if (w > 0 && h > 0) Screen::windowResized(w, h);
    }
    // Window coordinates (y down) to the game's screen pixels (y up): through the drawable's
    // pixels, and the fit of a fixed-size screen in them.
    Vec2 toPixels(int x, int y) const {
        int ww = 1, wh = 1;
        SDL_GetWindowSize(window, &ww, &wh);
        const float dw = static_cast<float>(Screen::windowWidth), dh = static_cast<float>(Screen::windowHeight);
        float sx = dw / static_cast<float>(std::max(ww, 1));
        float sy = dh / static_cast<float>(std::max(wh, 1));
        return Screen::fromWindow({static_cast<float>(x) * sx + 0.5f * sx, dh - (static_cast<float>(y) + 0.5f) * sy});
    }
    bool makeWindow(bool es, std::string& error);
    void openAudio();
    void openInputDevices();
    void handle(const SDL_Event& e);
    static void audioCallback(void* user, Uint8* stream, int len);
};

bool SdlPlatform::Impl::makeWindow(bool es, std::string& error) {
    SDL_GL_ResetAttributes();
    if (es) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    } else {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    }
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
#if defined(__EMSCRIPTEN__)
    // A browser keeps the page's depth as a packed depth-and-stencil buffer whatever was asked
    // for, and copies depth only between buffers of one format: asking for the stencil too makes
    // the screen's format one the paused view's kept picture can be made in.
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
#endif
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (cfg.offscreen) flags |= SDL_WINDOW_HIDDEN;
    window = SDL_CreateWindow("Headlong", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, cfg.width, cfg.height, flags);
    if (!window) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    context = SDL_GL_CreateContext(window);
    if (!context) {
        error = std::string("cannot make an OpenGL context: ") + SDL_GetError();
        SDL_DestroyWindow(window);
        window = nullptr;
        return false;
    }
    pinLoadedLibraries();  // sanitizer builds: the driver stays loaded for the leak check
    return true;
}

void SdlPlatform::Impl::openAudio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log::info(std::string("no sound device: ") + SDL_GetError());
        return;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = VoiceMixer::kRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;  // about 11 ms
    want.callback = &Impl::audioCallback;
    want.userdata = this;
    audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!audio) {
        log::info(std::string("no sound device: ") + SDL_GetError());
        return;
    }
    voices.reserve(64);
    SDL_PauseAudioDevice(audio, 0);
}

void SdlPlatform::Impl::audioCallback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<Impl*>(user);
    auto* out = reinterpret_cast<float*>(stream);
    const int frames = len / static_cast<int>(2 * sizeof(float));
    AudioMixer& m = AudioMixer::get();
    if (m.muted || AudioListener::pause) {
        std::fill(out, out + 2 * frames, 0.0f);
        return;
    }
    m.snapshot(self->voices);
    self->mixer.mix(self->voices, AudioListener::volume(), out, frames);
}

void SdlPlatform::Impl::openInputDevices() {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        log::info(std::string("no game controllers: ") + SDL_GetError());
    // Controllers already plugged in arrive as "added" events too.
    if (SDL_InitSubSystem(SDL_INIT_SENSOR) == 0) {
        for (int i = 0; i < SDL_NumSensors(); ++i)
            if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) {
                accel = SDL_SensorOpen(i);
                if (accel) break;
            }
    }
    Input::touchSupported = SDL_GetNumTouchDevices() > 0;
}

SdlPlatform::SdlPlatform() : impl_(std::make_unique<Impl>()) {}
SdlPlatform::~SdlPlatform() { shutdown(); }

bool SdlPlatform::init(const PlatformConfig& cfg, std::string& error) {
    Impl& s = *impl_;
    if (cfg.width <= 0 || cfg.height <= 0) {
        error = "--width and --height must be greater than 0";
        return false;
    }
    s.cfg = cfg;
    // A software rasteriser (llvmpipe) starts a thread per core unless told otherwise, and wakes
    // them all for every frame: the count is chosen here, before the driver loads, when the user
    // has not set it. Other drivers do not read it.
    if (!std::getenv("LP_NUM_THREADS")) {
        unsigned cores = std::thread::hardware_concurrency();
#if defined(__linux__)
        cpu_set_t set;  // the cores this process may run on (taskset, containers), not the machine's
        if (sched_getaffinity(0, sizeof set, &set) == 0) cores = static_cast<unsigned>(CPU_COUNT(&set));
#endif
        const int n = softwareRasterThreads(cfg.width, cfg.height, cores);
        ::setenv("LP_NUM_THREADS", std::to_string(n).c_str(), 0);
    }
    SDL_SetHint(SDL_HINT_ORIENTATIONS, "LandscapeLeft LandscapeRight");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");  // the mouse becomes a touch here, once
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    bool up = false;
    if (cfg.offscreen) {
        // No display needed: SDL's offscreen driver renders through EGL.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        up = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, nullptr, SDL_HINT_OVERRIDE);
        if (!up) log::info(std::string("offscreen video driver: ") + SDL_GetError() + "; trying a hidden window");
    }
    if (!up && SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("cannot start video: ") + SDL_GetError() + " (no display? try --offscreen or --headless)";
        return false;
    }
    s.videoUp = true;
    if (!cfg.offscreen && std::string(SDL_GetCurrentVideoDriver()) == "offscreen")
        log::warning("no display found: the game runs but no window is shown (use --offscreen to say so)");
    std::string esError;
    if (!s.makeWindow(true, esError)) {
        std::string glError;
        if (!s.makeWindow(false, glError)) {
            error = esError + "; " + glError;
            shutdown();
            return false;
        }
        s.desktopGl = true;
        log::warning("OpenGL ES 3.0 is not available (" + esError + "); using desktop OpenGL 3.3 core");
    }
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* gpu = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    s.glVersion = std::string(version ? version : "?") + " / " + (gpu ? gpu : "?");
    log::info(std::string("video: ") + SDL_GetCurrentVideoDriver() + ", " + s.glVersion);
    if (SDL_GL_SetSwapInterval(cfg.vsync ? 1 : 0) != 0 && cfg.vsync)
        log::info("vsync is not available here; frames are capped at " + std::to_string(cfg.fpsCap) + " per second");
    // A display at the cap's rate already paces us; a second clock beside it would beat against it.
    SDL_DisplayMode mode{};
    s.vsyncPaces = cfg.vsync && SDL_GL_GetSwapInterval() == 1 && !cfg.offscreen &&
                   SDL_GetWindowDisplayMode(s.window, &mode) == 0 && mode.refresh_rate > 0 &&
                   mode.refresh_rate <= cfg.fpsCap + 1;
    s.updateSize();
    if (!s.renderer.init(s.desktopGl, error)) {
        shutdown();
        return false;
    }
    Engine::get().addSystem(&s.renderer);
    if (!cfg.offscreen) {
        s.openInputDevices();
        if (!cfg.mute) s.openAudio();
    }
    s.start = SDL_GetPerformanceCounter();
    s.freq = static_cast<double>(SDL_GetPerformanceFrequency());
    s.lastFrame = -1;
    s.nextDeadline = -1;
    s.lastShown = -1;
    return true;
}

void SdlPlatform::shutdown() {
    Impl& s = *impl_;
    if (s.audio) {
        SDL_CloseAudioDevice(s.audio);
        s.audio = 0;
    }
    Engine::get().removeSystem(&s.renderer);
    if (s.context) s.renderer.shutdown();
    for (SDL_GameController* p : s.pads) SDL_GameControllerClose(p);
    s.pads.clear();
    if (s.accel) SDL_SensorClose(s.accel);
    s.accel = nullptr;
    if (s.context) SDL_GL_DeleteContext(s.context);
    s.context = nullptr;
    if (s.window) SDL_DestroyWindow(s.window);
    s.window = nullptr;
    if (s.videoUp) SDL_Quit();
    s.videoUp = false;
}

void SdlPlatform::Impl::handle(const SDL_Event& e) {
    InputState& in = Input::state();
    switch (e.type) {
        case SDL_QUIT: in.quit = true; break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST:
                case SDL_WINDOWEVENT_MINIMIZED: in.setFocus(false); break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_RESTORED: in.setFocus(true); break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESIZED: updateSize(); break;
                case SDL_WINDOWEVENT_CLOSE: in.quit = true; break;
                default: break;
            }
            break;
        case SDL_APP_WILLENTERBACKGROUND:
        case SDL_APP_DIDENTERBACKGROUND:
            in.setFocus(false);
            renderer.suspended = true;  // no GL call while in the background
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            if (renderer.suspended && SDL_GL_GetCurrentContext() != context) {
                // The context was lost with its objects: make everything again.
                renderer.contextLost();
                std::string err;
                if (SDL_GL_MakeCurrent(window, context) != 0 || !renderer.init(desktopGl, err))
                    log::error("cannot restore rendering: " + (err.empty() ? std::string(SDL_GetError()) : err));
            }
            renderer.suspended = false;
            in.setFocus(true);
            break;
        case SDL_APP_TERMINATING: in.quit = true; break;
        case SDL_TEXTINPUT:
            if (textInput) in.typeText(e.text.text);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const bool down = e.type == SDL_KEYDOWN;
            // While a field is typed into, Backspace (and its repeats) edits it, and only the keys
            // that end the typing reach the game: a name with an M in it does not mute the music.
            if (textInput) {
                const SDL_Scancode sc = e.key.keysym.scancode;
                if (down && sc == SDL_SCANCODE_BACKSPACE) in.typeText("\b");
                const Key k = keyFor(sc);
                if (!e.key.repeat && (k == Key::Enter || k == Key::Escape || k == Key::Back)) in.setKey(k, down);
                break;
            }
            if (e.key.repeat) break;
            if (down && e.key.keysym.scancode == SDL_SCANCODE_F11 && window) {
                bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
                SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                updateSize();
            }
            Key k = keyFor(e.key.keysym.scancode);
            if (k != Key::None) in.setKey(k, down);
            break;
        }
        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            Vec2 p = toPixels(e.motion.x, e.motion.y);
            in.setMousePosition(p);
            if (mouseTouch) in.touchMove(kMouseFinger, p);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            Vec2 p = toPixels(e.button.x, e.button.y);
            in.setMousePosition(p);
            int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
            in.setMouseButton(b, down);
            // Menus are touch screens; in normal runs the left button plays a finger.
            if (b == 0 && !cfg.dev) {
                if (down && !mouseTouch) in.touchDown(kMouseFinger, p);
                if (!down && mouseTouch) in.touchUp(kMouseFinger, p);
                mouseTouch = down;
            }
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const Vec2 p = Screen::fromWindow(
                {e.tfinger.x * static_cast<float>(Screen::windowWidth), (1 - e.tfinger.y) * static_cast<float>(Screen::windowHeight)});
            int id = static_cast<int>(e.tfinger.fingerId & 0x7fffffff);
            if (e.type == SDL_FINGERDOWN) in.touchDown(id, p);
            if (e.type == SDL_FINGERMOTION) in.touchMove(id, p);
            if (e.type == SDL_FINGERUP) in.touchUp(id, p);
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
                pads.push_back(c);
                log::info(std::string("game controller: ") + (SDL_GameControllerName(c) ? SDL_GameControllerName(c) : "?"));
            }
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            for (size_t i = 0; i < pads.size(); ++i)
                if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pads[i])) == e.cdevice.which) {
                    SDL_GameControllerClose(pads[i]);
                    pads.erase(pads.begin() + static_cast<long>(i));
                    Input::state().setStick(0);
                    break;
                }
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            Key k = keyFor(static_cast<SDL_GameControllerButton>(e.cbutton.button));
            if (k != Key::None) in.setKey(k, e.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        }
        case SDL_CONTROLLERAXISMOTION:
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
                float v = static_cast<float>(e.caxis.value) / 32767.0f;
                Input::state().setStick(std::fabs(v) < kStickDeadZone ? 0 : v);
            }
            break;
        default: break;
    }
}

void SdlPlatform::pollEvents() {
    Impl& s = *impl_;
    if (!s.window) return;
    // SDL's text input is on only while the game edits a field (SDL turns it on by itself).
    const bool wantText = Input::textEntry.active && !s.pageTextEntry;
    if (wantText != s.textInput || (!wantText && SDL_IsTextInputActive())) {
        if (wantText) SDL_StartTextInput();
        else SDL_StopTextInput();
        s.textInput = wantText;
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) s.handle(e);
    InputState& in = Input::state();
    double t = s.seconds();
    Time::realtimeSinceStartup = t;
    if (s.accel) {
        float r[3] = {0, 0, 0};
        if (SDL_SensorGetData(s.accel, r, 3) == 0)
            in.setAcceleration(landscapeAcceleration(r, SDL_GetDisplayOrientation(0) == SDL_ORIENTATION_LANDSCAPE_FLIPPED));
    }
    // A/D and the stick lean the pretend phone in engine::Steering, stepped with the simulation.
}

double SdlPlatform::now() { return impl_->seconds(); }

double SdlPlatform::frameDelta() {
    Impl& s = *impl_;
    double t = s.seconds();
    // The first frame shows the game as it starts: no time has gone by before it, so what fades
    // in from clear is still clear and costs the first frame nothing.
    double dt = s.lastFrame < 0 ? 0.0 : t - s.lastFrame;
    s.lastFrame = t;
    // A stall (a dragged window, a breakpoint) is not a leap through the level.
    return std::clamp(dt, 0.0, 0.1);
}

void SdlPlatform::present() {
    Impl& s = *impl_;
    if (!s.window) return;
    if (!s.renderer.suspended) {
        s.renderer.compose();
        SDL_GL_SwapWindow(s.window);
        // An offscreen surface has nothing to swap, so the swap hands the frame to nobody: the
        // driver would go on gathering every frame into one pile until it overflowed (about
        // 190 KB a frame here). Flushing hands it over as a window's swap does.
        if (s.cfg.offscreen) glFlush();
    }
    // Auto render scale: how long this frame took to make and hand over, and how long since the
    // last one was shown, against the level's sixty a second.
    // A still screen (a menu, a paused level) is shown at its own lower rate, within the cap.
    int cap = s.cfg.fpsCap;
    // The battery saver shows fewer frames than the display would.
    if (cap > 0) cap = std::min(cap, std::max(1, Screen::targetFrameRate));
    const int wanted = PresentRate::wanted();
    if (wanted > 0 && cap > 0 && wanted < cap) cap = wanted;
    const bool slower = cap > 0 && cap < s.cfg.fpsCap;  // vsync alone cannot pace this
    // Uncapped (a browser paces us), a still screen's frames come at its rate too.
    const int target = wanted > 0 && (cap <= 0 || wanted < cap) ? wanted : cap > 0 ? cap : 60;
    const double shown = s.seconds();
    if (s.lastShown >= 0 && !s.renderer.suspended)
        RenderScale::frameShown(shown - s.lastShown, shown - s.lastWaitEnd, 1.0 / target);
    s.lastShown = shown;
    struct WaitEnd {
        Impl& s;
        ~WaitEnd() { s.lastWaitEnd = s.seconds(); }
    } waitEnd{s};
    if (s.nextDeadline < 0) {
        // The first frame is shown at once, and wholly: the cap counts from here, so nothing
        // waits before the player sees the game.
        if (!s.renderer.suspended) glFinish();
        s.nextDeadline = s.seconds();
        return;
    }
    // A display that paces the cap does not pace a slower rate: the clock below waits out the rest.
    if (cap <= 0 || (s.vsyncPaces && !slower)) return;
    const double period = 1.0 / cap;
    double t = s.seconds();
    if (s.nextDeadline < t - period) s.nextDeadline = t;  // late: start afresh
    s.nextDeadline += period;
    double wait = s.nextDeadline - t;
    // Sleep all but the last fifth of a millisecond, then spin: a sleep can overshoot, a spin
    // of a whole frame would burn a core.
    constexpr double kSpin = 0.0002;
    if (wait > 0.001 + kSpin) SDL_Delay(static_cast<Uint32>((wait - kSpin) * 1000.0) - 1);
    double rest = s.nextDeadline - s.seconds() - kSpin;
    if (rest > 0) std::this_thread::sleep_for(std::chrono::duration<double>(rest));
    while (s.seconds() < s.nextDeadline) std::this_thread::yield();
}

bool SdlPlatform::readPixels(std::vector<uint8_t>& rgba, int& w, int& h) {
    Impl& s = *impl_;
    if (!s.context || s.renderer.suspended) return false;
    s.renderer.compose();  // what the window shows: a fixed-size screen fitted in it
    w = Screen::windowWidth;
    h = Screen::windowHeight;
    rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return glGetError() == GL_NO_ERROR;
}

bool SdlPlatform::screenshot(const std::string& path, std::string& error) {
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    if (!readPixels(px, w, h)) {
        error = "cannot read the frame back";
        return false;
    }
    // Alpha is forced opaque: the picture is the screen.
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    return writePngBottomUp(path, w, h, px.data(), error);
}

RenderStats SdlPlatform::stats() const { return impl_->renderer.stats; }
const std::string& SdlPlatform::glVersion() const { return impl_->glVersion; }
void SdlPlatform::finish() {
    if (impl_->context && !impl_->renderer.suspended) glFinish();
}
size_t SdlPlatform::staticBatches() const { return impl_->renderer.staticBatches(); }

void SdlPlatform::pushTestEvent(TestEvent kind, float x, float y, Key key) {
    Impl& s = *impl_;
    if (!s.window) return;
    SDL_Event e{};
    const Uint32 win = SDL_GetWindowID(s.window);
    auto windowEvent = [&](SDL_WindowEventID id) {
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = win;
        e.window.event = static_cast<Uint8>(id);
    };
    auto scancode = [](Key k) {
        for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc)
            if (keyFor(static_cast<SDL_Scancode>(sc)) == k) return static_cast<SDL_Scancode>(sc);
        return SDL_SCANCODE_UNKNOWN;
    };
    switch (kind) {
        case TestEvent::MouseDown:
        case TestEvent::MouseUp:
            e.type = kind == TestEvent::MouseDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.windowID = win;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = kind == TestEvent::MouseDown ? SDL_PRESSED : SDL_RELEASED;
            e.button.x = static_cast<int>(x);
            e.button.y = static_cast<int>(y);
            break;
        case TestEvent::MouseMove:
            e.type = SDL_MOUSEMOTION;
            e.motion.windowID = win;
            e.motion.x = static_cast<int>(x);
            e.motion.y = static_cast<int>(y);
            break;
        case TestEvent::FingerDown:
        case TestEvent::FingerUp:
            e.type = kind == TestEvent::FingerDown ? SDL_FINGERDOWN : SDL_FINGERUP;
            e.tfinger.fingerId = 7;
            e.tfinger.x = x / static_cast<float>(Screen::windowWidth);
            e.tfinger.y = y / static_cast<float>(Screen::windowHeight);
            break;
        case TestEvent::KeyDown:
        case TestEvent::KeyUp:
            e.type = kind == TestEvent::KeyDown ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.windowID = win;
            e.key.keysym.scancode = scancode(key);
            break;
        case TestEvent::FocusLost: windowEvent(SDL_WINDOWEVENT_FOCUS_LOST); break;
        case TestEvent::FocusGained: windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED); break;
        case TestEvent::Minimised: windowEvent(SDL_WINDOWEVENT_MINIMIZED); break;
        case TestEvent::Close: windowEvent(SDL_WINDOWEVENT_CLOSE); break;
        case TestEvent::StickX:
            e.type = SDL_CONTROLLERAXISMOTION;
            e.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
            e.caxis.value = static_cast<Sint16>(std::clamp(x, -1.0f, 1.0f) * 32767.0f);
            break;
    }
    SDL_PushEvent(&e);
}

void SdlPlatform::pushTestText(const std::string& utf8) {
    Impl& s = *impl_;
    if (!s.window) return;
    const Uint32 win = SDL_GetWindowID(s.window);
    std::string run;
    auto flush = [&] {
        if (run.empty()) return;
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = win;
        std::snprintf(e.text.text, sizeof e.text.text, "%s", run.c_str());
        SDL_PushEvent(&e);
        run.clear();
    };
    for (char c : utf8) {
        if (c != '\b') {
            run += c;
            if (run.size() + 1 >= sizeof(SDL_TextInputEvent::text)) flush();
            continue;
        }
        flush();
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = win;
        e.key.keysym.scancode = SDL_SCANCODE_BACKSPACE;
        SDL_PushEvent(&e);
        e.type = SDL_KEYUP;
        SDL_PushEvent(&e);
    }
    flush();
}

void SdlPlatform::setPageTextEntry(bool page) { impl_->pageTextEntry = page; }

std::unique_ptr<Platform> createSdlPlatform() { return std::make_unique<SdlPlatform>(); }

void SdlPlatform::setSizeSource(SizeSource source) { impl_->sizeSource = source; }

int softwareRasterThreads(int width, int height, unsigned cores) {
    // One thread per 0.7 million pixels, at least two so the game's thread overlaps the
    // rasteriser, never more than the cores. Measured driving the city at the cap on two cores
    // (median of three): at 1280 x 720 one thread holds 59.4 frames a second at 93 % of a core,
    // two 59.7 at 101 %, so two, for the late frames one misses; at 2400 x 1080 two threads hold
    // 57.8 at 184 %, and three or four on those two cores fall to 48.6 and 35.9, each thread
    // woken every frame waiting its turn for a core.
    constexpr double kPixelsPerThread = 700000;
    const double pixels = static_cast<double>(std::max(width, 1)) * static_cast<double>(std::max(height, 1));
    const int wanted = std::max(2, static_cast<int>(std::ceil(pixels / kPixelsPerThread)));
    return std::clamp(wanted, 1, static_cast<int>(std::max(cores, 1u)));
}

}  // namespace engine
