// The desktop backend: an SDL2 window with an OpenGL ES 3 context (or an offscreen one), the GL
// renderer, the sound device, input (touch, mouse, keys, gamepads, tilt) and the frame cap.
// Only this folder includes SDL or GL; callers see the Platform contract and a few test hooks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/platform/platform.h"

namespace engine {

class SdlPlatform : public Platform {
public:
    SdlPlatform();
    ~SdlPlatform() override;
    bool init(const PlatformConfig& cfg, std::string& error) override;
    void shutdown() override;
    void pollEvents() override;
    double now() override;
    double frameDelta() override;
    void present() override;
    bool screenshot(const std::string& path, std::string& error) override;
    bool rendersPixels() const override { return true; }
    const char* name() const override { return "sdl"; }
    RenderStats stats() const override;

    // The frame drawn so far (before present): RGBA8, rows from the bottom. False before init.
    bool readPixels(std::vector<uint8_t>& rgba, int& width, int& height);
    // The context actually made, e.g. "OpenGL ES 3.2 Mesa ..." (desktop GL names itself too).
    const std::string& glVersion() const;
    // Waits until the GPU has done everything asked so far (benchmarks time real frames).
    void finish();
    size_t staticBatches() const;
    // Where the drawable's size in pixels comes from, in place of SDL's own figure: called at
    // init and on every resize, it may size the surface itself and gives its width and height
    // (false: no size yet, keep the last). Set before init; the browser's canvas uses it.
    using SizeSource = bool (*)(int& width, int& height);
    void setSizeSource(SizeSource source);

    // Window-system events queued as SDL delivers them, read by the next pollEvents (tests drive
    // input through the real event path with these). Positions are window pixels, y down;
    // StickX pushes a gamepad's left stick sideways by `x` (-1 .. 1).
    enum class TestEvent { MouseDown, MouseMove, MouseUp, FingerDown, FingerUp, KeyDown, KeyUp, FocusLost, FocusGained, Minimised, Close, StickX };
    void pushTestEvent(TestEvent kind, float x = 0, float y = 0, Key key = Key::None);
    // Text typed into the field being edited, as SDL delivers it: '\b' is a press of Backspace.
    void pushTestText(const std::string& utf8);
    // The web page types into a field of its own: SDL's text input stays off.
    void setPageTextEntry(bool page);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

std::unique_ptr<Platform> createSdlPlatform();

// The thread count for a software rasteriser drawing `width` x `height` on `cores` cores: enough
// to keep a frame inside the cap, and no more, since every thread is woken and parked each frame
// whether it has work or not. Set before the driver loads, unless the user has set it.
int softwareRasterThreads(int width, int height, unsigned cores);

}  // namespace engine
