// A host that loads the module, lists the devices and unloads it again for every scan, cycle
// after cycle: each unload leaves nothing of the module behind but the lists the host left open.
#include <gtest/gtest.h>

#include <windows.h>

#include <winternl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "source/user/cLurDevice.h"
#include "source/user/cLurSessionManager.h"
#include "tests/support/loadedModule.h"
#include "tests/support/moduleAllocator.h"
#include "toolkit/deviceTree/deviceTree.h"

namespace {

// Bytes the process holds in all its heaps: the sum of the busy blocks that HeapWalk reports
// over every heap (msvcrt's malloc heap among them). Wine reports no private bytes of a process,
// but its heaps can be walked.
std::int64_t heapBytesInUse()
{
    HANDLE heaps[256];
    const DWORD count = GetProcessHeaps(256, heaps);
    EXPECT_GT(count, 0u);
    EXPECT_LE(count, 256u) << "more heaps than the walk can hold";
    std::int64_t total = 0;
    for (DWORD i = 0; i < count && i < 256; ++i) {
        if (HeapLock(heaps[i]) == FALSE) {
            continue;
        }
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[i], &entry) != FALSE) {
            if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) {
                total += entry.cbData;
            }
        }
        HeapUnlock(heaps[i]);
    }
    return total;
}

// What one block of `bytes` from malloc, the allocator behind the module's operator new, adds to
// heapBytesInUse: the request rounded up to the heap's granularity.
std::int64_t heapCostOfBlock(std::size_t bytes)
{
    const std::int64_t before = heapBytesInUse();
    void* block = std::malloc(bytes);
    const std::int64_t after = heapBytesInUse();
    std::free(block);
    EXPECT_NE(block, nullptr);
    return after - before;
}

// What one boost::make_shared<tRecord>() adds to heapBytesInUse, as the module makes its records:
// one block with the counts and the object. The block depends on the object's size and
// alignment alone, so an object of tRecord's size and alignment is measured (this program does not
// hold the module's code to make a tRecord).
template <typename tRecord>
std::int64_t heapCostOfShared()
{
    struct alignas(tRecord) sSameSize {
        unsigned char bytes[sizeof(tRecord)];
    };
    const std::int64_t before = heapBytesInUse();
    const boost::shared_ptr<sSameSize> made = boost::make_shared<sSameSize>();
    const std::int64_t after = heapBytesInUse();
    EXPECT_NE(made, nullptr);
    return after - before;
}

// What a list of three devices holds while it is open, block by block: the session manager that
// exists while any list is open, the manager's registry of lists (one entry), the list's block
// with its vector, the vector's storage (capacity 1, 2, then 4 as three devices are appended),
// and for each device its shared information and its item record. The device strings fit the
// string's own buffer (at most 15 characters), so they take no block of their own.
std::int64_t heapCostOfOpenListOfThree()
{
    using nVOPXILUR_16_0::cLurDevice;
    using nVOPXILUR_16_0::cLurSessionManager;
    using nVOPXILUR_16_0::sCommonDeviceInfo;
    using nVOPXILUR_16_0::tDeviceList;
    const std::int64_t perDevice = heapCostOfShared<sCommonDeviceInfo>() + heapCostOfShared<cLurDevice>();
    return heapCostOfBlock(sizeof(cLurSessionManager)) + heapCostOfBlock(sizeof(boost::shared_ptr<tDeviceList>)) +
           heapCostOfShared<tDeviceList>() + heapCostOfBlock(4 * sizeof(boost::shared_ptr<cLurDevice>)) + 3 * perDevice;
}

// Wine hands a new handle the lowest free slot, so a handle made later lands above one made
// earlier only if handles were left open in between. (Wine reports no process handle count.)
std::uintptr_t freeHandleSlot()
{
    const HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_NE(event, nullptr);
    CloseHandle(event);
    return reinterpret_cast<std::uintptr_t>(event);
}

// The handles this process holds, as the system's handle table lists them (Wine's
// GetProcessHandleCount answers 0; it keeps the table).
std::size_t processHandleCount()
{
    using tQuery = NTSTATUS(NTAPI*)(SYSTEM_INFORMATION_CLASS, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<tQuery>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    EXPECT_NE(query, nullptr);
    if (query == nullptr) {
        return 0;
    }
    constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);
    std::vector<unsigned char> buffer(1 << 16);
    NTSTATUS result = kInfoLengthMismatch;
    while (result == kInfoLengthMismatch && buffer.size() <= (1u << 26)) {
        ULONG needed = 0;
        result = query(SystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (result == kInfoLengthMismatch) {
            buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed));
        }
    }
    EXPECT_EQ(result, 0) << "NtQuerySystemInformation(SystemHandleInformation)";
    const auto* table = reinterpret_cast<const SYSTEM_HANDLE_INFORMATION*>(buffer.data());
    std::size_t count = 0;
    for (ULONG i = 0; result == 0 && i < table->Count; ++i) {
        count += table->Handle[i].OwnerPid == GetCurrentProcessId() ? 1 : 0;
    }
    return count;
}

// The lowest TLS index free in this process: Wine hands out the lowest, so an index that a
// cycle took and kept moves it.
DWORD lowestFreeTlsIndex()
{
    const DWORD index = TlsAlloc();
    EXPECT_NE(index, TLS_OUT_OF_INDEXES);
    TlsFree(index);
    return index;
}

class ModuleUnload : public ::testing::Test {
protected:
    static constexpr int kWarmUpCycles = 3;
    static constexpr int kCycles = 20;
    // Room for what the process itself may settle between measurements.
    static constexpr std::int64_t kSlackPerCycle = 1024;

    void SetUp() override
    {
        tree_ = nDeviceTree::makeDeviceTree();
        nDeviceTree::addSupportedDevice(*tree_, "VO PXIe-9731", "Vendor", "S0");
        nDeviceTree::addSupportedDevice(*tree_, "VO PXIe-9742", "Vendor", "S1");
        nDeviceTree::addSupportedDevice(*tree_, "VO PXIe-9731", "Vendor", "S2");
    }
    void TearDown() override { tree_->clear(); }

    // Loads the module, reads every attribute of every item, and unloads it; with
    // `leaveListOpen`, one list of the three devices is still open at the unload.
    static void loadUseUnload(bool leaveListOpen)
    {
        nSupport::tLoadedModule module;
        const nHost::sEntryPoints& entry = module.entry();
        std::int32_t status = -1;
        EXPECT_EQ(nSupport::readAllItems(entry, status).size(), 3u);
        EXPECT_EQ(status, 0);

        std::uint32_t count = 0;
        nVOPXIFINDER100_tListHandle list = nullptr;
        ASSERT_EQ(entry.openList(&count, &list), 0);
        ASSERT_EQ(count, 3u);
        for (std::uint32_t index = 0; index < count; ++index) {
            nVOPXIFINDER100_tItemHandle item = nullptr;
            std::uint32_t value = 0;
            EXPECT_EQ(entry.getNthItem(list, index, &item), 0);
            EXPECT_EQ(entry.getU32Attribute(item, kAttrFixedValue, &value), 0);
            EXPECT_EQ(value, 0xF000u);
        }
        EXPECT_EQ(entry.getControllerIDSELMap(), kStatusFeatureNotSupported);
        if (!leaveListOpen) {
            entry.closeList(list);
        }
        module.unload();
        EXPECT_EQ(GetModuleHandleA(nHost::moduleUnderTest().c_str()), nullptr) << "the module did not unload";
    }

    // Runs the warm-up cycles, then kCycles measured ones; returns the heap growth per cycle.
    static std::int64_t growthPerCycle(bool leaveListOpen)
    {
        for (int cycle = 0; cycle < kWarmUpCycles; ++cycle) {
            loadUseUnload(leaveListOpen);
        }
        const std::uintptr_t slotBefore = freeHandleSlot();
        const std::int64_t before = heapBytesInUse();
        for (int cycle = 0; cycle < kCycles && !::testing::Test::HasFailure(); ++cycle) {
            loadUseUnload(leaveListOpen);
        }
        const std::int64_t after = heapBytesInUse();
        EXPECT_EQ(freeHandleSlot(), slotBefore) << "handles were left open";
        return (after - before) / kCycles;
    }

    std::unique_ptr<nDeviceTree::tDeviceTree> tree_;
};

TEST_F(ModuleUnload, ACycleOfLoadUseAndUnloadLeavesNothingBehind)
{
    const std::int64_t growth = growthPerCycle(false);
    std::printf("heap growth per load-use-unload cycle: %lld bytes\n", static_cast<long long>(growth));
    EXPECT_LE(growth, kSlackPerCycle);
}

TEST_F(ModuleUnload, UnloadingWithAListOpenLeavesOnlyThatList)
{
    const std::int64_t listCost = heapCostOfOpenListOfThree();
    const std::int64_t growth = growthPerCycle(true);
    std::printf("heap growth per cycle with a list of three open at unload: %lld bytes (the list: %lld)\n",
                static_cast<long long>(growth), static_cast<long long>(listCost));
    EXPECT_LE(growth, listCost);
}

// A host that loads the module, meets a memory shortage in one open and unloads it, again and
// again: nothing the runtime inside the module made for that shortage (a throw's per-thread
// state, its lock and TLS index) outlives the unload.
TEST_F(ModuleUnload, ACycleWithAFailedAllocationKeepsNoHandleAndNoTlsIndex)
{
    constexpr int kShortageCycles = 30;
    auto cycle = [] {
        nSupport::tLoadedModule module;
        {
            const nSupport::tModuleAllocator allocator(GetModuleHandleA(nHost::moduleUnderTest().c_str()));
            const nSupport::tModuleAllocationWindow window(1);
            std::uint32_t count = 0;
            nVOPXIFINDER100_tListHandle list = nullptr;
            EXPECT_EQ(module.entry().openList(&count, &list), kStatusMemoryFull);
            EXPECT_TRUE(window.failed());
        }
        module.unload();
        EXPECT_EQ(GetModuleHandleA(nHost::moduleUnderTest().c_str()), nullptr) << "the module did not unload";
    };
    cycle();
    const std::size_t handlesBefore = processHandleCount();
    const DWORD tlsBefore = lowestFreeTlsIndex();
    // The counts see one handle and one index more.
    const HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const DWORD index = TlsAlloc();
    EXPECT_EQ(processHandleCount(), handlesBefore + 1);
    EXPECT_EQ(lowestFreeTlsIndex(), tlsBefore + 1);
    CloseHandle(event);
    TlsFree(index);
    for (int i = 0; i < kShortageCycles && !HasFailure(); ++i) {
        cycle();
    }
    const std::size_t handlesAfter = processHandleCount();
    const DWORD tlsAfter = lowestFreeTlsIndex();
    std::printf(
        "%d cycles of load, an open that runs out of memory, unload: %zu handles before, %zu after; "
        "lowest free TLS index %lu before, %lu after\n",
        kShortageCycles, handlesBefore, handlesAfter, static_cast<unsigned long>(tlsBefore),
        static_cast<unsigned long>(tlsAfter));
    EXPECT_EQ(handlesAfter, handlesBefore) << "handles kept by the cycles";
    EXPECT_EQ(tlsAfter, tlsBefore) << "TLS indexes kept by the cycles";
}

}  // namespace
