// What a host thread keeps when it calls the DLL under Wine: a thread whose stack reservation is
// 64 KB runs every entry point, a failed allocation's unwinding included, to the end, using at
// most half of it, and a failed open raises no more first-chance exceptions than README says;
// and the thread's last error is the host's own after every entry point, success and failure.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/loadedModule.h"
#include "tests/support/moduleAllocator.h"
#include "toolkit/deviceTree/deviceTree.h"

using nSupport::tModuleAllocationWindow;

namespace {

constexpr std::uint32_t kDevices = 3;
// What README promises a host's thread may reserve and no more.
constexpr SIZE_T kPromisedStackReservation = SIZE_T{64} * 1024;
// What README says a failed open raises at most, caught inside the module.
constexpr unsigned kPromisedMostExceptions = 5;
constexpr DWORD kHostsLastError = 0xC0FFEE;

HMODULE loadedImage()
{
    return GetModuleHandleA(nHost::moduleUnderTest().c_str());
}

// Three supported devices and an unrelated card.
class HostThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree_ = nDeviceTree::makeDeviceTree();
        for (std::uint32_t i = 0; i < kDevices; ++i) {
            nDeviceTree::addSupportedDevice(*tree_, i % 2 == 0 ? "VO PXIe-9731" : "VO PXIe-9742", "Vendor",
                                            "S" + std::to_string(i));
        }
        const int other = tree_->addDevice();
        tree_->addInterface(other, nDeviceTree::kUnrelatedInterfaceClass, true, "");
    }
    void TearDown() override { tree_->clear(); }

    std::unique_ptr<nDeviceTree::tDeviceTree> tree_;
    nSupport::tLoadedModule module_;
    nSupport::tModuleAllocator allocator_{loadedImage()};
};

// What the small thread saw; checked by the test's own thread, so that no check of gtest's runs
// on the small stack.
struct sSmallThreadRun {
    const nHost::sEntryPoints* entry = nullptr;
    bool finished = false;
    std::int32_t openStatus = 1;
    std::uint32_t count = 0;
    std::vector<std::int32_t> readStatuses;
    std::vector<std::string> strings;
    std::size_t allocations = 0;
    std::vector<std::int32_t> failedOpenStatuses;
    // The most exceptions the system saw raised (first chance) in one failed open, and in the
    // clean cycle.
    unsigned mostExceptionsInAFailedOpen = 0;
    unsigned exceptionsInTheCleanCycle = 0;
    // How deep below the thread's own frame the calls wrote into the stack: after the clean
    // cycle, and after the failed opens too.
    std::size_t cleanCycleStackUse = 0;
    std::size_t deepestStackUse = 0;
};

// The exceptions raised on the small thread, as a debugger sees them first.
std::atomic<DWORD> gCountedThread{0};
std::atomic<unsigned> gRaised{0};
LONG CALLBACK countRaised(EXCEPTION_POINTERS* /*exception*/)
{
    if (GetCurrentThreadId() == gCountedThread.load()) {
        ++gRaised;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

// The stack below the small thread's frame is painted before the calls and read after: the
// lowest byte they changed is how deep they went. Well below the promised reservation, so that
// the painting itself fits in it on any Windows.
constexpr std::size_t kPaintedStack = std::size_t{40} * 1024;
constexpr unsigned char kPaint = 0xA5;

__attribute__((noinline)) void paintStackBelow(std::uintptr_t& painted)
{
    volatile unsigned char area[kPaintedStack];
    for (volatile unsigned char& byte : area) {
        byte = kPaint;
    }
    painted = reinterpret_cast<std::uintptr_t>(&area[0]);
}

__attribute__((noinline)) std::size_t changedAbove(std::uintptr_t painted, const char* top)
{
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    const auto* low = reinterpret_cast<const volatile unsigned char*>(painted);
    const volatile unsigned char* at = low;
    while (at < low + kPaintedStack && *at == kPaint) {
        ++at;
    }
    return static_cast<std::size_t>(top - reinterpret_cast<const volatile char*>(at));
}

// A whole cycle with every read.
__attribute__((noinline)) void cleanCycle(sSmallThreadRun& run)
{
    const nHost::sEntryPoints& entry = *run.entry;
    nVOPXIFINDER100_tListHandle list = nullptr;
    {
        const tModuleAllocationWindow counted;
        run.openStatus = entry.openList(&run.count, &list);
        run.allocations = counted.allocations();
    }
    for (std::uint32_t index = 0; run.openStatus == 0 && index < run.count; ++index) {
        nVOPXIFINDER100_tItemHandle item = nullptr;
        run.readStatuses.push_back(entry.getNthItem(list, index, &item));
        for (const std::uint32_t attribute :
             {kAttrModelName, kAttrManufacturerName, kAttrSerialNumber, kAttrPartNumber}) {
            const char* text = nullptr;
            run.readStatuses.push_back(entry.getStringAttribute(item, attribute, &text));
            run.strings.emplace_back(text == nullptr ? "<null>" : text);
        }
        std::uint32_t fixed = 0;
        run.readStatuses.push_back(entry.getU32Attribute(item, kAttrFixedValue, &fixed));
    }
    entry.closeList(list);
    run.exceptionsInTheCleanCycle = gRaised.load();
}

// One open for each allocation of an open, that allocation failing.
__attribute__((noinline)) void failedOpens(sSmallThreadRun& run)
{
    const nHost::sEntryPoints& entry = *run.entry;
    for (std::size_t failAt = 1; failAt <= run.allocations; ++failAt) {
        std::uint32_t count = 0;
        nVOPXIFINDER100_tListHandle failed = nullptr;
        const unsigned before = gRaised.load();
        {
            const tModuleAllocationWindow window(failAt);
            run.failedOpenStatuses.push_back(entry.openList(&count, &failed));
        }
        run.mostExceptionsInAFailedOpen = std::max(run.mostExceptionsInAFailedOpen, gRaised.load() - before);
        entry.closeList(failed);
    }
}

DWORD WINAPI onASmallStack(void* parameter)
{
    sSmallThreadRun& run = *static_cast<sSmallThreadRun*>(parameter);
    const char top = 0;
    std::uintptr_t painted = 0;
    paintStackBelow(painted);
    gCountedThread = GetCurrentThreadId();
    cleanCycle(run);
    run.cleanCycleStackUse = changedAbove(painted, &top);
    failedOpens(run);
    gCountedThread = 0;
    run.deepestStackUse = changedAbove(painted, &top);
    run.finished = true;
    return 0;
}

TEST_F(HostThread, EveryEntryPointAndEveryFailedAllocationFitInTheStackHostsArePromised)
{
    sSmallThreadRun run;
    run.entry = &module_.entry();
    void* const handler = AddVectoredExceptionHandler(1, countRaised);
    ASSERT_NE(handler, nullptr);
    HANDLE thread = CreateThread(nullptr, kPromisedStackReservation, onASmallStack, &run,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    ASSERT_NE(thread, nullptr) << "CreateThread: error " << GetLastError();
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &exitCode));
    CloseHandle(thread);
    RemoveVectoredExceptionHandler(handler);

    std::printf(
        "%zu allocations in an open; stack used: %zu bytes by a clean cycle, %zu with the failed opens; first-chance "
        "exceptions: %u in a "
        "clean cycle, at most %u in a failed open\n",
        run.allocations, run.cleanCycleStackUse, run.deepestStackUse, run.exceptionsInTheCleanCycle,
        run.mostExceptionsInAFailedOpen);
    EXPECT_TRUE(run.finished) << "the thread ended early, exit code 0x" << std::hex << exitCode;
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(run.openStatus, 0);
    ASSERT_EQ(run.count, kDevices);
    EXPECT_EQ(run.readStatuses, std::vector<std::int32_t>(std::size_t{kDevices} * 6, 0));
    ASSERT_EQ(run.strings.size(), kDevices * 4);
    EXPECT_EQ(run.strings[2], "S0");
    EXPECT_GT(run.allocations, kDevices);
    EXPECT_EQ(run.failedOpenStatuses, std::vector<std::int32_t>(run.allocations, kStatusMemoryFull));
    EXPECT_EQ(allocator_.heldBlocks(), 0u);
    // The margin README gives: the deepest use at most half the promised reservation.
    EXPECT_LE(run.deepestStackUse, kPromisedStackReservation / 2);
    EXPECT_EQ(run.exceptionsInTheCleanCycle, 0u);
    EXPECT_LE(run.mostExceptionsInAFailedOpen, kPromisedMostExceptions);
}

// One call into the module, with what it must return.
struct sCall {
    const char* what;
    std::int32_t expected;
    std::function<std::int32_t()> call;
};

TEST_F(HostThread, TheHostsLastErrorIsLeftAsItWasByEveryEntryPoint)
{
    const nHost::sEntryPoints& entry = module_.entry();
    std::uint32_t count = 0;
    nVOPXIFINDER100_tListHandle list = nullptr;
    ASSERT_EQ(entry.openList(&count, &list), 0);
    ASSERT_EQ(count, kDevices);
    nVOPXIFINDER100_tItemHandle item = nullptr;
    ASSERT_EQ(entry.getNthItem(list, 0, &item), 0);
    const char* text = nullptr;
    std::uint32_t value = 0;
    nVOPXIFINDER100_tListHandle opened = nullptr;
    nVOPXIFINDER100_tItemHandle fetched = nullptr;

    const sCall calls[] = {
        {"openList", 0, [&] { return entry.openList(&count, &opened); }},
        {"closeList", 0, [&] { return entry.closeList(opened), 0; }},
        {"openList, an allocation failing", kStatusMemoryFull,
         [&] {
             const tModuleAllocationWindow window(2);
             return entry.openList(&count, &opened);
         }},
        {"openList, a null count", kStatusInvalidParameter, [&] { return entry.openList(nullptr, &opened); }},
        {"closeList of a null handle", 0, [&] { return entry.closeList(nullptr), 0; }},
        {"getNthItem", 0, [&] { return entry.getNthItem(list, kDevices - 1, &fetched); }},
        {"getNthItem, an index past the end", kStatusInvalidParameter,
         [&] { return entry.getNthItem(list, kDevices, &fetched); }},
        {"getNthItem, a null item", kStatusInvalidParameter, [&] { return entry.getNthItem(list, 0, nullptr); }},
        {"getStringAttribute", 0, [&] { return entry.getStringAttribute(item, kAttrSerialNumber, &text); }},
        {"getStringAttribute, a null value", kStatusInvalidParameter,
         [&] { return entry.getStringAttribute(item, kAttrSerialNumber, nullptr); }},
        {"getU32Attribute", 0, [&] { return entry.getU32Attribute(item, kAttrFixedValue, &value); }},
        {"getU32Attribute, a null item", kStatusInvalidParameter,
         [&] { return entry.getU32Attribute(nullptr, kAttrFixedValue, &value); }},
        {"getControllerIDSELMap", kStatusFeatureNotSupported, [&] { return entry.getControllerIDSELMap(); }},
    };
    for (const sCall& c : calls) {
        SetLastError(kHostsLastError);
        const std::int32_t status = c.call();
        const DWORD lastError = GetLastError();
        EXPECT_EQ(status, c.expected) << c.what;
        EXPECT_EQ(lastError, kHostsLastError) << c.what << ": the host's last error was replaced";
    }
    entry.closeList(list);
    EXPECT_EQ(allocator_.heldBlocks(), 0u);
}

}  // namespace
