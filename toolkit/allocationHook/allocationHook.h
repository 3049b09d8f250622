// The one replacement of the global operator new and delete (all four allocation forms and all
// six deallocation forms) for the tests and benchmarks that link `vopxilur_allocation_hook`.
// Linked into an executable, it also serves a shared library loaded beside it, since ELF symbol
// lookup starts at the executable; a Windows DLL keeps its own, so the hook is native only.
//
// Two policies, each off until an object below turns it on:
// - a window counts the allocations of the thread that opened it and makes the chosen ones
//   fail: the throwing forms throw std::bad_alloc, the non-throwing forms return null;
// - a counting scope counts the allocations of every thread, and the bytes and blocks that are
//   still held. Each block keeps its requested size in a header in front of it, so that every
//   form of operator delete can take its bytes off the count.
#ifndef VOPXILUR_TOOLKIT_ALLOCATIONHOOK_ALLOCATIONHOOK_H
#define VOPXILUR_TOOLKIT_ALLOCATIONHOOK_ALLOCATIONHOOK_H

#include <cstddef>
#include <cstdint>

namespace nAllocationHook {

enum class tFailMode {
    onlyThatOne,  // the chosen allocation fails, the ones after it succeed
    fromThatOn,   // the chosen allocation and every later one in the window fail
};

class tAllocationWindow {
public:
    // Counts this thread's allocations from now on and fails the `failAt`-th (1-based; 0: none).
    explicit tAllocationWindow(std::size_t failAt = 0, tFailMode mode = tFailMode::onlyThatOne);
    ~tAllocationWindow();
    tAllocationWindow(const tAllocationWindow&) = delete;
    tAllocationWindow& operator=(const tAllocationWindow&) = delete;

    // Allocations requested inside the window so far, the failed ones included.
    std::size_t allocations() const;
    bool failed() const;
};

struct sAllocationCounts {
    std::uint64_t allocations;  // operator new calls counted so far
    std::int64_t liveBytes;     // bytes requested and not yet released
    std::int64_t liveBlocks;    // blocks not yet released
};

sAllocationCounts allocationCounts();

// Counts allocations of every thread for as long as it lives, so that timed runs outside it pay
// nothing for the count. A block is taken off the count when it is released only if it was
// counted when it was made. Scopes do not nest.
class tCountingScope {
public:
    tCountingScope();
    ~tCountingScope();
    tCountingScope(const tCountingScope&) = delete;
    tCountingScope& operator=(const tCountingScope&) = delete;
};

}  // namespace nAllocationHook

#endif
