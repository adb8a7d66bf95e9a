// headlong.js / headlong.wasm: the game in a browser page. The page hands over its query as
// command-line flags (only the ones a link may carry, see index.html); the frame loop is the
// browser's, one frame per animation frame. A few functions are exported for the page and its
// tests: the state record, where a named object is on screen, and the store.
#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/autopilot.h"
#include "app/options.h"
#include "app/runner.h"
#include "app/setup.h"
#include "app/tap_locator.h"
#include "content/art/art.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/present_rate.h"
#include "engine/core/random.h"
#include "engine/core/screen.h"
#include "engine/core/step_clock.h"
#include "engine/core/time.h"
#include "engine/core/trace.h"
#include "engine/input/input.h"
#include "engine/platform/web/web_platform.h"
#include "engine/platform/web/web_store.h"
#include "engine/store/store.h"
#include "game/level/replays.h"

namespace {
constexpr const char* kSaveDir = "/save";  // mounted on the browser's storage by the page

struct WebRun {
    app::RunOptions options;
    std::unique_ptr<engine::Platform> platform;
    bool wholeGame = true;  // the autopilot plays the menus too, unless the run starts driving
    long frames = 0;  // shown
    engine::StepClock clock;
    double unshown = 0;  // seconds of animation frames not shown (the battery saver)
    double nextState = 0;
    double lastShown = -1;  // when the last frame was made, in seconds of the page's clock
    std::string reply;  // what the last exported call returned; lives until the next call
    std::string scene;  // the scene the page was last told of
};
WebRun* gRun = nullptr;

EM_JS(void, pageStarted, (int status, const char* message), {
    if (Module.headlongStarted) Module.headlongStarted(status, UTF8ToString(message));
});
EM_JS(void, pageEnded, (), {
    if (Module.headlongEnded) Module.headlongEnded();
});
EM_JS(void, pageFirstFrame, (), {
    if (Module.headlongFirstFrame) Module.headlongFirstFrame();
});
// Tells the page which scene is showing and whether it is one of the menus, where the page may
// offer a newer build: never during a level, the splash or a loading screen.
EM_JS(void, pageScene, (const char* name, int inMenus), {
    if (Module.headlongScene) Module.headlongScene(UTF8ToString(name), !!inMenus);
});

bool inMenus(const std::string& scene) {
    return scene == "mainmenu" || scene == "levelselection" || scene == "carselection";
}

// The game asked to quit (the menu's back key): a page cannot close itself, so the game stops,
// its last writes go to the browser's storage, and the page offers to start again.
void end() {
    emscripten_cancel_main_loop();
    engine::web::syncStoreIfWritten();
    app::shutdownGame();
    gRun->platform->shutdown();
    gRun = nullptr;
    pageEnded();
}

void frame() {
    using namespace engine;
    WebRun& r = *gRun;
    // A still screen (a menu, a paused level) is shown at its own rate: the animation frames in
    // between are let go, less a few milliseconds for the browser's jitter between them.
    const double now = emscripten_get_now() / 1000.0;
    if (const int want = PresentRate::wanted(); want > 0 && r.lastShown >= 0 && now - r.lastShown < 1.0 / want - 0.004) return;
    r.lastShown = now;
    // The browser calls once per animation frame; the battery saver shows every other one. The
    // time of a frame not shown is stepped with the next.
    r.unshown += r.platform->frameDelta();
    if (r.frames > 0 && r.unshown + StepClock::kSlack < 1.0 / std::max(1, Screen::targetFrameRate)) return;
    // A watched replay at 2x plays two of its steps in each.
    int steps = r.clock.advance(r.unshown) * replays::framesPerTick();
    r.unshown = 0;
    if (steps == 0 && r.frames > 0) return;
    InputState& in = Input::state();
    in.beginFrame();
    r.platform->pollEvents();
    if (in.quit) return end();
    // A watched replay holds while its watcher is away (the phone upright, the page hidden): no
    // step is played, and the canvas keeps its picture.
    if (replays::held()) return;
    Engine& eng = Engine::get();
    eng.performPendingLoad();
    if (r.options.autopilot) app::autopilot::play(r.wholeGame);
    // The frame's input goes into its first step; the game is drawn after the last.
    for (int i = 0; i < std::max(steps, 1); ++i) {
        if (i > 0) in.beginFrame();
        eng.frame(steps == 0 ? 0.0 : StepClock::kStep, i + 1 >= steps);
        if (trace::enabled() && eng.runTime() + 1e-9 >= r.nextState) {
            trace::emit("state", trace::stateRecord(eng.sceneName()));
            r.nextState = r.options.traceEvery > 0 ? r.nextState + r.options.traceEvery : eng.runTime();
            if (r.nextState < eng.runTime() - r.options.traceEvery) r.nextState = eng.runTime();
        }
    }
    ++r.frames;
    r.platform->present();
    // Between frames every write of this frame is finished, so the copy is whole.
    web::syncStoreIfWritten();
    if (r.frames == 1) pageFirstFrame();
    if (eng.sceneName() != r.scene) {
        r.scene = eng.sceneName();
        pageScene(r.scene.c_str(), inMenus(r.scene) ? 1 : 0);
    }
    if (in.quit) end();
}

const char* reply(const nlohmann::json& j) {
    if (!gRun) return "null";
    gRun->reply = j.dump();
    return gRun->reply.c_str();
}
}  // namespace

extern "C" {
// The state record as the trace writes it, plus the frame count, whether the game has focus,
// the last frame's draw calls and triangles, and the screen size.
EMSCRIPTEN_KEEPALIVE const char* headlong_state() {
    if (!gRun) return "null";
    nlohmann::json j = engine::trace::stateRecord(engine::Engine::get().sceneName());
    j["frames"] = gRun->frames;
    j["focused"] = engine::Input::state().focused;
    const engine::RenderStats rs = gRun->platform->stats();
    j["drawCalls"] = rs.drawCalls;
    j["triangles"] = rs.triangles;
    j["width"] = engine::Screen::width;
    j["height"] = engine::Screen::height;
    return reply(j);
}

// Where a finger would tap the named object, in canvas pixels from the top left, as the runner's
// scripted taps aim: {"x", "y"}, or {"refusal"} saying why no finger could tap it now (off the
// screen, inactive, covered); null when there is no such object.
EMSCRIPTEN_KEEPALIVE const char* headlong_locate(const char* name) {
    if (!gRun || !name) return "null";
    engine::Entity* e = engine::Engine::get().find(name);
    if (!e) return "null";
    const app::TapAim aim = app::aimTap(*e);
    if (!aim.ok()) return reply(nlohmann::json{{"refusal", aim.refusal}});
    // On the canvas: a screen of a fixed size (a replay) is fitted into it.
    const engine::Vec2 at = engine::Screen::toWindow(aim.at);
    return reply(nlohmann::json{{"x", at.x}, {"y", static_cast<float>(engine::Screen::windowHeight) - at.y}});
}

// Every stored key with its value.
EMSCRIPTEN_KEEPALIVE const char* headlong_store() { return gRun ? reply(app::storeJson()) : "null"; }
}

int main(int argc, char** argv) {
    app::markStart();
    static WebRun run;
    std::string message;
    switch (app::parseOptions(argc, argv, run.options, message)) {
        case app::ParseResult::Exit0: std::fputs(message.c_str(), stdout); return 0;
        case app::ParseResult::Exit2:
            std::fprintf(stderr, "headlong: %s\n", message.c_str());
            pageStarted(2, message.c_str());
            return 2;
        case app::ParseResult::Run: break;
    }
    app::RunOptions& o = run.options;
    o.saveDir = kSaveDir;
    o.headless = false;
    o.offscreen = false;
    // The page sizes the canvas with CSS; SDL follows that size (and the pixel ratio) whenever
    // the window was asked for a size the CSS does not give, which 1 x 1 never is.
    o.width = 1;
    o.height = 1;
    if (!o.traceFile.empty() && !engine::trace::open(o.traceFile)) {
        pageStarted(1, "cannot open the trace");
        return 1;
    }
    uint64_t seed = o.seed ? *o.seed
                           : static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) % 1000000007ull;
    engine::Random::seed(seed);

    std::string error;
    engine::web::watchStoreWrites();
    engine::PlayerPrefs::fileWritten = &engine::web::noteWritten;  // replays beside the store
    run.platform = app::createPlatform(o, error);
    int status = run.platform ? app::setupGame(o, error) : 1;
    std::string first = o.scene.empty() ? app::firstScene() : o.scene;
    if (status == 0 && !engine::Engine::get().hasScene(first)) {
        error = "no scene named '" + first + "'";
        status = 2;
    }
    if (status != 0) {
        std::fprintf(stderr, "headlong: %s\n", error.c_str());
        pageStarted(status, error.c_str());
        return status;
    }
    engine::Engine::get().loadScene(first);
    run.wholeGame = o.scene.empty() || !content::art::parseTheme(o.scene).has_value();
    gRun = &run;
    pageStarted(0, "");
    // The browser calls frame() once per animation frame from here on; main returns at once.
    emscripten_set_main_loop(frame, 0, false);
    return 0;
}
