// Windows calls that fail during an open: the device or the row is left out, the walk ends,
// and the open itself still succeeds with every set and key closed again.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "moduleFixture.h"
#include "platform/tDeviceInterfaceIterator.h"
#include "platform/win32StatusMap.h"
#include "recordedAt.h"
#include "winstandin/control.h"

using nSupport::recordedAt;
using nWinstandin::tCall;
namespace nSite = nPlatform::nSite;

namespace {

// Serial numbers of the items an open finds, in order.
// The serial numbers of what the module lists, through the host's walk.
std::vector<std::string> openSerials(std::int32_t& status)
{
    std::vector<std::string> serials;
    for (const nSupport::sItem& item : nSupport::readAllItems(nSupport::linkedEntryPoints(), status)) {
        serials.push_back(item.serial);
    }
    return serials;
}

class WindowsFaults : public nSupport::tMachineFixture {
protected:
    // Devices A (first model), B (second model), C (first model): a clean open finds A, C, B.
    // Reads per row: A model, manufacturer, serial; B model; C model, manufacturer, serial (row
    // 0), then A model; B model, manufacturer, serial; C model (row 1).
    void SetUp() override
    {
        tMachineFixture::SetUp();
        nDeviceTree::addSupportedDevice(*tree_, "VO PXIe-9731", "Vendor", "A");
        nDeviceTree::addSupportedDevice(*tree_, "VO PXIe-9742", "Vendor", "B");
        nDeviceTree::addSupportedDevice(*tree_, "VO PXIe-9731", "Vendor", "C");
    }
    void TearDown() override
    {
        nWinstandin::clearFaults();
        EXPECT_EQ(nWinstandin::openHandlesReport(), "");
        tMachineFixture::TearDown();
    }
};

struct sFaultCase {
    const char* name;
    tCall call;
    unsigned nth;
    DWORD error;
    std::vector<std::string> serials;
};

class WindowsFaultCases : public WindowsFaults, public ::testing::WithParamInterface<sFaultCase> {};

TEST_P(WindowsFaultCases, LeaveOutWhatCouldNotBeRead)
{
    const sFaultCase& c = GetParam();
    ASSERT_TRUE(nWinstandin::failCall(c.call, c.nth, c.error));
    std::int32_t status = -1;
    EXPECT_EQ(openSerials(status), c.serials);
    EXPECT_EQ(status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sites, WindowsFaultCases,
    ::testing::Values(
        sFaultCase{"FaultNeverReached", tCall::setupDiGetClassDevs, 99, ERROR_ACCESS_DENIED, {"A", "C", "B"}},
        sFaultCase{"FirstRowClassFails", tCall::setupDiGetClassDevs, 1, ERROR_ACCESS_DENIED, {"B"}},
        sFaultCase{"SecondRowClassFails", tCall::setupDiGetClassDevs, 2, ERROR_NOT_ENOUGH_MEMORY, {"A", "C"}},
        sFaultCase{"EnumerationEndsEarly", tCall::setupDiEnumDeviceInterfaces, 2, ERROR_GEN_FAILURE, {"A", "B"}},
        sFaultCase{"HardwareKeyOfAModel", tCall::setupDiOpenDevRegKey, 1, ERROR_KEY_DOES_NOT_EXIST, {"C", "B"}},
        sFaultCase{"PropertiesKeyOfAManufacturer", tCall::regOpenKeyEx, 2, ERROR_ACCESS_DENIED, {"C", "B"}},
        sFaultCase{"SerialOfATooLong", tCall::regQueryValueEx, 3, ERROR_MORE_DATA, {"C", "B"}},
        sFaultCase{
            "ModelOfBInTheFirstRowChangesNothing", tCall::regQueryValueEx, 4, ERROR_FILE_NOT_FOUND, {"A", "C", "B"}},
        sFaultCase{"ManufacturerOfBInTheSecondRow", tCall::regQueryValueEx, 10, ERROR_BUSY, {"A", "C"}},
        sFaultCase{
            "DestroyingTheSetFails", tCall::setupDiDestroyDeviceInfoList, 1, ERROR_INVALID_HANDLE, {"A", "C", "B"}},
        sFaultCase{"ClosingAKeyFails", tCall::regCloseKey, 1, ERROR_INVALID_HANDLE, {"A", "C", "B"}}),
    [](const ::testing::TestParamInfo<sFaultCase>& param) { return param.param.name; });

TEST_F(WindowsFaults, ClassEnumerationFailureIsRecordedInTheWalksOwnRecord)
{
    ASSERT_TRUE(nWinstandin::failCall(tCall::setupDiGetClassDevs, 1, ERROR_ACCESS_DENIED));
    nPlatform::tStatusBlock status = nPlatform::makeFreshStatus();
    const nPlatform::tDeviceInterfaceIterator interfaces(nVOPXILUR_16_0::kPxieInterfaceClass, status);
    EXPECT_FALSE(interfaces.isValid());
    EXPECT_EQ(status.code, kStatusAccessDenied);
    EXPECT_TRUE(recordedAt(status, nSite::kClassDevsFailed));
    EXPECT_EQ(nWinstandin::callCount(tCall::setupDiEnumDeviceInterfaces), 0u);
}

struct sSiteCase {
    tCall call;
    DWORD error;
    std::int32_t code;
    const nPlatform::sReportingSite& site;
};

TEST_F(WindowsFaults, PropertyReadFailuresAreRecordedAtTheirSites)
{
    for (const sSiteCase& c :
         {sSiteCase{tCall::setupDiOpenDevRegKey, ERROR_ACCESS_DENIED, kStatusAccessDenied, nSite::kOpenDevRegKeyFailed},
          sSiteCase{tCall::regOpenKeyEx, ERROR_NOT_READY, kStatusNotReady, nSite::kOpenKeyFailed},
          sSiteCase{tCall::regQueryValueEx, ERROR_MORE_DATA, kStatusBufferTooSmall, nSite::kValueTooLarge},
          sSiteCase{tCall::regQueryValueEx, 1234, kStatusGeneralFailure, nSite::kQueryFailed}}) {
        nPlatform::tStatusBlock walk = nPlatform::makeFreshStatus();
        const nPlatform::tDeviceInterfaceIterator interfaces(nVOPXILUR_16_0::kPxieInterfaceClass, walk);
        ASSERT_TRUE(interfaces.isValid());
        ASSERT_TRUE(nWinstandin::failCall(c.call, 1, c.error));
        nPlatform::tStatusBlock status = nPlatform::makeFreshStatus();
        nPlatform::tPropertyBuffer buffer = {};
        interfaces.getProperty("modelName", buffer, status);
        EXPECT_EQ(status.code, c.code) << nWinstandin::callName(c.call);
        EXPECT_TRUE(recordedAt(status, c.site)) << nWinstandin::callName(c.call);
        nWinstandin::clearFaults();
    }
    EXPECT_EQ(nWinstandin::openHandlesReport(), "");
}

// A registry call that "fails" with ERROR_IO_PENDING leaves a warning, not an error, in the
// read's record, so the read counts as done with the zero-filled buffer.
TEST_F(WindowsFaults, PendingFromARegistryReadIsAWarningNotAnError)
{
    ASSERT_TRUE(nWinstandin::failCall(tCall::regQueryValueEx, 2, ERROR_IO_PENDING));
    std::uint32_t count = 0;
    nVOPXIFINDER100_tListHandle list = nullptr;
    ASSERT_EQ(nVOPXIFINDER100_openList(&count, &list), 0);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(itemString(list, 0, kAttrManufacturerName), "");
    nVOPXIFINDER100_closeList(list);
}

// Every Windows call of an open, failed at each of its calls with every error of the
// translation table and a few outside it: the open succeeds, finds a subsequence of what a
// clean open finds, and leaves no set or key open.
TEST_F(WindowsFaults, SweepOfEveryCallSiteAndError)
{
    const tCall calls[] = {tCall::setupDiGetClassDevs,
                           tCall::setupDiEnumDeviceInterfaces,
                           tCall::setupDiGetDeviceInterfaceDetail,
                           tCall::setupDiOpenDevRegKey,
                           tCall::setupDiDestroyDeviceInfoList,
                           tCall::regOpenKeyEx,
                           tCall::regQueryValueEx,
                           tCall::regCloseKey};
    std::vector<DWORD> errors;
    for (std::size_t row = 1; row < nPlatform::kWin32StatusMapRows; ++row) {
        if (nPlatform::kWin32StatusMap[row].statusCode < 0) {
            errors.push_back(nPlatform::kWin32StatusMap[row].windowsError);
        }
    }
    errors.insert(errors.end(), {ERROR_MORE_DATA, ERROR_NO_MORE_ITEMS, ERROR_INVALID_HANDLE, 0xDEADBEEF});

    std::int32_t status = -1;
    nWinstandin::resetCallCounts();
    const std::vector<std::string> clean = openSerials(status);
    std::vector<std::uint64_t> perCall;
    for (const tCall call : calls) {
        perCall.push_back(nWinstandin::callCount(call));
    }
    std::size_t opens = 0;
    for (std::size_t which = 0; which < std::size(calls); ++which) {
        for (unsigned nth = 1; nth <= perCall[which]; ++nth) {
            for (const DWORD error : errors) {
                SCOPED_TRACE(std::string(nWinstandin::callName(calls[which])) + " call " + std::to_string(nth) +
                             " error " + std::to_string(error));
                ASSERT_TRUE(nWinstandin::failCall(calls[which], nth, error));
                const std::vector<std::string> found = openSerials(status);
                nWinstandin::clearFaults();
                ++opens;
                EXPECT_EQ(status, 0);
                std::size_t position = 0;
                for (const std::string& serial : found) {
                    const auto at =
                        std::find(clean.begin() + static_cast<std::ptrdiff_t>(position), clean.end(), serial);
                    ASSERT_NE(at, clean.end()) << "found " << serial << " out of order or invented";
                    position = static_cast<std::size_t>(at - clean.begin()) + 1;
                }
                ASSERT_EQ(nWinstandin::openHandlesReport(), "");
                nSupport::expectModuleInvariants();
            }
        }
    }
    std::cout << "Windows error sweep: " << opens << " faulted opens\n";
}

}  // namespace
