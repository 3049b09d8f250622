// Translation of Windows error codes into the module's status codes.
#ifndef VOPXILUR_PLATFORM_WIN32STATUSMAP_H
#define VOPXILUR_PLATFORM_WIN32STATUSMAP_H

#include <cstddef>
#include <cstdint>

#include "platform/tStatusBlock.h"

namespace nPlatform {

struct sWin32StatusRow {
    std::uint32_t windowsError;
    std::int32_t statusCode;
};

// The map's rows, and their number (counted from the rows where they are written).
extern const sWin32StatusRow kWin32StatusMap[];
extern const std::size_t kWin32StatusMapRows;

// Records the status code of `windowsError` (kStatusGeneralFailure for an error the map lacks)
// with component "vopxilur" and the given file and line. Error 0 records nothing.
void statusFromWin32Error(std::uint32_t windowsError, tStatusBlock& status, const char* file, std::uint32_t line);

}  // namespace nPlatform

#endif
