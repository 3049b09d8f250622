#include "moduleAllocator.h"

#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <unordered_set>

#include "importHook.h"

namespace nSupport {

namespace {

using tMalloc = decltype(&std::malloc);
using tCalloc = decltype(&std::calloc);
using tRealloc = decltype(&std::realloc);
using tFree = decltype(&std::free);

// What the replacements share: the real functions, the blocks held and the open window. The
// replacements run in the module's threads, so everything is under the one mutex.
struct sState {
    std::mutex mutex;
    tMalloc malloc = nullptr;
    tCalloc calloc = nullptr;
    tRealloc realloc = nullptr;
    tFree free = nullptr;
    std::unordered_set<void*> held;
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
    const std::lock_guard<std::mutex> hold(gState.mutex);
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
    const std::lock_guard<std::mutex> hold(gState.mutex);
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
    const std::lock_guard<std::mutex> hold(gState.mutex);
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
    const std::lock_guard<std::mutex> hold(gState.mutex);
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
        const std::lock_guard<std::mutex> hold(gState.mutex);
        if (gState.malloc != nullptr) {
            throw std::logic_error("a tModuleAllocator already exists");
        }
        // The real functions are in place before any entry points at a replacement.
        gState.malloc = &std::malloc;
        gState.calloc = &std::calloc;
        gState.realloc = &std::realloc;
        gState.free = &std::free;
        gState.held.clear();
    }
    hooks_ = std::make_unique<sHooks>(module);
    const std::lock_guard<std::mutex> hold(gState.mutex);
    gState.malloc = hooks_->malloc.original();
    gState.calloc = hooks_->calloc.original();
    gState.realloc = hooks_->realloc.original();
    gState.free = hooks_->free.original();
}

tModuleAllocator::~tModuleAllocator()
{
    hooks_.reset();
    const std::lock_guard<std::mutex> hold(gState.mutex);
    gState.malloc = nullptr;
    gState.held.clear();
}

std::size_t tModuleAllocator::heldBlocks() const
{
    const std::lock_guard<std::mutex> hold(gState.mutex);
    return gState.held.size();
}

tModuleAllocationWindow::tModuleAllocationWindow(std::size_t failAt, tFailMode mode)
{
    const std::lock_guard<std::mutex> hold(gState.mutex);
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
    const std::lock_guard<std::mutex> hold(gState.mutex);
    gState.windowOpen = false;
}

std::size_t tModuleAllocationWindow::allocations() const
{
    const std::lock_guard<std::mutex> hold(gState.mutex);
    return gState.allocations;
}

bool tModuleAllocationWindow::failed() const
{
    const std::lock_guard<std::mutex> hold(gState.mutex);
    return gState.failed;
}

}  // namespace nSupport
