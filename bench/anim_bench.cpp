// The sprite toolkit's hot paths: the animation container's pass over 200 playing sprites (frame
// stepping and interpolated gliding), and importing a description of 500 frames.
#include <benchmark/benchmark.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/setup.h"
#include "bench/alloc_counter.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "toolkit/anim/Animation2D.h"
#include "toolkit/anim/AnimationAssetImporter.h"
#include "toolkit/anim/AnimationContainer.h"

namespace {

// A sheet made in memory, 512 x 512 x 4 = 1,048,576 bytes, so no image file is read.
engine::TexturePtr sheet() {
    auto t = std::make_shared<engine::Texture>();
    t->name = "bench/sheet";
    t->width = t->height = 512;
    t->pixels.assign(512 * 512 * 4, 255);
    return t;
}

// Clips of `frames` frames across a 512 x 512 sheet, every other frame mirrored.
std::string description(int clips, int frames) {
    nlohmann::json cl = nlohmann::json::array();
    for (int c = 0; c < clips; ++c) {
        nlohmann::json fr = nlohmann::json::array();
        // The values are positional, so their order matters. The last two step through 64-pixel
        // cells, eight to a row: frame 10 gets 128, 64, and frame 64 wraps round to 0, 0.
        for (int k = 0; k < frames; ++k)
            fr.push_back({0, "f", 255, k % 2 ? -1.0 : 1.0, 1.0, (k % 7) * 5.0, 32, 32, "", 240 + k % 40, 160, 512, 512,
                          64, 64, (k % 8) * 64, ((k / 8) % 8) * 64});
        cl.push_back({{"name", "clip"}, {"fps", 12}, {"flags", EVENT_LOOP}, {"frames", fr}});
    }
    return nlohmann::json{{"animation", 1}, {"textures", {"bench/sheet"}}, {"clips", cl}}.dump();
}

// Sets up 200 sprites and times the container's update alone. Both benchmarks share it, so that
// they differ only in the interpolation flags, set on the container and on each sprite.
void containerPass(benchmark::State& state, bool interpolated) {
    app::resetAll();
    engine::log::setEcho(false);
    engine::TexturePtr tex = sheet();
    std::string error;
    AnimationAssetPtr asset = AnimationAssetImporter::Import(
        description(2, 8), "bench", [&](const std::string&) { return tex; }, error);
    AnimationContainer* container = AnimationContainer::Instance();
    container->AllowInterpolations = interpolated;
    constexpr int kSprites = 200;
    for (int i = 0; i < kSprites; ++i) {
        auto* a = engine::Engine::get().create("s" + std::to_string(i))->addComponent<Animation2D>();
        a->EventsAsset = asset;
        a->Interpolate = interpolated;
        a->InitAnimationMesh();
        // The description has two clips, so even sprites play clip 0 and odd ones clip 1.
        a->Play(i % 2);
        // The offsets run up to 199 x 0.0007 = 0.139 s, more than one frame at 12 fps (0.083 s).
        a->elapsedTime = static_cast<float>(i) * 0.0007f;  // out of step, so each pass some change frame
    }
    // Set by hand because the engine's own frame loop does not run here. At 1/60 s a pass, a 12
    // fps frame spans five passes.
    engine::Time::deltaTime = 1.0f / 60.0f;
    bench::AllocTally allocs;
    for (auto _ : state) {
        bench::AllocScope scope;
        container->update();
        allocs.add(scope.count());
    }
    allocs.report(state);
    // Read from the container, not from kSprites, so the report shows how many sprites it really
    // held. This has to come before the reset.
    state.counters["sprites"] = static_cast<double>(container->AnimationList().size());
    app::resetAll();
}

void BM_AnimationContainerPass(benchmark::State& s) { containerPass(s, false); }
void BM_AnimationContainerPassInterpolated(benchmark::State& s) { containerPass(s, true); }
BENCHMARK(BM_AnimationContainerPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimationContainerPassInterpolated)->Unit(benchmark::kMicrosecond);

// Times the import of 5 clips x 100 frames; the text and the texture are made once, outside the
// timed loop.
void BM_ImportAsset500Frames(benchmark::State& state) {
    engine::TexturePtr tex = sheet();
    const std::string text = description(5, 100);
    AnimationAssetImporter::TextureLookup lookup = [&](const std::string&) { return tex; };
    for (auto _ : state) {
        std::string error;
        AnimationAssetPtr a = AnimationAssetImporter::Import(text, "bench", lookup, error);
        benchmark::DoNotOptimize(a);
        // A failed import is reported with the importer's message instead of passing as a fast
        // result.
        if (!a) state.SkipWithError(error.c_str());
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ImportAsset500Frames)->Unit(benchmark::kMillisecond);

}  // namespace

#include "content/art/art.h"
#include "content/art/sprites.h"

namespace {

// The built-in sprites are drawn and imported when a scene first needs them: this is what that
// first use costs, per sprite.
void BM_BuiltInSpriteFirstUse(benchmark::State& state) {
    const auto s = static_cast<content::art::Sprite>(state.range(0));
    for (auto _ : state) {
        // Inside the loop on purpose: without it only the first iteration would pay for drawing
        // and importing. The reset's own cost is therefore part of the figure.
        content::art::reset();
        benchmark::DoNotOptimize(content::art::spriteAsset(s));
    }
    state.SetLabel(content::art::spriteName(s));
    content::art::reset();
}
// Both ends are included, so this makes four runs, one for each of the sprite values 0 to 3.
BENCHMARK(BM_BuiltInSpriteFirstUse)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
