// The cost of one durable store write (one transaction, full sync), as the game pays it when
// it banks points or unlocks a level. Median and 99th percentile, since the tail is the stall.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/alloc_counter.h"
#include "engine/store/sqlite_store.h"

namespace {

// Times single writes to a store opened in a per-process temporary directory. The loop cycles
// through 32 keys, bracketing just the `set` call with clock reads while an allocation scope
// counts around it. The samples are then sorted to give percentiles, and the directory is removed
// on the way out.
void BM_StoreWrite(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("headlong-bench-store-" + std::to_string(getpid()));
    fs::remove_all(dir);
    std::string error;
    auto store = engine::SqliteStore::open(dir.string(), error);
    if (!store) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<std::string> keys;
    for (int i = 0; i < 32; ++i) keys.push_back("level" + std::to_string(i) + "_locked");
    std::vector<double> us;
    // Reserving up front, with the size check at the push, keeps the vector from reallocating in
    // the loop; samples beyond its capacity are dropped, though their allocations still count.
    us.reserve(1 << 16);
    int64_t n = 0;
    uint64_t allocs = 0;
    for (auto _ : state) {
        const std::string& key = keys[static_cast<size_t>(n) % keys.size()];
        // The increment comes after the key is picked, so a key that comes round again gets a
        // value 32 higher, not a repeat.
        const engine::StoreValue value{n++};
        bench::AllocScope a;
        auto t0 = std::chrono::steady_clock::now();
        bool ok = store->set(key, value);
        auto t1 = std::chrono::steady_clock::now();
        allocs += a.count();
        benchmark::DoNotOptimize(ok);
        if (us.size() < us.capacity()) us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    std::sort(us.begin(), us.end());
    // The index rounds down: with 1000 samples, p99 reads index 989 and p50 index 499.
    auto pct = [&](double p) { return us.empty() ? 0 : us[static_cast<size_t>(p * static_cast<double>(us.size() - 1))]; };
    state.counters["p50_us"] = pct(0.50);
    state.counters["p99_us"] = pct(0.99);
    state.counters["allocs_per_write"] = n ? static_cast<double>(allocs) / static_cast<double>(n) : 0;
    store.reset();
    fs::remove_all(dir);
}
BENCHMARK(BM_StoreWrite)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
