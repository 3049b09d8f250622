// Windows calls that fail during an open: the device or the row is left out, the walk ends,
// and the open itself still succeeds with every set and key closed again.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "simulation/winstandin/control.h"
#include "source/platform/tDeviceInterfaceIterator.h"
#include "source/platform/win32StatusMap.h"
#include "tests/support/moduleFixture.h"
#include "tests/support/recordedAt.h"
#include "tests/support/windowsFaultTable.h"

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
    // The machine of the sweep's table (windowsFaultTable.h).
    void SetUp() override
    {
        tMachineFixture::SetUp();
        nSupport::makeWindowsFaultMachine(*tree_);
    }
    void TearDown() override
    {
        nWinstandin::clearFaults();
        EXPECT_EQ(nWinstandin::openHandlesReport(), "");
        tMachineFixture::TearDown();
    }
};

// The stand-in's call of that Windows name.
tCall callNamed(const std::string& name)
{
    for (std::size_t call = 0; call < nWinstandin::kCallCount; ++call) {
        if (name == nWinstandin::callName(static_cast<tCall>(call))) {
            return static_cast<tCall>(call);
        }
    }
    ADD_FAILURE() << "the stand-in has no call " << name;
    return tCall::getLastError;
}

class WindowsFaultCases : public WindowsFaults, public ::testing::WithParamInterface<nSupport::sWindowsFaultCase> {};

TEST_P(WindowsFaultCases, LeaveOutWhatCouldNotBeRead)
{
    const nSupport::sWindowsFaultCase& c = GetParam();
    ASSERT_TRUE(nWinstandin::failCall(callNamed(c.call), c.nth, c.error));
    std::int32_t status = -1;
    EXPECT_EQ(openSerials(status), c.serials);
    EXPECT_EQ(status, nSupport::kOpenStatusWhileACallFails);
}

INSTANTIATE_TEST_SUITE_P(Sites, WindowsFaultCases, ::testing::ValuesIn(nSupport::windowsFaultCases()),
                         [](const ::testing::TestParamInfo<nSupport::sWindowsFaultCase>& param) {
                             return param.param.name;
                         });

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
    std::vector<tCall> calls;
    calls.reserve(nSupport::sweptWindowsCalls().size());
    for (const std::string& name : nSupport::sweptWindowsCalls()) {
        calls.push_back(callNamed(name));
    }
    const std::vector<std::uint32_t> errors = nSupport::sweptWindowsErrors();

    std::int32_t status = -1;
    nWinstandin::resetCallCounts();
    const std::vector<std::string> clean = openSerials(status);
    std::vector<std::uint64_t> perCall;
    perCall.reserve(calls.size());
    for (const tCall call : calls) {
        perCall.push_back(nWinstandin::callCount(call));
    }
    std::size_t opens = 0;
    for (std::size_t which = 0; which < calls.size(); ++which) {
        for (unsigned nth = 1; nth <= perCall[which]; ++nth) {
            for (const std::uint32_t error : errors) {
                SCOPED_TRACE(std::string(nWinstandin::callName(calls[which])) + " call " + std::to_string(nth) +
                             " error " + std::to_string(error));
                ASSERT_TRUE(nWinstandin::failCall(calls[which], nth, error));
                const std::vector<std::string> found = openSerials(status);
                nWinstandin::clearFaults();
                ++opens;
                EXPECT_EQ(status, nSupport::kOpenStatusWhileACallFails);
                ASSERT_EQ(nSupport::notAnInOrderSubset(found, clean), "");
                ASSERT_EQ(nWinstandin::openHandlesReport(), "");
                nSupport::expectModuleInvariants();
            }
        }
    }
    std::cout << "Windows error sweep: " << opens << " faulted opens\n";
}

}  // namespace
