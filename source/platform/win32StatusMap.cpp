#include "source/platform/win32StatusMap.h"

namespace nPlatform {

void statusFromWin32Error(std::uint32_t windowsError, tStatusBlock& status, const char* file, std::uint32_t line)
{
    if (windowsError == ERROR_SUCCESS) {
        return;
    }
    setStatus(status, statusCodeOfWin32Error(windowsError), kStatusComponent, file, line);
}

void statusFromWin32Error(std::uint32_t windowsError, tStatusBlock& status, const sReportingSite& site)
{
    statusFromWin32Error(windowsError, status, site.file, site.line);
}

}  // namespace nPlatform
