// The module lock's life, linked with the module's sources: what its creation records when the
// system runs out of memory, that unloading deletes it once only, and that after the unload step
// the entry points refuse without the lock, an allocation or a Windows call.
#include <gtest/gtest.h>

#include <cstdint>

#include <vopxilur/vopxilur.h>

#include "simulation/winstandin/control.h"
#include "source/platform/moduleLock.h"
#include "source/user/cLurSessionManager.h"
#include "source/user/moduleState.h"
#include "tests/support/recordedAt.h"
#include "toolkit/allocationHook/allocationHook.h"
#include "toolkit/deviceTree/deviceTree.h"

using nWinstandin::callCount;
using nWinstandin::tCall;

namespace {

constexpr DWORD kNoMemoryException = STATUS_NO_MEMORY;

class ModuleLock : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(nPlatform::gModuleLockReady);
        loadStatus_ = nVOPXILUR_16_0::gLoadStatus;
        nWinstandin::resetCallCounts();
    }
    // Every test ends with the lock and the load status as the loaded module has them (a module
    // loaded again starts with a fresh load status: it is constant-initialised).
    void TearDown() override
    {
        nWinstandin::clearFaults();
        nVOPXILUR_16_0::gLoadStatus = loadStatus_;
        if (!nPlatform::gModuleLockReady) {
            nVOPXILUR_16_0::loadModule();
        }
        EXPECT_TRUE(nPlatform::gModuleLockReady);
    }
    nPlatform::tStatusBlock loadStatus_{};
};

TEST_F(ModuleLock, CreationWithoutMemoryIsRecordedAtItsSite)
{
    nVOPXILUR_16_0::unloadModule();
    ASSERT_TRUE(nWinstandin::failCall(tCall::initializeCriticalSection, 1, kNoMemoryException));
    nPlatform::tStatusBlock status = nPlatform::makeFreshStatus();
    nPlatform::createModuleLock(status);
    EXPECT_FALSE(nPlatform::gModuleLockReady);
    EXPECT_EQ(status.code, kStatusMemoryFull);
    EXPECT_TRUE(nSupport::recordedAt(status, nPlatform::nSite::kLockNoMemory));

    // Without a lock there is nothing to delete.
    nPlatform::deleteModuleLock();
    EXPECT_EQ(callCount(tCall::deleteCriticalSection), 1u);
}

TEST_F(ModuleLock, ASecondUnloadLeavesTheLockAlone)
{
    nVOPXILUR_16_0::unloadModule();
    nVOPXILUR_16_0::unloadModule();
    EXPECT_EQ(callCount(tCall::deleteCriticalSection), 1u);
    EXPECT_FALSE(nPlatform::gModuleLockReady);
    nVOPXILUR_16_0::loadModule();
    ASSERT_TRUE(nPlatform::gModuleLockReady);
    EXPECT_EQ(callCount(tCall::initializeCriticalSection), 1u);
}

// A host's exit action may call the module after its unload step (at process exit a DLL loaded
// before the module is detached after it): the lock is deleted then, and the system DLLs may be
// detached too. An open is refused at its own site; a list the host left open can be neither
// read nor closed; nothing is called or allocated on the way.
TEST_F(ModuleLock, AfterTheUnloadStepEntryPointsRefuseAndTouchNothing)
{
    const auto tree = nDeviceTree::makeDeviceTree();
    nDeviceTree::addSupportedDevice(*tree, "VO PXIe-9731", "Vendor", "S0");
    std::uint32_t count = 0;
    nVOPXIFINDER100_tListHandle list = nullptr;
    ASSERT_EQ(nVOPXIFINDER100_openList(&count, &list), 0);
    ASSERT_EQ(count, 1u);
    nVOPXIFINDER100_tItemHandle item = nullptr;
    ASSERT_EQ(nVOPXIFINDER100_getNthItem(list, 0, &item), 0);

    nVOPXILUR_16_0::unloadModule();
    nWinstandin::resetCallCounts();
    {
        const nAllocationHook::tAllocationWindow window;
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::uint32_t untouched = 42;
            int sentinel = 0;
            auto refused = reinterpret_cast<nVOPXIFINDER100_tListHandle>(&sentinel);
            EXPECT_EQ(nVOPXIFINDER100_openList(&untouched, &refused), kStatusNotReady);
            EXPECT_EQ(refused, nullptr);
            EXPECT_EQ(untouched, 42u);
        }
        nVOPXIFINDER100_closeList(list);
        nVOPXIFINDER100_tItemHandle again = nullptr;
        const char* text = "untouched";
        std::uint32_t number = 7;
        EXPECT_EQ(nVOPXIFINDER100_getNthItem(list, 0, &again), kStatusInvalidParameter);
        EXPECT_EQ(nVOPXIFINDER100_getStringAttribute(item, 0, &text), kStatusInvalidParameter);
        EXPECT_EQ(nVOPXIFINDER100_getU32Attribute(item, 0, &number), kStatusInvalidParameter);
        EXPECT_EQ(again, nullptr);
        EXPECT_STREQ(text, "untouched");
        EXPECT_EQ(number, 7u);

        nPlatform::tStatusBlock status = nPlatform::makeFreshStatus();
        nVOPXIFINDER100_tListHandle unwritten = nullptr;
        nVOPXILUR_16_0::cLurSessionManager::openList(&unwritten, &count, status);
        EXPECT_EQ(status.code, kStatusNotReady);
        EXPECT_TRUE(nSupport::recordedAt(status, nPlatform::nSite::kModuleUnloaded));
        EXPECT_EQ(window.allocations(), 0u);
    }
    for (std::size_t call = 0; call < nWinstandin::kCallCount; ++call) {
        EXPECT_EQ(callCount(static_cast<tCall>(call)), 0u) << nWinstandin::callName(static_cast<tCall>(call));
    }
    EXPECT_EQ(nWinstandin::criticalSectionsReport(), "");

    // Loaded again, the module knows the list the host left open, and closes it.
    nVOPXILUR_16_0::loadModule();
    nVOPXIFINDER100_closeList(list);
    EXPECT_EQ(nVOPXILUR_16_0::gOpenListCount, 0u);
    EXPECT_EQ(nVOPXILUR_16_0::gSessionManager, nullptr);
    tree->clear();
}

// A load whose lock could not be made refuses every open with kStatusMemoryFull until the
// unload step; from then on an open is refused as after any unload, with kStatusNotReady at the
// unload's site, not with the memory shortage of the load.
TEST_F(ModuleLock, AfterAFailedLoadAndTheUnloadStepAnOpenIsNotReady)
{
    const auto tree = nDeviceTree::makeDeviceTree();
    nDeviceTree::addSupportedDevice(*tree, "VO PXIe-9731", "Vendor", "S0");
    nVOPXILUR_16_0::unloadModule();
    ASSERT_TRUE(nWinstandin::failCall(tCall::initializeCriticalSection, 1, kNoMemoryException));
    nVOPXILUR_16_0::loadModule();
    nWinstandin::clearFaults();
    ASSERT_FALSE(nPlatform::gModuleLockReady);

    std::uint32_t count = 42;
    int sentinel = 0;
    auto list = reinterpret_cast<nVOPXIFINDER100_tListHandle>(&sentinel);
    EXPECT_EQ(nVOPXIFINDER100_openList(&count, &list), kStatusMemoryFull) << "before the unload step";
    EXPECT_EQ(list, nullptr);

    nVOPXILUR_16_0::unloadModule();
    nWinstandin::resetCallCounts();
    list = reinterpret_cast<nVOPXIFINDER100_tListHandle>(&sentinel);
    EXPECT_EQ(nVOPXIFINDER100_openList(&count, &list), kStatusNotReady) << "after the unload step";
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 42u);
    nPlatform::tStatusBlock status = nPlatform::makeFreshStatus();
    nVOPXIFINDER100_tListHandle unwritten = nullptr;
    nVOPXILUR_16_0::cLurSessionManager::openList(&unwritten, &count, status);
    EXPECT_EQ(status.code, kStatusNotReady);
    EXPECT_TRUE(nSupport::recordedAt(status, nPlatform::nSite::kModuleUnloaded));
    EXPECT_EQ(callCount(tCall::setupDiGetClassDevs), 0u);
    EXPECT_EQ(callCount(tCall::enterCriticalSection), 0u);
    tree->clear();
}

}  // namespace
