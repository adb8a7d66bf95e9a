// Counts heap allocations in the benchmark binary (operator new is replaced there), so a
// benchmark can report allocations per iteration as a counter.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace bench {

uint64_t allocationCount();
// Every heap allocation the process makes through the C allocator (malloc, calloc, realloc,
// the aligned ones), the GL driver's and operator new's included.
uint64_t mallocCount();

// Allocations made while alive: `AllocScope s; ...; s.count()`.
class AllocScope {
public:
    AllocScope() : start_(allocationCount()) {}
    uint64_t count() const { return allocationCount() - start_; }

private:
    uint64_t start_;
};

// Allocations over a benchmark's frames, reported as counters: the mean per frame and, for
// loops where only some frames may allocate (timed spawns), the share of frames that did.
class AllocTally {
public:
    void add(uint64_t n) {
        total_ += n;
        allocating_ += n > 0;
        ++frames_;
    }
    void report(benchmark::State& state, bool withShare = false) const {
        double f = frames_ ? static_cast<double>(frames_) : 1.0;
        state.counters["allocs_per_frame"] = static_cast<double>(total_) / f;
        if (withShare) state.counters["frames_allocating"] = static_cast<double>(allocating_) / f;
    }
    uint64_t frames() const { return frames_; }

private:
    uint64_t total_ = 0, allocating_ = 0, frames_ = 0;
};

}  // namespace bench
