#include "toolkit/allocationHook/allocationHook.h"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

// The window of this thread. Constant-initialised, so that allocations before main find it.
struct sWindowState {
    bool open = false;
    std::size_t failAt = 0;
    bool failLaterOnes = false;
    std::size_t count = 0;
    bool failed = false;
};

thread_local sWindowState gWindow;

std::atomic<bool> gCounting{false};
std::atomic<std::uint64_t> gAllocations{0};
std::atomic<std::int64_t> gLiveBytes{0};
std::atomic<std::int64_t> gLiveBlocks{0};

struct sHeader {
    std::size_t size;
    bool counted;
};
constexpr std::size_t kHeaderSize = alignof(std::max_align_t);
static_assert(kHeaderSize >= sizeof(sHeader), "the header fits in front of the block");

// True when the window makes this allocation fail.
bool windowFails()
{
    sWindowState& window = gWindow;
    if (!window.open) {
        return false;
    }
    ++window.count;
    const bool fails =
        window.failAt != 0 && (window.count == window.failAt || (window.failLaterOnes && window.count > window.failAt));
    window.failed = window.failed || fails;
    return fails;
}

// Null when the window fails the allocation or there is no memory.
void* allocate(std::size_t size) noexcept
{
    if (windowFails() || size > std::numeric_limits<std::size_t>::max() - kHeaderSize) {
        return nullptr;
    }
    void* block = std::malloc(kHeaderSize + size);
    if (block == nullptr) {
        return nullptr;
    }
    const bool counted = gCounting.load(std::memory_order_relaxed);
    ::new (block) sHeader{size, counted};
    if (counted) {
        gAllocations.fetch_add(1, std::memory_order_relaxed);
        gLiveBytes.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed);
        gLiveBlocks.fetch_add(1, std::memory_order_relaxed);
    }
    return static_cast<unsigned char*>(block) + kHeaderSize;
}

void* allocateOrThrow(std::size_t size)
{
    void* memory = allocate(size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

void release(void* memory) noexcept
{
    if (memory == nullptr) {
        return;
    }
    void* block = static_cast<unsigned char*>(memory) - kHeaderSize;
    const sHeader header = *static_cast<const sHeader*>(block);
    if (header.counted) {
        gLiveBytes.fetch_sub(static_cast<std::int64_t>(header.size), std::memory_order_relaxed);
        gLiveBlocks.fetch_sub(1, std::memory_order_relaxed);
    }
    std::free(block);
}

}  // namespace

namespace nAllocationHook {

tAllocationWindow::tAllocationWindow(std::size_t failAt, tFailMode mode)
{
    gWindow = sWindowState{true, failAt, mode == tFailMode::fromThatOn, 0, false};
}

tAllocationWindow::~tAllocationWindow()
{
    gWindow.open = false;
}

std::size_t tAllocationWindow::allocations() const
{
    return gWindow.count;
}

bool tAllocationWindow::failed() const
{
    return gWindow.failed;
}

sAllocationCounts allocationCounts()
{
    return {gAllocations.load(std::memory_order_relaxed), gLiveBytes.load(std::memory_order_relaxed),
            gLiveBlocks.load(std::memory_order_relaxed)};
}

tCountingScope::tCountingScope()
{
    gCounting.store(true, std::memory_order_relaxed);
}

tCountingScope::~tCountingScope()
{
    gCounting.store(false, std::memory_order_relaxed);
}

}  // namespace nAllocationHook

void* operator new(std::size_t size)
{
    return allocateOrThrow(size);
}

void* operator new[](std::size_t size)
{
    return allocateOrThrow(size);
}

void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept
{
    return allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept
{
    return allocate(size);
}

void operator delete(void* memory) noexcept
{
    release(memory);
}

void operator delete[](void* memory) noexcept
{
    release(memory);
}

void operator delete(void* memory, std::size_t /*size*/) noexcept
{
    release(memory);
}

void operator delete[](void* memory, std::size_t /*size*/) noexcept
{
    release(memory);
}

void operator delete(void* memory, const std::nothrow_t& /*tag*/) noexcept
{
    release(memory);
}

void operator delete[](void* memory, const std::nothrow_t& /*tag*/) noexcept
{
    release(memory);
}
