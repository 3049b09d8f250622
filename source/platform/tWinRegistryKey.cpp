#include "source/platform/tWinRegistryKey.h"

#include "source/platform/reportingSites.h"
#include "source/platform/win32StatusMap.h"

namespace nPlatform {

tWinRegistryKey::tWinRegistryKey(HKEY parent, const char* subkey, REGSAM access, tStatusBlock& status)
{
    if (isError(status)) {
        return;
    }
    HKEY opened = nullptr;
    const LSTATUS result = RegOpenKeyExA(parent, subkey, 0, access, &opened);
    if (result != ERROR_SUCCESS) {
        statusFromWin32Error(static_cast<std::uint32_t>(result), status, nSite::kOpenKeyFailed);
        return;
    }
    key_ = opened;
}

tWinRegistryKey::~tWinRegistryKey()
{
    if (key_ != nullptr) {
        RegCloseKey(key_);
    }
}

void tWinRegistryKey::getValue(const char* name, void* buffer, DWORD bufferSize, tStatusBlock& status) const
{
    if (isError(status)) {
        return;
    }
    DWORD type = REG_NONE;
    DWORD size = bufferSize;
    const LSTATUS result = RegQueryValueExA(key_, name, nullptr, &type, static_cast<LPBYTE>(buffer), &size);
    // Handled apart because the Windows error map has no row for ERROR_MORE_DATA, which would
    // otherwise be recorded as kStatusGeneralFailure.
    if (result == ERROR_MORE_DATA) {
        setStatus(status, kStatusBufferTooSmall, nSite::kValueTooLarge);
    } else if (result != ERROR_SUCCESS) {
        statusFromWin32Error(static_cast<std::uint32_t>(result), status, nSite::kQueryFailed);
    }
}

}  // namespace nPlatform
