// Translation of Windows error codes: every row of the map, and codes it lacks.
#include <gtest/gtest.h>

#include <set>

#include "source/platform/reportingSites.h"
#include "source/platform/win32StatusMap.h"

using nPlatform::kWin32StatusMap;
using nPlatform::kWin32StatusMapRows;
using nPlatform::makeFreshStatus;
using nPlatform::setStatus;
using nPlatform::statusFromWin32Error;
using nPlatform::tStatusBlock;

namespace {

// Sites of a caller, other than the module's own: what is recorded is the caller's.
constexpr nPlatform::sReportingSite kFirstSite{"f", 1};
constexpr nPlatform::sReportingSite kSecondSite{"second", 3};
constexpr nPlatform::sReportingSite kSomeSite{"site", 7};

// Checks the translation of Windows error codes into status codes against a table of expected
// numbers kept here. The first test compares the library's map with that table row by row, and the
// second feeds the table's codes through the translation. The others cover what depends on more
// than a row: zero, codes without a row, and the pending code when a status is already recorded.
struct sRow {
    std::uint32_t windowsError;
    std::int32_t statusCode;
};

// The published numbers, written out rather than taken from a header.
constexpr sRow kExpectedRows[] = {
    {0, 0},        {997, 52011},         {8, -52000},    {1450, -52000}, {50, -52002},  {1, -52002},
    {31, -52003},  {1117, -52003},       {87, -52005},   {2, -52006},    {121, -52007}, {1359, -52008},
    {5, -52009},   {21, -52010},         {1617, -52020}, {38, -52012},   {122, -52019}, {639, -52021},
    {183, -52013}, {0xE0000204, -52006}, {258, -52007},  {170, -52031},
};

TEST(Win32StatusMap, HasTheTwentyTwoRowsInOrder)
{
    // Must stop the test on a mismatch, because the loop indexes the expected table by the
    // library's row count.
    ASSERT_EQ(kWin32StatusMapRows, sizeof kExpectedRows / sizeof kExpectedRows[0]);
    std::set<std::uint32_t> seen;
    for (std::size_t row = 0; row < kWin32StatusMapRows; ++row) {
        EXPECT_EQ(kWin32StatusMap[row].windowsError, kExpectedRows[row].windowsError) << "row " << row;
        EXPECT_EQ(kWin32StatusMap[row].statusCode, kExpectedRows[row].statusCode) << "row " << row;
        // A Windows code may appear only once, while status codes may repeat: 8 and 1450 both give
        // -52000.
        EXPECT_TRUE(seen.insert(kWin32StatusMap[row].windowsError).second) << "row " << row;
    }
}

TEST(Win32StatusMap, EveryRowTranslatesWithTheCallersPlace)
{
    const nPlatform::sReportingSite& site = nPlatform::nSite::kOpenKeyFailed;
    for (std::size_t row = 1; row < kWin32StatusMapRows; ++row) {
        tStatusBlock status = makeFreshStatus();
        statusFromWin32Error(kExpectedRows[row].windowsError, status, site);
        EXPECT_EQ(status.code, kExpectedRows[row].statusCode) << "error " << kExpectedRows[row].windowsError;
        EXPECT_STREQ(status.component, "vopxilur");
        EXPECT_STREQ(status.file, site.file);
        EXPECT_EQ(status.line, site.line);
    }
}

TEST(Win32StatusMap, ErrorZeroChangesNothing)
{
    tStatusBlock status = makeFreshStatus();
    statusFromWin32Error(0, status, kFirstSite);
    EXPECT_EQ(status.code, 0);
    EXPECT_STREQ(status.file, "");
}

TEST(Win32StatusMap, UnknownErrorsBecomeGeneralFailure)
{
    for (const std::uint32_t error : {234u, 3u, 259u, 0xE0000203u, 0xFFFFFFFFu}) {
        tStatusBlock status = makeFreshStatus();
        statusFromWin32Error(error, status, kSomeSite);
        EXPECT_EQ(status.code, kStatusGeneralFailure) << error;
        EXPECT_STREQ(status.component, "vopxilur");
        EXPECT_STREQ(status.file, "site");
        EXPECT_EQ(status.line, 7u);
    }
}

TEST(Win32StatusMap, PendingIsRecordedOnlyOverSuccess)
{
    tStatusBlock status = makeFreshStatus();
    statusFromWin32Error(997, status, kFirstSite);
    EXPECT_EQ(status.code, kStatusPending);

    tStatusBlock warned = makeFreshStatus();
    setStatus(warned, kStatusPending, "vopxilur", "first", 2);
    statusFromWin32Error(997, warned, kSecondSite);
    EXPECT_STREQ(warned.file, "first");

    tStatusBlock failed = makeFreshStatus();
    setStatus(failed, kStatusBusy, "vopxilur", "first", 2);
    statusFromWin32Error(997, failed, kSecondSite);
    EXPECT_EQ(failed.code, kStatusBusy);
    EXPECT_STREQ(failed.file, "first");
}

}  // namespace
