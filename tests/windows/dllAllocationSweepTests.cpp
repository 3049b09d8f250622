// The allocation sweep on the shipped bytes: the real DLL under Wine, its imports of msvcrt's
// allocator counted and made to fail (moduleAllocator.h), so that the C and C++ runtimes linked
// into it meet the shortage too. Every allocation an open makes fails in turn, alone and with
// every later one, in a thread that has never failed and in one that has: each open ends as
// kStatusMemoryFull with a null handle and the host's count untouched, an open list stays
// readable, the next open succeeds, and once every list is closed the module holds no block it
// took. A shortage that lasts is tried in a child process per case (this program, run with
// --child), so that a case that ends the process is reported with its exit code.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/childProcess.h"
#include "tests/support/loadedModule.h"
#include "tests/support/moduleAllocator.h"
#include "toolkit/deviceTree/deviceTree.h"

using nSupport::tFailMode;
using nSupport::tModuleAllocationWindow;

namespace {

constexpr std::uint32_t kDevices = 3;

// Where the failing open runs: a thread in which nothing of the module failed before, or one
// whose open failed once already (so the runtime's per-thread state for a throw exists).
enum class tThread { fresh, failedBefore };

struct sCase {
    std::size_t failAt;
    tFailMode mode;
    tThread thread;
    bool anotherList;
};

std::string describe(const sCase& c)
{
    return "allocation " + std::to_string(c.failAt) +
           (c.mode == tFailMode::fromThatOn ? " and every later one" : " alone") +
           (c.thread == tThread::fresh ? ", in a fresh thread" : ", in a thread that failed before") +
           (c.anotherList ? ", another list open" : "");
}

// The arguments that name a case to a child (`N fresh|failed alone|another`), and back.
std::string childArguments(const sCase& c)
{
    return std::to_string(c.failAt) + (c.thread == tThread::fresh ? " fresh" : " failed") +
           (c.anotherList ? " another" : " alone");
}
sCase caseOfArguments(char** arguments)
{
    return {std::strtoul(arguments[0], nullptr, 10), tFailMode::fromThatOn,
            std::string(arguments[1]) == "fresh" ? tThread::fresh : tThread::failedBefore,
            std::string(arguments[2]) == "another"};
}

// The case a child runs; none in the parent.
std::unique_ptr<sCase> gChildCase;

HMODULE loadedImage()
{
    return GetModuleHandleA(nHost::moduleUnderTest().c_str());
}

// The module loaded, with its allocator seen.
struct sHookedModule {
    nSupport::tLoadedModule module;
    nSupport::tModuleAllocator allocator{loadedImage()};
};

nVOPXIFINDER100_tListHandle openExpectingAll(const nHost::sEntryPoints& entry)
{
    std::uint32_t count = 0;
    nVOPXIFINDER100_tListHandle list = nullptr;
    EXPECT_EQ(entry.openList(&count, &list), 0);
    EXPECT_EQ(count, kDevices);
    return list;
}

// The allocations of a clean open, counted in a thread of its own.
std::size_t allocationsOfAnOpen(sHookedModule& hooked, bool anotherList)
{
    const nHost::sEntryPoints& entry = hooked.module.entry();
    const nVOPXIFINDER100_tListHandle other = anotherList ? openExpectingAll(entry) : nullptr;
    std::size_t allocations = 0;
    nVOPXIFINDER100_tListHandle list = nullptr;
    std::thread([&] {
        const tModuleAllocationWindow window;
        list = openExpectingAll(entry);
        allocations = window.allocations();
    }).join();
    entry.closeList(list);
    entry.closeList(other);
    return allocations;
}

// One case, with every check: the failing open, then a clean one, and nothing held once every
// list is closed.
void expectMemoryFull(sHookedModule& hooked, const sCase& c)
{
    SCOPED_TRACE(describe(c));
    const nHost::sEntryPoints& entry = hooked.module.entry();
    const nVOPXIFINDER100_tListHandle other = c.anotherList ? openExpectingAll(entry) : nullptr;

    struct sOutcome {
        std::int32_t earlierStatus = 0;
        bool earlierFailed = false;
        std::int32_t status = 0;
        bool failed = false;
        std::uint32_t count = 0xC0FFEE;
        nVOPXIFINDER100_tListHandle list = nullptr;
    } outcome;
    int sentinel = 0;
    outcome.list = reinterpret_cast<nVOPXIFINDER100_tListHandle>(&sentinel);
    std::thread([&] {
        if (c.thread == tThread::failedBefore) {
            std::uint32_t count = 0;
            nVOPXIFINDER100_tListHandle list = nullptr;
            const tModuleAllocationWindow window(1);
            outcome.earlierStatus = entry.openList(&count, &list);
            outcome.earlierFailed = window.failed();
        }
        const tModuleAllocationWindow window(c.failAt, c.mode);
        outcome.status = entry.openList(&outcome.count, &outcome.list);
        outcome.failed = window.failed();
    }).join();

    if (c.thread == tThread::failedBefore) {
        EXPECT_TRUE(outcome.earlierFailed);
        EXPECT_EQ(outcome.earlierStatus, kStatusMemoryFull) << "the thread's earlier open";
    }
    EXPECT_TRUE(outcome.failed) << "the open made fewer allocations than counted";
    EXPECT_EQ(outcome.status, kStatusMemoryFull);
    EXPECT_EQ(outcome.count, 0xC0FFEEu) << "the host's count was written";
    EXPECT_EQ(outcome.list, nullptr);
    if (other != nullptr) {
        nVOPXIFINDER100_tItemHandle item = nullptr;
        EXPECT_EQ(entry.getNthItem(other, kDevices - 1, &item), 0) << "the other list";
    }
    entry.closeList(openExpectingAll(entry));
    entry.closeList(other);
    EXPECT_EQ(hooked.allocator.heldBlocks(), 0u) << "blocks the module took and still holds with no list open";
}

// How a child ended, for the report.
std::string howItEnded(const nSupport::sProgramRun& run)
{
    if (!run.started) {
        return "did not start";
    }
    if (run.timedOut) {
        return "did not end in time";
    }
    if (run.exitCode == 0) {
        return "ended with exit code 0 without passing its test";
    }
    char code[16];
    static_cast<void>(std::snprintf(code, sizeof code, "0x%lX", static_cast<unsigned long>(run.exitCode)));
    return std::string("exit code ") + (run.exitCode == 3 ? "3 (abort)" : code);
}

// Three supported devices and an unrelated card.
std::unique_ptr<nDeviceTree::tDeviceTree> makeSweptMachine()
{
    std::unique_ptr<nDeviceTree::tDeviceTree> tree = nDeviceTree::makeDeviceTree();
    for (std::uint32_t i = 0; i < kDevices; ++i) {
        nDeviceTree::addSupportedDevice(*tree, i % 2 == 0 ? "VO PXIe-9731" : "VO PXIe-9742", "Vendor",
                                        "S" + std::to_string(i));
    }
    const int other = tree->addDevice();
    tree->addInterface(other, nDeviceTree::kUnrelatedInterfaceClass, true, "");
    return tree;
}

class DllAllocationSweep : public ::testing::Test {
protected:
    void SetUp() override { tree_ = makeSweptMachine(); }
    void TearDown() override { tree_->clear(); }

    std::unique_ptr<nDeviceTree::tDeviceTree> tree_;
};

TEST_F(DllAllocationSweep, EveryFailedAllocationEndsAsMemoryFullAndTheProcessGoesOn)
{
    std::vector<sCase> here;
    std::vector<sCase> inChildren;
    {
        sHookedModule hooked;
        for (const bool anotherList : {false, true}) {
            const std::size_t allocations = allocationsOfAnOpen(hooked, anotherList);
            ASSERT_GT(allocations, kDevices);
            std::printf("an open of the DLL makes %zu allocations%s\n", allocations,
                        anotherList ? " (another list open)" : "");
            for (std::size_t failAt = 1; failAt <= allocations; ++failAt) {
                for (const tThread thread : {tThread::fresh, tThread::failedBefore}) {
                    here.push_back({failAt, tFailMode::onlyThatOne, thread, anotherList});
                    inChildren.push_back({failAt, tFailMode::fromThatOn, thread, anotherList});
                }
            }
        }
        EXPECT_EQ(hooked.allocator.heldBlocks(), 0u);
        for (const sCase& c : here) {
            expectMemoryFull(hooked, c);
        }
    }

    // A lasting shortage, one child process per case, several at a time.
    std::vector<nSupport::sProgramRun> runs(inChildren.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> runners;
    const unsigned parallel = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
    for (unsigned r = 0; r < parallel; ++r) {
        runners.emplace_back([&] {
            for (std::size_t i = next++; i < inChildren.size(); i = next++) {
                runs[i] = nSupport::runProgram(nSupport::childCommandLine(childArguments(inChildren[i])));
            }
        });
    }
    for (std::thread& runner : runners) {
        runner.join();
    }
    std::size_t ended = 0;
    for (std::size_t i = 0; i < inChildren.size(); ++i) {
        if (!nSupport::childPassedItsTest(runs[i])) {
            ++ended;
            ADD_FAILURE() << describe(inChildren[i]) << ": the child " << howItEnded(runs[i]) << "\n" << runs[i].output;
        }
    }
    std::printf("DLL allocation sweep: %zu cases in this process, %zu in child processes (%zu failed)\n", here.size(),
                inChildren.size(), ended);
}

// A child's one case, on the machine its parent made (a simulated machine is the process's own:
// the child makes the same one).
TEST(DllAllocationSweepChild, SustainedShortage)
{
    ASSERT_NE(gChildCase, nullptr) << "run by EveryFailedAllocationEndsAsMemoryFullAndTheProcessGoesOn";
    const std::unique_ptr<nDeviceTree::tDeviceTree> ownMachine =
        nDeviceTree::systemAnswers() ? nullptr : makeSweptMachine();
    sHookedModule hooked;
    ASSERT_LE(gChildCase->failAt, allocationsOfAnOpen(hooked, gChildCase->anotherList));
    expectMemoryFull(hooked, *gChildCase);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (nSupport::selectChildTests(argc, argv, "DllAllocationSweepChild.*") && argc == 5) {
        gChildCase = std::make_unique<sCase>(caseOfArguments(argv + 2));
    }
    return RUN_ALL_TESTS();
}
