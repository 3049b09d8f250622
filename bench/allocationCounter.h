// Counts what goes through the global operator new and delete of the executable that links
// allocationCounter.cpp: allocations made, and bytes and blocks still allocated. Counting is
// off until a tCountingScope turns it on, so that timed runs pay nothing for it; a block is
// taken off the count when it is released only if it was counted when it was made.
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

// Counts allocations for as long as it lives. Scopes do not nest.
class tCountingScope {
public:
    tCountingScope();
    ~tCountingScope();
    tCountingScope(const tCountingScope&) = delete;
    tCountingScope& operator=(const tCountingScope&) = delete;
};

}  // namespace nBench

#endif
