/*
 * Replaces the global new and delete operators with versions built on malloc and free, so that a
 * test can make a chosen allocation fail. Each operator new goes through countAndDecide, which
 * consults a per-thread record before memory is requested. The window class holds no data itself:
 * its constructor resets that record, its destructor closes it and its getters read it.
 */
#include "allocationFailure.h"

#include <cstdlib>
#include <new>

namespace {

struct sWindowState {
    bool open = false;
    std::size_t failAt = 0;
    std::size_t count = 0;
    bool failed = false;
};

thread_local sWindowState tWindow;

// True when this allocation is the one to fail.
bool countAndDecide()
{
    if (!tWindow.open) {
        return false;
    }
    ++tWindow.count;
    // Counting precedes the comparison, so failAt 0 never matches. With failAt 2 the first request
    // passes, the second fails and the third passes again.
    if (tWindow.count == tWindow.failAt) {
        tWindow.failed = true;
        return true;
    }
    return false;
}

void* allocate(std::size_t size)
{
    // malloc(0) may return null, which the throwing forms would take for exhausted memory, so a
    // zero size asks for one byte.
    void* memory = std::malloc(size == 0 ? 1 : size);
    return memory;
}

void* allocateOrThrow(std::size_t size)
{
    if (countAndDecide()) {
        throw std::bad_alloc();
    }
    void* memory = allocate(size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

void* allocateOrNull(std::size_t size) noexcept
{
    if (countAndDecide()) {
        return nullptr;
    }
    return allocate(size);
}

}  // namespace

namespace nTestSupport {

tAllocationWindow::tAllocationWindow(std::size_t failAt)
{
    tWindow = sWindowState{true, failAt, 0, false};
}
tAllocationWindow::~tAllocationWindow()
{
    tWindow.open = false;
}
std::size_t tAllocationWindow::allocations() const
{
    return tWindow.count;
}
bool tAllocationWindow::failed() const
{
    return tWindow.failed;
}

}  // namespace nTestSupport

// All four allocation forms and all six deallocation forms, so that every pair matches.
void* operator new(std::size_t size)
{
    return allocateOrThrow(size);
}
void* operator new[](std::size_t size)
{
    return allocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateOrNull(size);
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
