// The module lock's life, linked with the module's sources: what its creation records when the
// system runs out of memory, and that unloading deletes it once only.
#include <gtest/gtest.h>

#include "platform/moduleLock.h"
#include "recordedAt.h"
#include "user/moduleState.h"
#include "winstandin/control.h"

using nWinstandin::callCount;
using nWinstandin::tCall;

namespace {

constexpr DWORD kNoMemoryException = STATUS_NO_MEMORY;

class ModuleLock : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(nPlatform::gModuleLockReady);
        nWinstandin::resetCallCounts();
    }
    // Every test ends with the lock as the loaded module has it.
    void TearDown() override
    {
        nWinstandin::clearFaults();
        if (!nPlatform::gModuleLockReady) {
            nVOPXILUR_16_0::loadModule();
        }
        EXPECT_TRUE(nPlatform::gModuleLockReady);
    }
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

}  // namespace
