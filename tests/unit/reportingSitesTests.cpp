// The reporting sites: each site's file identifier and line are values the module reports, so
// they are written out here once, rather than read from the table, and every other test names
// a site by its constant.
#include <gtest/gtest.h>

#include <cstdint>

#include "source/platform/reportingSites.h"

namespace {

using nPlatform::sReportingSite;
namespace nSite = nPlatform::nSite;

struct sPinnedSite {
    const char* name;
    const sReportingSite& site;
    const char* file;
    std::uint32_t line;
};

const sPinnedSite kPinnedSites[] = {
    {"kLockNoMemory", nSite::kLockNoMemory, "quarks/synchronization", 877},
    {"kModuleUnloaded", nSite::kModuleUnloaded, "source\\user\\cLurSessionManager", 52},
    {"kManagerNoMemory", nSite::kManagerNoMemory, "protons\\cppNewDelete\\memoryAllocation", 291},
    {"kCountWithoutManager", nSite::kCountWithoutManager, "source\\user\\cLurSessionManager", 66},
    {"kNoListItem", nSite::kNoListItem, "source\\user\\cLurSessionManager", 156},
    {"kListNotRegistered", nSite::kListNotRegistered, "source\\user\\cLurSessionManager", 249},
    {"kItemNotHeld", nSite::kItemNotHeld, "source\\user\\cLurSessionManager", 320},
    {"kNoU32Attribute", nSite::kNoU32Attribute, "source\\user\\cLurDevice", 61},
    {"kNoStringAttribute", nSite::kNoStringAttribute, "source\\user\\cLurDevice", 111},
    {"kClassDevsFailed", nSite::kClassDevsFailed, "protons\\enumeration\\windows\\tDeviceInterfaceIterator", 45},
    {"kOpenDevRegKeyFailed", nSite::kOpenDevRegKeyFailed, "protons\\enumeration\\windows\\tDeviceInterfaceIterator",
     164},
    {"kUnterminatedValue", nSite::kUnterminatedValue, "protons\\enumeration\\windows\\tDeviceInterfaceIterator", 171},
    {"kOpenKeyFailed", nSite::kOpenKeyFailed, "protons\\driver\\tWinRegistryKey", 316},
    {"kValueTooLarge", nSite::kValueTooLarge, "protons\\driver\\tWinRegistryKey", 100},
    {"kQueryFailed", nSite::kQueryFailed, "protons\\driver\\tWinRegistryKey", 105},
};

TEST(ReportingSites, HaveTheirRecordedFileAndLine)
{
    for (const sPinnedSite& pinned : kPinnedSites) {
        EXPECT_STREQ(pinned.site.file, pinned.file) << pinned.name;
        EXPECT_EQ(pinned.site.line, pinned.line) << pinned.name;
    }
}

}  // namespace
