// The C runtime allocator of a loaded DLL, counted and made to fail on request: its imports of
// msvcrt's malloc, calloc, realloc and free pointed at functions of the test (importHook.h), so
// that only that DLL's allocations are seen, the C and C++ runtimes linked into it included.
// What the native tests do with the one replaced operator new (allocationHook.h), for the
// shipped bytes under Wine. Windows only.
#ifndef VOPXILUR_TESTS_SUPPORT_MODULEALLOCATOR_H
#define VOPXILUR_TESTS_SUPPORT_MODULEALLOCATOR_H

#include <windows.h>

#include <cstddef>
#include <memory>

#include "toolkit/allocationHook/allocationHook.h"

namespace nSupport {

using nAllocationHook::tFailMode;

// While it lives, the allocations of `module` go through it: every block the module takes is
// known until the module frees it. One at a time per process; it must end before the module
// is unloaded.
class tModuleAllocator {
public:
    explicit tModuleAllocator(HMODULE module);
    ~tModuleAllocator();
    tModuleAllocator(const tModuleAllocator&) = delete;
    tModuleAllocator& operator=(const tModuleAllocator&) = delete;

    // The blocks the module took since this allocator was made and has not freed.
    std::size_t heldBlocks() const;

private:
    struct sHooks;
    std::unique_ptr<sHooks> hooks_;
};

// A window counts the module's allocations made by the thread that opens it and fails the
// `failAt`-th (1-based; 0: none), alone or with every later one in the window; a failed
// allocation returns null. Windows do not nest, and need a tModuleAllocator.
class tModuleAllocationWindow {
public:
    explicit tModuleAllocationWindow(std::size_t failAt = 0, tFailMode mode = tFailMode::onlyThatOne);
    ~tModuleAllocationWindow();
    tModuleAllocationWindow(const tModuleAllocationWindow&) = delete;
    tModuleAllocationWindow& operator=(const tModuleAllocationWindow&) = delete;

    // Allocations asked for in the window so far, the failed ones included.
    std::size_t allocations() const;
    bool failed() const;
};

}  // namespace nSupport

#endif
