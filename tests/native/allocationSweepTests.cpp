// Every allocation an open makes is failed in turn, alone or with every later one. Each attempt
// must end as kStatusMemoryFull with the host's count untouched, a null handle, nothing leaked
// (LeakSanitizer and the stand-in's handle accounting), the module lock free again (the
// stand-in's accounting of critical sections), the other lists, the count and the manager as
// before; and the next open must succeed.
#include <gtest/gtest.h>

#include <iostream>
#include <tuple>

#include "simulation/winstandin/control.h"
#include "tests/support/moduleFixture.h"
#include "tests/support/recordedAt.h"
#include "toolkit/allocationHook/allocationHook.h"

using nAllocationHook::tAllocationWindow;
using nAllocationHook::tFailMode;
using nSupport::openListCount;
using nVOPXILUR_16_0::cLurSessionManager;
using nVOPXILUR_16_0::gSessionManager;

namespace {

// The parameters of the sweep: with or without another list open; failing only the chosen
// allocation, or also every later one (so that no clean-up path may allocate either).
class AllocationSweep : public nSupport::tMachineFixture,
                        public ::testing::WithParamInterface<std::tuple<bool, tFailMode>> {
protected:
    // Three supported devices and an unrelated card.
    void makeRepresentativeMachine()
    {
        makeMachine(3);
        const int other = tree_->addDevice();
        tree_->addInterface(other, nDeviceTree::kUnrelatedInterfaceClass, true, "");
        tree_->setProperty(other, "modelName", nValues::stringValue("VO PXIe-9731"));
    }
};

TEST_P(AllocationSweep, EveryFailedAllocationEndsAsMemoryFullAndLosesNothing)
{
    const bool anotherListOpen = std::get<0>(GetParam());
    const tFailMode mode = std::get<1>(GetParam());
    makeRepresentativeMachine();
    // Every attempt starts from the same state: no list open, or one other list freshly
    // opened (so the registry of lists has no spare room and must grow).
    nVOPXIFINDER100_tListHandle other = nullptr;
    auto prepare = [&] {
        if (other != nullptr) {
            nVOPXIFINDER100_closeList(other);
            other = nullptr;
        }
        if (anotherListOpen) {
            other = openExpecting(3);
        }
    };

    prepare();
    std::size_t allocations = 0;
    {
        std::uint32_t count = 0;
        nVOPXIFINDER100_tListHandle list = nullptr;
        std::int32_t result = -1;
        {
            const tAllocationWindow window;
            result = nVOPXIFINDER100_openList(&count, &list);
            allocations = window.allocations();
        }
        ASSERT_EQ(result, 0);
        nVOPXIFINDER100_closeList(list);
    }
    ASSERT_GT(allocations, 3u);
    std::cout << "an open on this machine makes " << allocations << " allocations"
              << (anotherListOpen ? " (another list open)" : "") << '\n';

    for (std::size_t failAt = 1; failAt <= allocations; ++failAt) {
        SCOPED_TRACE("allocation " + std::to_string(failAt));
        prepare();
        const cLurSessionManager* managerBefore = gSessionManager;
        const std::size_t countBefore = openListCount();
        std::uint32_t count = 0xC0FFEE;
        int sentinel = 0;
        auto list = reinterpret_cast<nVOPXIFINDER100_tListHandle>(&sentinel);
        std::int32_t result = 0;
        bool failed = false;
        {
            const tAllocationWindow window(failAt, mode);
            result = nVOPXIFINDER100_openList(&count, &list);
            failed = window.failed();
        }
        ASSERT_TRUE(failed);
        EXPECT_EQ(result, kStatusMemoryFull);
        EXPECT_EQ(count, 0xC0FFEEu);
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(openListCount(), countBefore);
        EXPECT_EQ(gSessionManager, managerBefore);
        EXPECT_EQ(nWinstandin::openHandlesReport(), "");
        EXPECT_EQ(nWinstandin::criticalSectionsReport(), "");
        nSupport::expectModuleInvariants();
        if (other != nullptr) {
            nVOPXIFINDER100_tItemHandle item = nullptr;
            EXPECT_EQ(nVOPXIFINDER100_getNthItem(other, 2, &item), 0);
        }
    }

    nVOPXIFINDER100_closeList(openExpecting(3));
    if (other != nullptr) {
        nVOPXIFINDER100_closeList(other);
    }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutAnotherList, AllocationSweep,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(tFailMode::onlyThatOne, tFailMode::fromThatOn)),
                         [](const ::testing::TestParamInfo<AllocationSweep::ParamType>& param) {
                             return std::string(std::get<0>(param.param) ? "AnotherList" : "NoOtherList") +
                                    (std::get<1>(param.param) == tFailMode::fromThatOn ? "FailingFromThere"
                                                                                       : "FailingOne");
                         });

TEST_F(AllocationSweep, RecordsWhereTheMemoryRanOut)
{
    makeRepresentativeMachine();
    struct sCase {
        std::size_t failAt;
        const nPlatform::sReportingSite& site;
    };
    // With no list open the first allocation is the session manager's.
    for (const sCase c : {sCase{1, nPlatform::nSite::kManagerNoMemory}, sCase{2, nPlatform::nSite::kListNotRegistered},
                          sCase{5, nPlatform::nSite::kListNotRegistered}}) {
        nPlatform::tStatusBlock status = nPlatform::makeFreshStatus();
        std::uint32_t count = 0;
        nVOPXIFINDER100_tListHandle list = nullptr;
        {
            const tAllocationWindow window(c.failAt);
            cLurSessionManager::openList(&list, &count, status);
        }
        EXPECT_EQ(status.code, kStatusMemoryFull) << c.failAt;
        EXPECT_TRUE(nSupport::recordedAt(status, c.site)) << c.failAt;
        EXPECT_EQ(nWinstandin::criticalSectionsReport(), "") << c.failAt;
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(gSessionManager, nullptr);
    }
}

}  // namespace
