// The replaced operator new keeps each block's requested size, and whether it was counted, in
// a header in front of it, so that every form of operator delete can take the block's bytes
// off the count. The aligned
// forms are left to the library; nothing measured here uses them.
#include "allocationCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Total of counted allocations; releases never lower it, unlike the two live counters below.
std::atomic<std::uint64_t> gAllocations{0};
std::atomic<std::int64_t> gLiveBytes{0};
std::atomic<std::int64_t> gLiveBlocks{0};
std::atomic<bool> gCounting{false};

struct sHeader {
    std::size_t size;
    bool counted;
};
// malloc returns memory aligned for max_align_t, so stepping forward by exactly that alignment
// keeps the caller's pointer aligned too. Where it is 16, a block at 0x1000 is handed out as
// 0x1010.
constexpr std::size_t kHeaderSize = alignof(std::max_align_t);
static_assert(kHeaderSize >= sizeof(sHeader), "the header fits in front of the block");

void* countedAllocate(std::size_t size) noexcept
{
    // Taken from malloc because a new expression here would call the replaced operator and
    // recurse.
    void* block = std::malloc(kHeaderSize + size);
    if (block == nullptr) {
        return nullptr;
    }
    // Read once, so that the header and the counters agree even if a scope starts or ends on
    // another thread meanwhile.
    const bool counted = gCounting.load(std::memory_order_relaxed);
    ::new (block) sHeader{size, counted};
    if (counted) {
        gAllocations.fetch_add(1, std::memory_order_relaxed);
        gLiveBytes.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed);
        gLiveBlocks.fetch_add(1, std::memory_order_relaxed);
    }
    return static_cast<unsigned char*>(block) + kHeaderSize;
}

void countedRelease(void* memory) noexcept
{
    if (memory == nullptr) {
        return;
    }
    void* block = static_cast<unsigned char*>(memory) - kHeaderSize;
    // Copied out before the block is freed, as the header lies inside it.
    const sHeader header = *static_cast<const sHeader*>(block);
    // The recorded flag decides, not gCounting: a counted block released after its scope still
    // comes off, and one made before the scope and released inside it does not push the live
    // counts below zero.
    if (header.counted) {
        gLiveBytes.fetch_sub(static_cast<std::int64_t>(header.size), std::memory_order_relaxed);
        gLiveBlocks.fetch_sub(1, std::memory_order_relaxed);
    }
    std::free(block);
}

// Turns the null of countedAllocate into the exception that the plain forms of new must throw; the
// nothrow forms return the null as it is.
void* countedAllocateOrThrow(std::size_t size)
{
    void* memory = countedAllocate(size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

}  // namespace

namespace nBench {

sAllocationCounts allocationCounts()
{
    // Three separate loads: while other threads allocate, the values may belong to slightly
    // different moments.
    return {gAllocations.load(std::memory_order_relaxed), gLiveBytes.load(std::memory_order_relaxed),
            gLiveBlocks.load(std::memory_order_relaxed)};
}

tCountingScope::tCountingScope()
{
    gCounting.store(true, std::memory_order_relaxed);
}

tCountingScope::~tCountingScope()
{
    // Stops the counting of new blocks but resets nothing, so a measurement is the difference
    // between two readings.
    gCounting.store(false, std::memory_order_relaxed);
}

}  // namespace nBench

void* operator new(std::size_t size)
{
    return countedAllocateOrThrow(size);
}

void* operator new[](std::size_t size)
{
    return countedAllocateOrThrow(size);
}

void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept
{
    return countedAllocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept
{
    return countedAllocate(size);
}

void operator delete(void* memory) noexcept
{
    countedRelease(memory);
}

void operator delete[](void* memory) noexcept
{
    countedRelease(memory);
}

// The size passed in is ignored, since the header already holds the requested one.
void operator delete(void* memory, std::size_t /*size*/) noexcept
{
    countedRelease(memory);
}

void operator delete[](void* memory, std::size_t /*size*/) noexcept
{
    countedRelease(memory);
}

void operator delete(void* memory, const std::nothrow_t& /*tag*/) noexcept
{
    countedRelease(memory);
}

void operator delete[](void* memory, const std::nothrow_t& /*tag*/) noexcept
{
    countedRelease(memory);
}
