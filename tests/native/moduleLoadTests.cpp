// Loading and unloading the module as a host does, with the lock's creation failing or not.
#include <gtest/gtest.h>

#include "deviceTree/deviceTree.h"
#include "loadedModule.h"
#include "winstandin/control.h"

using winstandin::callCount;
using winstandin::tCall;

namespace {

constexpr DWORD kNoMemoryException = 0xC0000017;

class ModuleLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree_ = nSimulation::makeDeviceTree();
        nSimulation::addSupportedDevice(*tree_, "VO PXIe-9731", "Vendor", "S0");
        winstandin::resetCallCounts();
    }
    void TearDown() override
    {
        winstandin::clearFaults();
        tree_->clear();
    }
    std::unique_ptr<nSimulation::tDeviceTree> tree_;
};

TEST_F(ModuleLoad, WithoutItsLockEveryOpenFailsAndNothingTouchesTheLock)
{
    ASSERT_TRUE(winstandin::failCall(tCall::initializeCriticalSection, 1, kNoMemoryException));
    nTestSupport::tLoadedModule module;
    ASSERT_TRUE(module.loaded());
    winstandin::clearFaults();
    EXPECT_EQ(callCount(tCall::initializeCriticalSection), 1u);
    const nTestSupport::sEntryPoints& entry = module.entry();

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
    EXPECT_EQ(callCount(tCall::setupDiGetClassDevs), 0u);

    module.unload();
    EXPECT_EQ(callCount(tCall::deleteCriticalSection), 0u);
}

TEST_F(ModuleLoad, EachLoadCreatesTheLockAndEachUnloadDeletesIt)
{
    for (int round = 1; round <= 2; ++round) {
        nTestSupport::tLoadedModule module;
        ASSERT_TRUE(module.loaded());
        EXPECT_EQ(callCount(tCall::initializeCriticalSection), static_cast<std::uint64_t>(round));
        std::int32_t status = -1;
        const auto items = nTestSupport::readAllItems(module.entry(), status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(items.size(), 1u);
        module.unload();
        EXPECT_EQ(callCount(tCall::deleteCriticalSection), static_cast<std::uint64_t>(round));
    }
}

}  // namespace
