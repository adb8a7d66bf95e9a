// Counts heap allocations in the benchmark binary (operator new is replaced there), so a
// benchmark can report allocations per iteration as a counter.
#pragma once

#include <cstdint>

namespace bench {

uint64_t allocationCount();

// Allocations made while alive: `AllocScope s; ...; s.count()`.
class AllocScope {
public:
    AllocScope() : start_(allocationCount()) {}
    uint64_t count() const { return allocationCount() - start_; }

private:
    uint64_t start_;
};

}  // namespace bench
