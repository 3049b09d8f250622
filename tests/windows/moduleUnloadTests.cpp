// A host that loads the module, lists the devices and unloads it again for every scan, cycle
// after cycle: each unload leaves nothing of the module behind but the lists the host left open.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "deviceTree/deviceTree.h"
#include "loadedModule.h"
#include "user/cLurDevice.h"
#include "user/cLurSessionManager.h"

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
        EXPECT_EQ(GetModuleHandleA(nHost::builtModulePath().c_str()), nullptr) << "the module did not unload";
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

}  // namespace
