#include "source/platform/win32StatusMap.h"

namespace nPlatform {

void statusFromWin32Error(std::uint32_t windowsError, tStatusBlock& status, const sReportingSite& site)
{
    if (windowsError == ERROR_SUCCESS) {
        return;
    }
    setStatus(status, statusCodeOfWin32Error(windowsError), kStatusComponent, site.file, site.line);
}

}  // namespace nPlatform
