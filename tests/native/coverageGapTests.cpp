// Promises of the module's inner operations that no entry point can reach, since every caller
// checks first: an operation handed a status that already holds an error does nothing, the
// text of an unterminated property buffer never runs past it, and a second unload leaves the
// lock alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "moduleFixture.h"
#include "platform/tDeviceInterfaceIterator.h"
#include "platform/tWinRegistryKey.h"
#include "user/discovery.h"
#include "user/sModelDescriptor.h"
#include "winstandin/control.h"

using winstandin::callCount;
using winstandin::tCall;

namespace {

nPlatform::tStatusBlock errorStatus(std::int32_t code)
{
    nPlatform::tStatusBlock status = nPlatform::makeFreshStatus();
    nPlatform::setStatus(status, code, nPlatform::kStatusComponent, "caller", 7);
    return status;
}

class InnerOperations : public nTestSupport::tMachineFixture {
protected:
    void SetUp() override
    {
        tMachineFixture::SetUp();
        makeMachine(2);
        winstandin::resetCallCounts();
    }
    void TearDown() override
    {
        EXPECT_EQ(winstandin::openHandlesReport(), "");
        tMachineFixture::TearDown();
    }
};

TEST_F(InnerOperations, RegistryKeyIsNotOpenedUnderAnEarlierError)
{
    nPlatform::tStatusBlock status = errorStatus(kStatusNotFound);
    {
        const nPlatform::tWinRegistryKey key(nullptr, "DeviceProperties", KEY_READ, status);
        char buffer[16] = "untouched";
        key.getValue("modelName", buffer, sizeof buffer, status);
        EXPECT_STREQ(buffer, "untouched");
    }
    EXPECT_EQ(callCount(tCall::regOpenKeyEx), 0u);
    EXPECT_EQ(callCount(tCall::regQueryValueEx), 0u);
    EXPECT_EQ(callCount(tCall::regCloseKey), 0u);
    EXPECT_EQ(status.code, kStatusNotFound);
    EXPECT_STREQ(status.file, "caller");
}

TEST_F(InnerOperations, WalkReadsNoDeviceUnderTheCallersError)
{
    std::vector<boost::shared_ptr<nVOPXILUR_16_0::sCommonDeviceInfo>> found;
    const nPlatform::tStatusBlock status = errorStatus(kStatusBusy);
    nVOPXILUR_16_0::collectDeviceInfo(nVOPXILUR_16_0::kModelDescriptors[0], found, status);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(callCount(tCall::regQueryValueEx), 0u);
    EXPECT_EQ(callCount(tCall::setupDiGetClassDevs), callCount(tCall::setupDiDestroyDeviceInfoList));
    EXPECT_EQ(status.code, kStatusBusy);

    // The same walk with a clean status finds the machine's one device of the first model.
    nVOPXILUR_16_0::collectDeviceInfo(nVOPXILUR_16_0::kModelDescriptors[0], found, nPlatform::makeFreshStatus());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->serialNumber, "S0");
}

TEST_F(InnerOperations, ListIsNotMadeUnderAnEarlierError)
{
    nVOPXILUR_16_0::cLurSessionManager manager;
    nPlatform::tStatusBlock status = errorStatus(kStatusMemoryFull);
    std::uint32_t count = 42;
    int sentinel = 0;
    auto list = reinterpret_cast<nVOPXIFINDER100_tListHandle>(&sentinel);
    {
        const nPlatform::tModuleLockGuard lock;
        manager.createList(&list, &count, status);
    }
    EXPECT_TRUE(manager.openLists.empty());
    EXPECT_EQ(count, 42u);
    EXPECT_EQ(list, reinterpret_cast<nVOPXIFINDER100_tListHandle>(&sentinel));
    EXPECT_EQ(callCount(tCall::setupDiGetClassDevs), 0u);
    EXPECT_EQ(status.code, kStatusMemoryFull);
    EXPECT_STREQ(status.file, "caller");
}

// A buffer of 128 bytes without a NUL gives 128 characters and no more, as a buffer with its
// NUL at 127 gives 127; the bytes after each buffer are never part of its text.
TEST(DeviceInformation, TextOfABufferNeverRunsPastIt)
{
    struct sBuffers {
        nPlatform::tPropertyBuffer buffer;
        char after[8];
    };
    sBuffers full{};
    std::memset(full.buffer, 'a', sizeof full.buffer);
    std::memset(full.after, 'z', sizeof full.after - 1);
    sBuffers terminated{};
    std::memset(terminated.buffer, 'b', sizeof terminated.buffer - 1);
    nPlatform::tPropertyBuffer empty = {};

    const nVOPXILUR_16_0::sCommonDeviceInfo info(full.buffer, terminated.buffer, empty);
    EXPECT_EQ(info.modelName, std::string(nPlatform::kPropertyBufferSize, 'a'));
    EXPECT_EQ(info.manufacturerName, std::string(nPlatform::kPropertyBufferSize - 1, 'b'));
    EXPECT_EQ(info.serialNumber, "");
}

TEST(ModuleLock, ASecondUnloadLeavesTheLockAlone)
{
    ASSERT_TRUE(nPlatform::gModuleLockReady);
    winstandin::resetCallCounts();
    nVOPXILUR_16_0::unloadModule();
    nVOPXILUR_16_0::unloadModule();
    EXPECT_EQ(callCount(tCall::deleteCriticalSection), 1u);
    EXPECT_FALSE(nPlatform::gModuleLockReady);
    nVOPXILUR_16_0::loadModule();
    ASSERT_TRUE(nPlatform::gModuleLockReady);
    EXPECT_EQ(callCount(tCall::initializeCriticalSection), 1u);
}

}  // namespace
