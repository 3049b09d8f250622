// An operation handed a status record that already holds an error does nothing: it writes no
// output, leaves the record as it was and (seen natively, on the stand-in) makes none of the
// Windows calls it would make otherwise. The entry points never hand an operation such a
// record, so each operation is called directly here, once with a clean record to show what
// it does, and once with an earlier error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "source/platform/tDeviceInterfaceIterator.h"
#include "source/platform/tWinRegistryKey.h"
#include "source/user/discovery.h"
#include "source/user/kModelDescriptors.h"
#include "tests/support/moduleFixture.h"
#include "tests/support/openedDevice.h"

#if !defined(_WIN32)
#include "simulation/winstandin/control.h"
#endif

using nVOPXILUR_16_0::cLurSessionManager;
using nVOPXILUR_16_0::kModelDescriptors;

namespace {

// What an operation made of a machine of two supported devices ("" for nothing), and the
// Windows calls it made between operationStarts() and operationEnds().
struct sEffect {
    std::string made;
    std::vector<std::string> calls;
};

#if !defined(_WIN32)
using nWinstandin::tCall;
std::vector<std::string> gCallsMade;

void operationStarts()
{
    nWinstandin::resetCallCounts();
}

void operationEnds()
{
    gCallsMade.clear();
    for (std::size_t call = 0; call < nWinstandin::kCallCount; ++call) {
        const auto which = static_cast<tCall>(call);
        if (which != tCall::getLastError && which != tCall::setLastError && nWinstandin::callCount(which) > 0) {
            gCallsMade.emplace_back(nWinstandin::callName(which));
        }
    }
}
#else
// The system's own calls cannot be counted.
std::vector<std::string> gCallsMade;
void operationStarts() {}
void operationEnds() {}
#endif

// Made-up handles, compared only. NOLINTNEXTLINE(performance-no-int-to-ptr)
const auto kUntouchedList = reinterpret_cast<nVOPXIFINDER100_tListHandle>(std::uintptr_t{0x5150});
// NOLINTNEXTLINE(performance-no-int-to-ptr)
const auto kUntouchedItem = reinterpret_cast<nVOPXIFINDER100_tItemHandle>(std::uintptr_t{0x1234});
constexpr std::uint32_t kUntouchedCount = 42;

std::string listMade(nVOPXIFINDER100_tListHandle list, std::uint32_t count)
{
    if (list == kUntouchedList && count == kUntouchedCount) {
        return "";
    }
    return "list of " + std::to_string(count);
}

struct sOperationCase {
    const char* name;
    std::string (*run)(nPlatform::tStatusBlock& status);
};

const sOperationCase kOperations[] = {
    {"OpenList",
     [](nPlatform::tStatusBlock& status) {
         nVOPXIFINDER100_tListHandle list = kUntouchedList;
         std::uint32_t count = kUntouchedCount;
         operationStarts();
         cLurSessionManager::openList(&list, &count, status);
         operationEnds();
         std::string made = listMade(list, count);
         if (list != kUntouchedList) {
             nVOPXIFINDER100_closeList(list);
         }
         return made;
     }},
    {"CreateList",
     [](nPlatform::tStatusBlock& status) {
         cLurSessionManager manager;
         nVOPXIFINDER100_tListHandle list = kUntouchedList;
         std::uint32_t count = kUntouchedCount;
         {
             const nPlatform::tModuleLockGuard lock;
             operationStarts();
             manager.createList(&list, &count, status);
             operationEnds();
         }
         return listMade(list, count) + (manager.openLists.empty() ? "" : ", registered");
     }},
    {"GetListItem",
     [](nPlatform::tStatusBlock& status) {
         std::uint32_t count = 0;
         nVOPXIFINDER100_tListHandle list = nullptr;
         if (nVOPXIFINDER100_openList(&count, &list) != 0 || count == 0) {
             return std::string("no list to look in");
         }
         nVOPXIFINDER100_tItemHandle item = kUntouchedItem;
         operationStarts();
         cLurSessionManager::getListItem(list, 0, &item, status);
         operationEnds();
         nVOPXIFINDER100_closeList(list);
         return std::string(item == kUntouchedItem ? "" : "item");
     }},
    {"DiscoverDevices",
     [](nPlatform::tStatusBlock& status) {
         auto list = boost::make_shared<nVOPXILUR_16_0::tDeviceList>();
         operationStarts();
         nVOPXILUR_16_0::discoverDevices(kModelDescriptors[0], list, status);
         operationEnds();
         return list->empty() ? std::string() : std::to_string(list->size()) + " devices";
     }},
    {"CollectDeviceInfo",
     [](nPlatform::tStatusBlock& status) {
         std::vector<boost::shared_ptr<nVOPXILUR_16_0::sCommonDeviceInfo>> found;
         operationStarts();
         nVOPXILUR_16_0::collectDeviceInfo(kModelDescriptors[0], found, status);
         operationEnds();
         // The walk opens the set and looks for a first interface before it tests the record:
         // what it must not do is read a device.
         gCallsMade.erase(std::remove_if(gCallsMade.begin(), gCallsMade.end(),
                                         [](const std::string& call) {
                                             return call == "SetupDiGetClassDevsA" ||
                                                    call == "SetupDiEnumDeviceInterfaces" ||
                                                    call == "SetupDiDestroyDeviceInfoList";
                                         }),
                          gCallsMade.end());
         return found.empty() ? std::string() : std::to_string(found.size()) + " found";
     }},
    {"RegistryKey",
     [](nPlatform::tStatusBlock& status) {
         const nSupport::tOpenedDevice device(nSupport::tOpenedDevice::tDepth::hardwareKey);
         if (!device.opened()) {
             return device.failure();
         }
         char buffer[nPlatform::kPropertyBufferSize] = "untouched";
         operationStarts();
         {
             const nPlatform::tWinRegistryKey properties(device.hardwareKey(), "DeviceProperties", KEY_READ, status);
             properties.getValue("modelName", buffer, sizeof buffer, status);
         }
         operationEnds();
         return std::strcmp(buffer, "untouched") == 0 ? std::string() : std::string(buffer);
     }},
};

class EarlierError : public nSupport::tMachineFixture, public ::testing::WithParamInterface<sOperationCase> {
protected:
    void SetUp() override
    {
        tMachineFixture::SetUp();
        makeMachine(2);
    }
#if !defined(_WIN32)
    void TearDown() override
    {
        EXPECT_EQ(nWinstandin::openHandlesReport(), "");
        tMachineFixture::TearDown();
    }
#endif
};

TEST_P(EarlierError, StopsTheOperation)
{
    nPlatform::tStatusBlock clean = nPlatform::makeFreshStatus();
    const std::string madeWhenClean = GetParam().run(clean);
    EXPECT_NE(madeWhenClean, "") << "with a clean record the operation should have done something";
    EXPECT_EQ(clean.code, 0);
#if !defined(_WIN32)
    EXPECT_NE(gCallsMade, std::vector<std::string>{}) << "with a clean record the operation calls Windows";
#endif

    for (const std::int32_t earlier : {kStatusBusy, kStatusMemoryFull}) {
        nPlatform::tStatusBlock status = nPlatform::makeFreshStatus();
        nPlatform::setStatus(status, earlier, nPlatform::kStatusComponent, "earlier", 7);
        const nPlatform::tStatusBlock before = status;
        EXPECT_EQ(GetParam().run(status), "") << earlier;
        // Every byte, padding too: the record must be left exactly as it was.
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison,cert-exp42-c,cert-flp37-c)
        EXPECT_EQ(std::memcmp(&status, &before, sizeof status), 0) << "the record changed under " << earlier;
#if !defined(_WIN32)
        EXPECT_EQ(gCallsMade, std::vector<std::string>{}) << earlier;
#endif
    }
    EXPECT_EQ(nVOPXILUR_16_0::gSessionManager, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Operations, EarlierError, ::testing::ValuesIn(kOperations),
                         [](const ::testing::TestParamInfo<sOperationCase>& param) { return param.param.name; });

}  // namespace
