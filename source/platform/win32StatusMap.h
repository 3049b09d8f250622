// Translation of Windows error codes into the module's status codes.
#ifndef VOPXILUR_PLATFORM_WIN32STATUSMAP_H
#define VOPXILUR_PLATFORM_WIN32STATUSMAP_H

#include <cstddef>
#include <cstdint>

#include "source/platform/tStatusBlock.h"
#include "source/platform/win32StatusTable.h"

namespace nPlatform {

// Records the status code of `windowsError` (kStatusGeneralFailure for an error the map lacks)
// with component "vopxilur" and the file identifier and line of the reporting site. Error 0
// records nothing.
void statusFromWin32Error(std::uint32_t windowsError, tStatusBlock& status, const sReportingSite& site);

}  // namespace nPlatform

#endif
