// Whether a status record names a given reporting site as the place of its report.
#ifndef VOPXILUR_TESTS_SUPPORT_RECORDEDAT_H
#define VOPXILUR_TESTS_SUPPORT_RECORDEDAT_H

#include <gtest/gtest.h>

#include <cstring>

#include "source/platform/reportingSites.h"
#include "source/platform/tStatusBlock.h"

namespace nSupport {

// EXPECT_TRUE(recordedAt(status, nPlatform::nSite::kNoListItem)): component, file and line.
inline ::testing::AssertionResult recordedAt(const nPlatform::tStatusBlock& status,
                                             const nPlatform::sReportingSite& site)
{
    if (std::strcmp(status.component, nPlatform::kStatusComponent) == 0 && std::strcmp(status.file, site.file) == 0 &&
        status.line == site.line) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "recorded by \"" << status.component << "\" at \"" << status.file
                                         << "\" line " << status.line << ", expected \"" << site.file << "\" line "
                                         << site.line;
}

}  // namespace nSupport

#endif
