// Opening and closing lists: handles, counts, the session manager's life and the outputs on
// every outcome.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "source/platform/windowsApi.h"
#include "tests/support/moduleFixture.h"
#include "tests/support/moduleWays.h"
#include "tests/support/recordedAt.h"

using nSupport::expectModuleInvariants;
using nSupport::openListCount;
using nSupport::recordedAt;
using nVOPXILUR_16_0::cLurSessionManager;
using nVOPXILUR_16_0::gSessionManager;

namespace {

class ListLifetime : public nSupport::tMachineFixture {};

// The address of the list object registered at a position, to be compared with a handle, which is
// that same address. The session manager must exist, so callers check the open list count first;
// at() throws for a position out of range.
const void* registeredAt(std::size_t position)
{
    return static_cast<const void*>(gSessionManager->openLists.at(position).get());
}

// A null output pointer is refused before the other output is touched: the list handle keeps its
// mark here, whereas the failures tested further down set it to null.
TEST_F(ListLifetime, NullOutputPointersAreRejectedWithoutWriting)
{
    makeMachine(1);
    std::uint32_t count = 5;
    auto list = reinterpret_cast<nVOPXIFINDER100_tListHandle>(&count);
    EXPECT_EQ(nVOPXIFINDER100_openList(nullptr, &list), kStatusInvalidParameter);
    EXPECT_EQ(list, reinterpret_cast<nVOPXIFINDER100_tListHandle>(&count));
    EXPECT_EQ(nVOPXIFINDER100_openList(&count, nullptr), kStatusInvalidParameter);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(gSessionManager, nullptr);
}

// The thread's last error is the caller's after every entry point, success and failure alike:
// what SetupAPI and the registry set on the way (ERROR_NO_MORE_ITEMS at the end of every
// enumeration) stays inside.
TEST_F(ListLifetime, EveryEntryPointLeavesTheCallersLastError)
{
    makeMachine(2);
    constexpr DWORD kCallersLastError = 0xC0FFEE;
    std::uint32_t count = 0;
    nVOPXIFINDER100_tListHandle list = nullptr;
    ASSERT_EQ(nVOPXIFINDER100_openList(&count, &list), kStatusSuccess);
    ASSERT_EQ(count, 2u);
    nVOPXIFINDER100_tItemHandle item = nullptr;
    ASSERT_EQ(nVOPXIFINDER100_getNthItem(list, 0, &item), kStatusSuccess);
    nVOPXIFINDER100_tListHandle opened = nullptr;
    nVOPXIFINDER100_tItemHandle fetched = nullptr;
    const char* text = nullptr;
    std::uint32_t value = 0;
    struct sCall {
        const char* what;
        std::int32_t expected;
        std::function<std::int32_t()> call;
    };
    const sCall calls[] = {
        {"openList", kStatusSuccess, [&] { return nVOPXIFINDER100_openList(&count, &opened); }},
        {"closeList", kStatusSuccess, [&] { return nVOPXIFINDER100_closeList(opened), kStatusSuccess; }},
#if !defined(_WIN32)
        {"openList, the class's enumeration failing", kStatusSuccess,
         [&] {
             nWinstandin::failCall(nWinstandin::tCall::setupDiGetClassDevs, 1, ERROR_NOT_ENOUGH_MEMORY);
             const std::int32_t status = nVOPXIFINDER100_openList(&count, &opened);
             nVOPXIFINDER100_closeList(opened);
             return status;
         }},
#endif
        {"openList, a null handle", kStatusInvalidParameter, [&] { return nVOPXIFINDER100_openList(&count, nullptr); }},
        {"getNthItem", kStatusSuccess, [&] { return nVOPXIFINDER100_getNthItem(list, 1, &fetched); }},
        {"getNthItem, an index past the end", kStatusInvalidParameter,
         [&] { return nVOPXIFINDER100_getNthItem(list, 2, &fetched); }},
        {"getStringAttribute", kStatusSuccess,
         [&] { return nVOPXIFINDER100_getStringAttribute(item, kAttrSerialNumber, &text); }},
        {"getU32Attribute, a null value", kStatusInvalidParameter,
         [&] { return nVOPXIFINDER100_getU32Attribute(item, kAttrFixedValue, nullptr); }},
        {"getU32Attribute", kStatusSuccess,
         [&] { return nVOPXIFINDER100_getU32Attribute(item, kAttrFixedValue, &value); }},
        {"getControllerIDSELMap", kStatusFeatureNotSupported, [] { return nVOPXIFINDER100_getControllerIDSELMap(); }},
    };
    for (const sCall& c : calls) {
        SetLastError(kCallersLastError);
        const std::int32_t status = c.call();
        const DWORD lastError = GetLastError();
        EXPECT_EQ(status, c.expected) << c.what;
        EXPECT_EQ(lastError, kCallersLastError) << c.what << ": the caller's last error was replaced";
    }
    nVOPXIFINDER100_closeList(list);
}

// Closing a list must remove that list alone and keep the rest in the order they were opened. For
// the order 1, 0, 2 the registry goes from 0, 1, 2 to 0, 2, then to 2, and then the manager itself
// is gone.
TEST_F(ListLifetime, OpensGiveDistinctHandlesAndClosesKeepTheOthersInOrder)
{
    makeMachine(3);
    struct sOrder {
        std::vector<int> closes;
    };
    for (const sOrder& order : {sOrder{{0, 1, 2}}, sOrder{{2, 1, 0}}, sOrder{{1, 0, 2}}, sOrder{{1, 2, 0}}}) {
        std::vector<nVOPXIFINDER100_tListHandle> lists;
        lists.reserve(3);
        for (int i = 0; i < 3; ++i) {
            lists.push_back(openExpecting(3));
        }
        EXPECT_NE(lists[0], lists[1]);
        EXPECT_NE(lists[1], lists[2]);
        EXPECT_NE(lists[0], lists[2]);
        EXPECT_EQ(openListCount(), 3u);

        // The expected registry: each closed handle is erased here too, which keeps the order of
        // the others, and the positions are then compared one by one.
        std::vector<nVOPXIFINDER100_tListHandle> open = lists;
        for (const int which : order.closes) {
            nVOPXIFINDER100_closeList(lists[which]);
            open.erase(std::find(open.begin(), open.end(), lists[which]));
            expectModuleInvariants();
            // Fatal on a mismatch, because the loop below reads the registry by position. After
            // the last close the expected list is empty, so the loop does not touch the manager,
            // which is null by then.
            ASSERT_EQ(openListCount(), open.size());
            for (std::size_t position = 0; position < open.size(); ++position) {
                EXPECT_EQ(registeredAt(position), static_cast<const void*>(open[position]));
                nVOPXIFINDER100_tItemHandle item = nullptr;
                // Index 2 is the last of the three items, so the surviving list must still be
                // complete.
                EXPECT_EQ(nVOPXIFINDER100_getNthItem(open[position], 2, &item), 0);
            }
        }
        EXPECT_EQ(gSessionManager, nullptr);
    }
}

// The new manager's address is not compared with the old one, as the allocator may hand out the
// same memory again.
TEST_F(ListLifetime, ALaterOpenMakesANewManager)
{
    makeMachine(1);
    nVOPXIFINDER100_closeList(openExpecting(1));
    EXPECT_EQ(gSessionManager, nullptr);
    const nVOPXIFINDER100_tListHandle list = openExpecting(1);
    EXPECT_NE(gSessionManager, nullptr);
    EXPECT_EQ(openListCount(), 1u);
    nVOPXIFINDER100_closeList(list);
}

// Closing returns no status, so the effect is judged by the state: the count, the manager and the
// list in first place must stay as they were.
TEST_F(ListLifetime, ClosesThatNameNoOpenListDoNothing)
{
    makeMachine(2);
    int foreign = 0;
    // With no list open.
    nVOPXIFINDER100_closeList(nullptr);
    nVOPXIFINDER100_closeList(reinterpret_cast<nVOPXIFINDER100_tListHandle>(&foreign));
    EXPECT_EQ(gSessionManager, nullptr);

    const nVOPXIFINDER100_tListHandle kept = openExpecting(2);
    const nVOPXIFINDER100_tListHandle closed = openExpecting(2);
    nVOPXIFINDER100_closeList(closed);
    const cLurSessionManager* manager = gSessionManager;
    // The handles are null, an address that was never a list, and a list already closed, which
    // makes the last a double close. The cast gives the braced list a single element type.
    for (const nVOPXIFINDER100_tListHandle handle : {static_cast<nVOPXIFINDER100_tListHandle>(nullptr),
                                                     reinterpret_cast<nVOPXIFINDER100_tListHandle>(&foreign), closed}) {
        nVOPXIFINDER100_closeList(handle);
        EXPECT_EQ(openListCount(), 1u);
        EXPECT_EQ(gSessionManager, manager);
        EXPECT_EQ(registeredAt(0), static_cast<const void*>(kept));
    }
    nVOPXIFINDER100_closeList(kept);
}

// No machine is made, so the search finds no supported device. That counts as success: both
// outputs are overwritten, with 0 and null, and no session manager stays behind.
TEST_F(ListLifetime, EmptyResultLeavesNoTrace)
{
    std::uint32_t count = 9;
    int sentinel = 0;
    auto list = reinterpret_cast<nVOPXIFINDER100_tListHandle>(&sentinel);
    EXPECT_EQ(nVOPXIFINDER100_openList(&count, &list), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(gSessionManager, nullptr);
}

TEST_F(ListLifetime, EmptyResultWithAnotherListOpenKeepsTheCount)
{
    makeMachine(1);
    const nVOPXIFINDER100_tListHandle first = openExpecting(1);
    // The devices disappear after the first open, so the second finds none while the first list
    // keeps the values it read earlier.
    tree_->clear();
    std::uint32_t count = 9;
    nVOPXIFINDER100_tListHandle list = nullptr;
    EXPECT_EQ(nVOPXIFINDER100_openList(&count, &list), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(openListCount(), 1u);
    // The first list still reads what it found.
    EXPECT_EQ(itemString(first, 0, kAttrSerialNumber), "S0");
    nVOPXIFINDER100_closeList(first);
}

// Called directly, openList() shows the recording site; called through the entry point, it shows
// what the host sees. There the list handle is set to null while the count keeps its old value.
TEST_F(ListLifetime, CountWithoutManagerIsAGeneralFailure)
{
    makeMachine(1);
    nVOPXILUR_16_0::gOpenListCount = 1;  // a state no sequence of calls reaches
    nPlatform::tStatusBlock status = nPlatform::makeFreshStatus();
    std::uint32_t count = 4;
    nVOPXIFINDER100_tListHandle list = nullptr;
    cLurSessionManager::openList(&list, &count, status);
    EXPECT_EQ(status.code, kStatusGeneralFailure);
    EXPECT_TRUE(recordedAt(status, nPlatform::nSite::kCountWithoutManager));
    EXPECT_EQ(count, 4u);
    // Starts as a non-null mark, so that the null found afterwards must have been written by the
    // call.
    auto hostList = reinterpret_cast<nVOPXIFINDER100_tListHandle>(&count);
    EXPECT_EQ(nVOPXIFINDER100_openList(&count, &hostList), kStatusGeneralFailure);
    EXPECT_EQ(hostList, nullptr);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(gSessionManager, nullptr);
    // The count is global and outlives the test, so it goes back to 0, which agrees with there
    // being no manager.
    nVOPXILUR_16_0::gOpenListCount = 0;
}

// An error stored when the module was loaded makes an open fail with that same code and site,
// although the machine has a device to find.
TEST_F(ListLifetime, LoadStatusIsMergedIntoEveryOpen)
{
    makeMachine(1);
    const nPlatform::tStatusBlock saved = nVOPXILUR_16_0::gLoadStatus;
    const nPlatform::sReportingSite& site = nPlatform::nSite::kLockNoMemory;
    // Only the record is forged, with a borrowed site; the lock itself is working.
    nPlatform::setStatus(nVOPXILUR_16_0::gLoadStatus, kStatusMemoryFull, "vopxilur", site.file, site.line);
    // The second attempt shows that the first open does not use up the stored error.
    for (int attempt = 0; attempt < 2; ++attempt) {
        nPlatform::tStatusBlock status = nPlatform::makeFreshStatus();
        std::uint32_t count = 3;
        nVOPXIFINDER100_tListHandle list = nullptr;
        cLurSessionManager::openList(&list, &count, status);
        EXPECT_EQ(status.code, kStatusMemoryFull);
        EXPECT_TRUE(recordedAt(status, site));
        auto hostList = reinterpret_cast<nVOPXIFINDER100_tListHandle>(&count);
        EXPECT_EQ(nVOPXIFINDER100_openList(&count, &hostList), kStatusMemoryFull);
        EXPECT_EQ(hostList, nullptr);
        EXPECT_EQ(count, 3u);
        EXPECT_EQ(gSessionManager, nullptr);
    }
    // Puts the global back, or later opens in this process would fail too.
    nVOPXILUR_16_0::gLoadStatus = saved;
}

// A failed open, made in a fresh thread, leaves the module lock: another thread's open, made
// after it, completes. It is waited for with a deadline far beyond any open's time, so that a
// lock left held fails the test (naming the failure) instead of hanging it; the waiting thread
// is then left behind. Run both ways (moduleWays.h): a failure made in the module's state only
// when it is linked in, a memory shortage in either way.
class ListLifetimeBothWays : public nSupport::tBothWaysFixture {};

TEST_P(ListLifetimeBothWays, AnotherThreadsOpenCompletesAfterAFailedOpen)
{
    makeMachine(1);
    const nHost::sEntryPoints entry = this->entry();
    const nSupport::tModuleWay way = GetParam();
    struct sOutcome {
        std::int32_t status;
        std::uint32_t count;
    };
    auto open = [entry] {
        std::uint32_t count = 7;
        nVOPXIFINDER100_tListHandle list = nullptr;
        return entry.openList(&count, &list);
    };
    // An open with the `failAt`-th allocation of the module failing (with `mode`, every later one too).
    auto shortOfMemory = [open, way](std::size_t failAt, nAllocationHook::tFailMode mode) {
        const nSupport::tModuleShortage shortage(way, failAt, mode);
        const std::int32_t status = open();
        EXPECT_TRUE(shortage.failed());
        return status;
    };
    // Which way a failure can be made in: the module's state is reachable only when it is linked
    // in; a lasting shortage is survived by the runtime of the native build and the DLL's own,
    // not by the posix-threads runtime of the Windows tests (its first throw in a thread needs
    // memory), so under Windows only the loaded module meets it.
    enum class tWhere { linkedOnly, bothWays, allButWindowsLinked };
    struct sFailure {
        const char* name;
        std::function<std::int32_t()> failedOpen;
        tWhere where;
        std::int32_t status;
    };
#if defined(_WIN32)
    const bool windowsLinked = linked();
#else
    const bool windowsLinked = false;
#endif
    const sFailure failures[] = {
        {"count without a manager",
         [open] {
             nVOPXILUR_16_0::gOpenListCount = 1;
             const std::int32_t status = open();
             nVOPXILUR_16_0::gOpenListCount = 0;
             return status;
         },
         tWhere::linkedOnly, kStatusGeneralFailure},
        {"load status",
         [open] {
             const nPlatform::sReportingSite& site = nPlatform::nSite::kLockNoMemory;
             nPlatform::setStatus(nVOPXILUR_16_0::gLoadStatus, kStatusMemoryFull, "vopxilur", site.file, site.line);
             const std::int32_t status = open();
             nVOPXILUR_16_0::gLoadStatus = nPlatform::makeFreshStatus();
             return status;
         },
         tWhere::linkedOnly, kStatusMemoryFull},
        {"the first allocation", [shortOfMemory] { return shortOfMemory(1, nAllocationHook::tFailMode::onlyThatOne); },
         tWhere::bothWays, kStatusMemoryFull},
        {"every allocation from the third on",
         [shortOfMemory] { return shortOfMemory(3, nAllocationHook::tFailMode::fromThatOn); },
         tWhere::allButWindowsLinked, kStatusMemoryFull},
    };
    for (const sFailure& failure : failures) {
        if ((failure.where == tWhere::linkedOnly && !linked()) ||
            (failure.where == tWhere::allButWindowsLinked && windowsLinked)) {
            continue;
        }
        SCOPED_TRACE(failure.name);
        // The failing open runs in a thread of its own, in which nothing of the module ran before.
        std::int32_t failedStatus = 0;
        std::thread([&] { failedStatus = failure.failedOpen(); }).join();
        EXPECT_EQ(failedStatus, failure.status);

        // Shared with the other thread, which may outlive the test when it never gets the lock.
        struct sHandOver {
            std::mutex mutex;
            std::condition_variable changed;
            bool done = false;
            sOutcome outcome{};
        };
        auto handOver = std::make_shared<sHandOver>();
        std::thread([handOver, entry] {
            std::uint32_t otherCount = 0;
            nVOPXIFINDER100_tListHandle otherList = nullptr;
            const std::int32_t status = entry.openList(&otherCount, &otherList);
            entry.closeList(otherList);
            const std::lock_guard<std::mutex> hold(handOver->mutex);
            handOver->outcome = {status, otherCount};
            handOver->done = true;
            handOver->changed.notify_all();
        }).detach();
        std::unique_lock<std::mutex> wait(handOver->mutex);
        ASSERT_TRUE(handOver->changed.wait_for(wait, std::chrono::seconds(30), [&] { return handOver->done; }))
            << "the failed open left the module lock held: another thread's open never completed";
        const sOutcome other = handOver->outcome;
        EXPECT_EQ(other.status, 0);
        EXPECT_EQ(other.count, 1u);
    }
    if (linked()) {
        EXPECT_EQ(gSessionManager, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(BothWays, ListLifetimeBothWays, nSupport::bothWays(), nSupport::wayName);

// Unloading takes away the lock but not the registry, so the list stays registered and cannot be
// reached until the lock is back.
TEST_F(ListLifetime, UnloadingDeletesTheLockAndLeavesOpenListsAlone)
{
    makeMachine(1);
    const nVOPXIFINDER100_tListHandle list = openExpecting(1);
    const cLurSessionManager* manager = gSessionManager;
    nVOPXILUR_16_0::unloadModule();
    EXPECT_FALSE(nPlatform::gModuleLockReady);
    EXPECT_EQ(gSessionManager, manager);
    EXPECT_EQ(openListCount(), 1u);
    EXPECT_EQ(registeredAt(0), static_cast<const void*>(list));
    // Without the lock nothing can be closed or looked up.
    nVOPXIFINDER100_closeList(list);
    EXPECT_EQ(openListCount(), 1u);
    nVOPXIFINDER100_tItemHandle item = nullptr;
    // A lookup without the lock gives the same status as an unknown handle.
    EXPECT_EQ(nVOPXIFINDER100_getNthItem(list, 0, &item), kStatusInvalidParameter);

    // Loading again (as a later load of the module would) makes the list reachable again.
    nVOPXILUR_16_0::loadModule();
    // Fatal, since the calls below depend on the lock. The same handle then works again, and
    // closing this last list deletes the manager that had outlived the unload.
    ASSERT_TRUE(nPlatform::gModuleLockReady);
    EXPECT_EQ(nVOPXIFINDER100_getNthItem(list, 0, &item), 0);
    nVOPXIFINDER100_closeList(list);
    EXPECT_EQ(gSessionManager, nullptr);
}

}  // namespace
