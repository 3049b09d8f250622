// The translation of Windows error codes into status codes, row by row. The rows are a value
// of the system: the module's statusFromWin32Error reads them, and vopxi-find --explain
// compiles this header (it needs only the Windows API and the public header) to name the status
// that the module records for a Windows error.
#ifndef VOPXILUR_PLATFORM_WIN32STATUSTABLE_H
#define VOPXILUR_PLATFORM_WIN32STATUSTABLE_H

#include <cstddef>
#include <cstdint>
#include <iterator>

#include <vopxilur/vopxilur.h>
#include "source/platform/windowsApi.h"

namespace nPlatform {

struct sWin32StatusRow {
    std::uint32_t windowsError;
    std::int32_t statusCode;
};

// Row order matters only for reading; no Windows error occurs twice. Row 0 is success; an
// error that no row names becomes kStatusGeneralFailure.
inline constexpr sWin32StatusRow kWin32StatusMap[] = {
    {ERROR_SUCCESS, 0},
    {ERROR_IO_PENDING, kStatusPending},
    {ERROR_NOT_ENOUGH_MEMORY, kStatusMemoryFull},
    {ERROR_NO_SYSTEM_RESOURCES, kStatusMemoryFull},
    {ERROR_NOT_SUPPORTED, kStatusFeatureNotSupported},
    {ERROR_INVALID_FUNCTION, kStatusFeatureNotSupported},
    {ERROR_GEN_FAILURE, kStatusGeneralFailure},
    {ERROR_IO_DEVICE, kStatusGeneralFailure},
    {ERROR_INVALID_PARAMETER, kStatusInvalidParameter},
    {ERROR_FILE_NOT_FOUND, kStatusNotFound},
    {ERROR_SEM_TIMEOUT, kStatusTimeout},
    {ERROR_INTERNAL_ERROR, kStatusInternalError},
    {ERROR_ACCESS_DENIED, kStatusAccessDenied},
    {ERROR_NOT_READY, kStatusNotReady},
    {ERROR_DEVICE_REMOVED, kStatusDeviceRemoved},
    {ERROR_HANDLE_EOF, kStatusEndOfData},
    {ERROR_INSUFFICIENT_BUFFER, kStatusBufferTooSmall},
    {ERROR_INSUFFICIENT_POWER, kStatusInsufficientPower},
    {ERROR_ALREADY_EXISTS, kStatusAlreadyExists},
    {static_cast<std::uint32_t>(ERROR_KEY_DOES_NOT_EXIST), kStatusNotFound},
    {WAIT_TIMEOUT, kStatusTimeout},
    {ERROR_BUSY, kStatusBusy},
};
constexpr std::size_t kWin32StatusMapRows = std::size(kWin32StatusMap);

// The status code recorded for a nonzero Windows error.
constexpr std::int32_t statusCodeOfWin32Error(std::uint32_t windowsError)
{
    for (std::size_t row = 1; row < kWin32StatusMapRows; ++row) {
        if (kWin32StatusMap[row].windowsError == windowsError) {
            return kWin32StatusMap[row].statusCode;
        }
    }
    return kStatusGeneralFailure;
}

}  // namespace nPlatform

#endif
