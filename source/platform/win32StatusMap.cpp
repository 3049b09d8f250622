#include "platform/win32StatusMap.h"

#include "platform/windowsApi.h"

namespace nPlatform {

// Row order matters only for reading; no Windows error occurs twice.
const sWin32StatusRow kWin32StatusMap[] = {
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
const std::size_t kWin32StatusMapRows = sizeof kWin32StatusMap / sizeof kWin32StatusMap[0];

void statusFromWin32Error(std::uint32_t windowsError, tStatusBlock& status, const char* file, std::uint32_t line)
{
    if (windowsError == ERROR_SUCCESS) {
        return;
    }
    std::int32_t code = kStatusGeneralFailure;
    for (std::size_t row = 1; row < kWin32StatusMapRows; ++row) {
        if (kWin32StatusMap[row].windowsError == windowsError) {
            code = kWin32StatusMap[row].statusCode;
            break;
        }
    }
    setStatus(status, code, kStatusComponent, file, line);
}

}  // namespace nPlatform
