// Allocation-failure injection: every form of the global operator new is replaced in the test
// executable (and so reaches the module loaded beside it). While a window is open on a
// thread, the allocations that thread makes are counted and the chosen one fails: the
// throwing forms throw std::bad_alloc, the non-throwing forms return null.
#ifndef VOPXILUR_TESTS_NATIVE_ALLOCATIONFAILURE_H
#define VOPXILUR_TESTS_NATIVE_ALLOCATIONFAILURE_H

#include <cstddef>

namespace nTestSupport {

class tAllocationWindow {
public:
    // Counts this thread's allocations from now on and fails the `failAt`-th (1-based; 0: none).
    explicit tAllocationWindow(std::size_t failAt = 0);
    ~tAllocationWindow();
    tAllocationWindow(const tAllocationWindow&) = delete;
    tAllocationWindow& operator=(const tAllocationWindow&) = delete;

    // Allocations requested inside the window so far, the failed one included.
    std::size_t allocations() const;
    bool failed() const;
};

}  // namespace nTestSupport

#endif
