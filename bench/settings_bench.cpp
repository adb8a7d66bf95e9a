// Reading a settings file full of keys the game does not know: the start-up cost grows with the
// file, not with its square (50,000 unknown keys once took 13 s).
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/log.h"
#include "game/data/GameSettings.h"

namespace {

void BM_SettingsUnknownKeys(benchmark::State& state) {
    std::string text = "{\n";
    for (int64_t i = 0; i < state.range(0); ++i) text += "  \"unknown_setting_" + std::to_string(i) + "\": \"x\",\n";
    text += "  \"Android_APPID\": \"key\"\n}\n";
    engine::log::setEcho(false);
    for (auto _ : state) {
        GameSettings s = GameSettings::defaults();
        std::string error;
        benchmark::DoNotOptimize(GameSettings::parse(text, "settings.json", s, error));
    }
    engine::log::reset();
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SettingsUnknownKeys)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
