#include "tests/support/moduleAllocator.h"

#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>
#include <unordered_set>

#include "tests/support/importHook.h"

namespace nSupport {

namespace {

using tMalloc = decltype(&std::malloc);
using tCalloc = decltype(&std::calloc);
using tRealloc = decltype(&std::realloc);
using tFree = decltype(&std::free);

// The account of held blocks takes its memory from the process heap, and the lock is a slim
// reader/writer lock, which needs none: the image may be the test program itself, whose own
// allocations then come through the replacements.
template <typename tElement>
class tHeapAllocator {
public:
    using value_type = tElement;
    tHeapAllocator() = default;
    template <typename tOther>
    explicit tHeapAllocator(const tHeapAllocator<tOther>& /*other*/) noexcept
    {
    }
    tElement* allocate(std::size_t count)
    {
        // tElement is the container's node type or, for its buckets, a pointer: its size is what
        // an element takes. NOLINTNEXTLINE(bugprone-sizeof-expression)
        void* memory = HeapAlloc(GetProcessHeap(), 0, count * sizeof(tElement));
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<tElement*>(memory);
    }
    void deallocate(tElement* memory, std::size_t /*count*/) noexcept { HeapFree(GetProcessHeap(), 0, memory); }
    template <typename tOther>
    bool operator==(const tHeapAllocator<tOther>& /*other*/) const noexcept
    {
        return true;
    }
    template <typename tOther>
    bool operator!=(const tHeapAllocator<tOther>& /*other*/) const noexcept
    {
        return false;
    }
};

class tLock {
public:
    tLock() { AcquireSRWLockExclusive(&gLock); }
    ~tLock() { ReleaseSRWLockExclusive(&gLock); }
    tLock(const tLock&) = delete;
    tLock& operator=(const tLock&) = delete;

private:
    static SRWLOCK gLock;
};
SRWLOCK tLock::gLock = SRWLOCK_INIT;

// What the replacements share: the real functions, the blocks held and the open window. The
// replacements run in the module's threads, so everything is under the one lock.
struct sState {
    tMalloc malloc = nullptr;
    tCalloc calloc = nullptr;
    tRealloc realloc = nullptr;
    tFree free = nullptr;
    std::unordered_set<void*, std::hash<void*>, std::equal_to<void*>, tHeapAllocator<void*>> held;
    bool windowOpen = false;
    DWORD windowThread = 0;
    std::size_t failAt = 0;
    tFailMode mode = tFailMode::onlyThatOne;
    std::size_t allocations = 0;
    bool failed = false;
};

sState gState;

// Counts an allocation of the calling thread inside the window; true when it is to fail.
bool countAndDecide()
{
    if (!gState.windowOpen || GetCurrentThreadId() != gState.windowThread) {
        return false;
    }
    const std::size_t number = ++gState.allocations;
    const bool fail = gState.failAt != 0 &&
                      (number == gState.failAt || (gState.mode == tFailMode::fromThatOn && number > gState.failAt));
    gState.failed = gState.failed || fail;
    return fail;
}

void* hookedMalloc(std::size_t bytes)
{
    const tLock hold;
    if (countAndDecide()) {
        return nullptr;
    }
    void* block = gState.malloc(bytes);
    if (block != nullptr) {
        gState.held.insert(block);
    }
    return block;
}

void* hookedCalloc(std::size_t count, std::size_t size)
{
    const tLock hold;
    if (countAndDecide()) {
        return nullptr;
    }
    void* block = gState.calloc(count, size);
    if (block != nullptr) {
        gState.held.insert(block);
    }
    return block;
}

void* hookedRealloc(void* block, std::size_t bytes)
{
    const tLock hold;
    if (block != nullptr && bytes == 0) {
        // msvcrt frees the block and returns null: no allocation.
        gState.held.erase(block);
        return gState.realloc(block, bytes);
    }
    if (countAndDecide()) {
        return nullptr;  // the block stays as it was
    }
    void* moved = gState.realloc(block, bytes);
    if (moved != nullptr) {
        gState.held.erase(block);
        gState.held.insert(moved);
    }
    return moved;
}

void hookedFree(void* block)
{
    const tLock hold;
    gState.held.erase(block);
    gState.free(block);
}

}  // namespace

struct tModuleAllocator::sHooks {
    explicit sHooks(HMODULE module)
        : malloc(module, "msvcrt.dll", "malloc", hookedMalloc),
          calloc(module, "msvcrt.dll", "calloc", hookedCalloc),
          realloc(module, "msvcrt.dll", "realloc", hookedRealloc),
          free(module, "msvcrt.dll", "free", hookedFree)
    {
    }
    tImportHook<tMalloc> malloc;
    tImportHook<tCalloc> calloc;
    tImportHook<tRealloc> realloc;
    tImportHook<tFree> free;
};

tModuleAllocator::tModuleAllocator(HMODULE module)
{
    {
        const tLock hold;
        if (gState.malloc != nullptr) {
            throw std::logic_error("a tModuleAllocator already exists");
        }
        // The real functions are in place before any entry points at a replacement (taken from
        // msvcrt itself: this program's own entries may be the ones replaced).
        const HMODULE msvcrt = GetModuleHandleA("msvcrt.dll");
        gState.malloc = reinterpret_cast<tMalloc>(reinterpret_cast<void*>(GetProcAddress(msvcrt, "malloc")));
        gState.calloc = reinterpret_cast<tCalloc>(reinterpret_cast<void*>(GetProcAddress(msvcrt, "calloc")));
        gState.realloc = reinterpret_cast<tRealloc>(reinterpret_cast<void*>(GetProcAddress(msvcrt, "realloc")));
        gState.free = reinterpret_cast<tFree>(reinterpret_cast<void*>(GetProcAddress(msvcrt, "free")));
        if (gState.malloc == nullptr || gState.calloc == nullptr || gState.realloc == nullptr ||
            gState.free == nullptr) {
            gState.malloc = nullptr;
            throw std::runtime_error("msvcrt.dll's allocator not found");
        }
        gState.held.clear();
    }
    try {
        hooks_ = std::make_unique<sHooks>(module);
    } catch (...) {
        const tLock hold;
        gState.malloc = nullptr;
        throw;
    }
}

tModuleAllocator::~tModuleAllocator()
{
    hooks_.reset();
    const tLock hold;
    gState.malloc = nullptr;
    gState.held.clear();
    gState.held.rehash(0);
}

std::size_t tModuleAllocator::heldBlocks() const
{
    const tLock hold;
    return gState.held.size();
}

tModuleAllocationWindow::tModuleAllocationWindow(std::size_t failAt, tFailMode mode)
{
    const tLock hold;
    if (gState.malloc == nullptr || gState.windowOpen) {
        throw std::logic_error("an allocation window needs a tModuleAllocator and no other window");
    }
    gState.windowOpen = true;
    gState.windowThread = GetCurrentThreadId();
    gState.failAt = failAt;
    gState.mode = mode;
    gState.allocations = 0;
    gState.failed = false;
}

tModuleAllocationWindow::~tModuleAllocationWindow()
{
    const tLock hold;
    gState.windowOpen = false;
}

std::size_t tModuleAllocationWindow::allocations() const
{
    const tLock hold;
    return gState.allocations;
}

bool tModuleAllocationWindow::failed() const
{
    const tLock hold;
    return gState.failed;
}

}  // namespace nSupport
