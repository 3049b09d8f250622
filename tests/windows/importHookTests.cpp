// The test support that points a loaded image's imports at other functions (importHook.h): only
// that image's calls are redirected, and its table is as before once the hook is gone.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "tests/support/importHook.h"
#include "tests/support/loadedModule.h"

namespace {

std::atomic<int> gCounted{0};
decltype(&std::malloc) gMalloc = nullptr;

void* countingMalloc(std::size_t bytes)
{
    ++gCounted;
    return gMalloc(bytes);
}

// The module's entry of msvcrt's malloc.
void** mallocSlotOf(HMODULE image)
{
    for (const nSupport::sImportSlot& import : nSupport::importsOf(image)) {
        if (import.function != nullptr && std::string(import.function) == "malloc") {
            return import.slot;
        }
    }
    return nullptr;
}

TEST(ImportHook, RedirectsOnlyThatImagesCallsAndGivesTheEntryBack)
{
    const nSupport::tLoadedModule module;
    const HMODULE image = GetModuleHandleA(nHost::moduleUnderTest().c_str());
    ASSERT_NE(image, nullptr);
    void** const slot = mallocSlotOf(image);
    ASSERT_NE(slot, nullptr);
    void* const before = *slot;
    const nHost::sEntryPoints& entry = module.entry();
    {
        const nSupport::tImportHook<decltype(&std::malloc)> hook(image, "MSVCRT.dll", "malloc", countingMalloc);
        gMalloc = hook.original();
        EXPECT_EQ(reinterpret_cast<void*>(gMalloc), before);
        EXPECT_EQ(*slot, reinterpret_cast<void*>(&countingMalloc));

        void* own = std::malloc(16);
        EXPECT_EQ(gCounted.load(), 0) << "the test program's own malloc went through the hook";
        std::free(own);

        std::uint32_t count = 0;
        nVOPXIFINDER100_tListHandle list = nullptr;
        EXPECT_EQ(entry.openList(&count, &list), 0);
        entry.closeList(list);
        EXPECT_GT(gCounted.load(), 0) << "the module's allocations did not go through the hook";
    }
    EXPECT_EQ(*slot, before);
    const int counted = gCounted.load();
    std::uint32_t count = 0;
    nVOPXIFINDER100_tListHandle list = nullptr;
    EXPECT_EQ(entry.openList(&count, &list), 0);
    entry.closeList(list);
    EXPECT_EQ(gCounted.load(), counted) << "calls still reach the hook after it was removed";
}

TEST(ImportHook, RefusesAFunctionTheImageDoesNotImport)
{
    const nSupport::tLoadedModule module;
    const HMODULE image = GetModuleHandleA(nHost::moduleUnderTest().c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_THROW(nSupport::tImportHook<decltype(&std::malloc)>(image, "msvcrt.dll", "_aligned_malloc", countingMalloc),
                 std::runtime_error);
    EXPECT_THROW(nSupport::tImportHook<decltype(&std::malloc)>(image, "ucrtbase.dll", "malloc", countingMalloc),
                 std::runtime_error);
}

}  // namespace
