// Loading and unloading the module as a host does, with the lock's creation failing or not.
#include <gtest/gtest.h>

#include <cstdint>

#include "simulation/winstandin/control.h"
#include "tests/support/loadedModule.h"
#include "toolkit/allocationHook/allocationHook.h"
#include "toolkit/deviceTree/deviceTree.h"

using nWinstandin::callCount;
using nWinstandin::tCall;

namespace {

constexpr DWORD kNoMemoryException = STATUS_NO_MEMORY;

class ModuleLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree_ = nDeviceTree::makeDeviceTree();
        nDeviceTree::addSupportedDevice(*tree_, "VO PXIe-9731", "Vendor", "S0");
        nWinstandin::resetCallCounts();
    }
    void TearDown() override
    {
        nWinstandin::clearFaults();
        tree_->clear();
    }
    std::unique_ptr<nDeviceTree::tDeviceTree> tree_;
};

TEST_F(ModuleLoad, WithoutItsLockEveryOpenFailsAndNothingTouchesTheLock)
{
    ASSERT_TRUE(nWinstandin::failCall(tCall::initializeCriticalSection, 1, kNoMemoryException));
    nSupport::tLoadedModule module;
    nWinstandin::clearFaults();
    EXPECT_EQ(callCount(tCall::initializeCriticalSection), 1u);
    const nHost::sEntryPoints& entry = module.entry();

    for (int attempt = 0; attempt < 2; ++attempt) {
        std::uint32_t count = 42;
        int sentinel = 0;
        auto list = reinterpret_cast<nVOPXIFINDER100_tListHandle>(&sentinel);
        EXPECT_EQ(entry.openList(&count, &list), kStatusMemoryFull);
        EXPECT_EQ(count, 42u);
        EXPECT_EQ(list, nullptr);
    }
    int foreign = 0;
    entry.closeList(reinterpret_cast<nVOPXIFINDER100_tListHandle>(&foreign));
    nVOPXIFINDER100_tItemHandle item = nullptr;
    const char* text = "untouched";
    std::uint32_t number = 7;
    EXPECT_EQ(entry.getNthItem(reinterpret_cast<nVOPXIFINDER100_tListHandle>(&foreign), 0, &item),
              kStatusInvalidParameter);
    EXPECT_EQ(entry.getStringAttribute(reinterpret_cast<nVOPXIFINDER100_tItemHandle>(&foreign), 0, &text),
              kStatusInvalidParameter);
    EXPECT_EQ(entry.getU32Attribute(reinterpret_cast<nVOPXIFINDER100_tItemHandle>(&foreign), 0, &number),
              kStatusInvalidParameter);
    EXPECT_EQ(item, nullptr);
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(number, 7u);
    EXPECT_EQ(entry.getControllerIDSELMap(), kStatusFeatureNotSupported);
    EXPECT_EQ(callCount(tCall::enterCriticalSection), 0u);
    EXPECT_EQ(nWinstandin::criticalSectionsReport(), "");
    EXPECT_EQ(callCount(tCall::setupDiGetClassDevs), 0u);

    module.unload();
    EXPECT_EQ(callCount(tCall::deleteCriticalSection), 0u);
}

TEST_F(ModuleLoad, EachLoadCreatesTheLockAndEachUnloadDeletesIt)
{
    for (int round = 1; round <= 2; ++round) {
        nSupport::tLoadedModule module;
        EXPECT_EQ(callCount(tCall::initializeCriticalSection), static_cast<std::uint64_t>(round));
        std::int32_t status = -1;
        const auto items = nSupport::readAllItems(module.entry(), status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(items.size(), 1u);
        module.unload();
        EXPECT_EQ(callCount(tCall::deleteCriticalSection), static_cast<std::uint64_t>(round));
    }
}

// Bytes that operator new handed out and nobody has released yet (counted by a counting scope).
std::int64_t heldBytes()
{
    return nAllocationHook::allocationCounts().liveBytes;
}

// LeakSanitizer's switch for the allocations of this thread, where the program runs with it.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

// Opens a list that stays open past the module's unload. Nothing reaches it then: it and the
// session manager that holds it are left behind by design, so the leak checker is told not to
// report them.
std::int32_t openListLeftOpen(const nHost::sEntryPoints& entry, std::uint32_t* count, nVOPXIFINDER100_tListHandle* list)
{
    if (__lsan_disable != nullptr) {
        __lsan_disable();
    }
    const std::int32_t status = entry.openList(count, list);
    if (__lsan_enable != nullptr) {
        __lsan_enable();
    }
    return status;
}

// Loads the module, lists the machine twice, leaves the second list open if asked, and unloads
// the module. Returns the bytes the second open kept (its list, and what holds it).
std::int64_t loadUseUnload(bool leaveListOpen)
{
    nSupport::tLoadedModule module;
    const nHost::sEntryPoints& entry = module.entry();
    std::int32_t status = -1;
    EXPECT_EQ(nSupport::readAllItems(entry, status).size(), 3u);
    EXPECT_EQ(status, 0);
    const std::int64_t beforeOpen = heldBytes();
    std::uint32_t count = 0;
    nVOPXIFINDER100_tListHandle list = nullptr;
    EXPECT_EQ(leaveListOpen ? openListLeftOpen(entry, &count, &list) : entry.openList(&count, &list), 0);
    EXPECT_EQ(count, 3u);
    const std::int64_t listBytes = heldBytes() - beforeOpen;
    if (!leaveListOpen) {
        entry.closeList(list);
    }
    module.unload();
    return listBytes;
}

// A host may load, use and unload the module for every scan. Natively the C++ runtime is a
// shared library of the process's own and stays, so everything the module allocated must be given
// back by the time it is unloaded, but the lists the host left open.
TEST_F(ModuleLoad, EveryCycleOfLoadUseAndUnloadGivesBackAllButTheListsLeftOpen)
{
    nDeviceTree::addSupportedDevice(*tree_, "VO PXIe-9742", "Vendor", "S1");
    nDeviceTree::addSupportedDevice(*tree_, "VO PXIe-9731", "Vendor", "S2");
    constexpr int kCycles = 20;
    const nAllocationHook::tCountingScope counting;
    for (const bool leaveListOpen : {false, true}) {
        SCOPED_TRACE(leaveListOpen ? "a list left open at each unload" : "every list closed");
        loadUseUnload(leaveListOpen);  // the stand-in's tables settle
        for (int cycle = 0; cycle < kCycles && !HasFailure(); ++cycle) {
            const std::int64_t before = heldBytes();
            const std::int64_t listBytes = loadUseUnload(leaveListOpen);
            EXPECT_GT(listBytes, 0);
            EXPECT_EQ(heldBytes() - before, leaveListOpen ? listBytes : 0) << "cycle " << cycle;
        }
    }
}

}  // namespace
