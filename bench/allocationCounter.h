// Counts what goes through the global operator new and delete of the executable that links
// allocationCounter.cpp: allocations made, and bytes and blocks still allocated.
#ifndef VOPXILUR_BENCH_ALLOCATIONCOUNTER_H
#define VOPXILUR_BENCH_ALLOCATIONCOUNTER_H

#include <cstdint>

namespace nBench {

struct sAllocationCounts {
    std::uint64_t allocations;  // operator new calls so far
    std::int64_t liveBytes;     // bytes requested and not yet released
    std::int64_t liveBlocks;    // blocks not yet released
};

sAllocationCounts allocationCounts();

}  // namespace nBench

#endif
