// A registry key opened with the rights its maker asks for (the module asks only for KEY_READ),
// closed when the object goes.
#ifndef VOPXILUR_PLATFORM_TWINREGISTRYKEY_H
#define VOPXILUR_PLATFORM_TWINREGISTRYKEY_H

#include "source/platform/tStatusBlock.h"
#include "source/platform/windowsApi.h"

namespace nPlatform {

class tWinRegistryKey {
public:
    // Opens `subkey` of `parent`; a failure is recorded in `status`. Does nothing when
    // `status` already holds an error.
    tWinRegistryKey(HKEY parent, const char* subkey, REGSAM access, tStatusBlock& status);
    ~tWinRegistryKey();
    tWinRegistryKey(const tWinRegistryKey&) = delete;
    tWinRegistryKey& operator=(const tWinRegistryKey&) = delete;

    // Reads the raw bytes of value `name`, of whatever type, into `buffer`; a failure (also a
    // value larger than the buffer) is recorded in `status`. Does nothing when `status`
    // already holds an error.
    void getValue(const char* name, void* buffer, DWORD bufferSize, tStatusBlock& status) const;

private:
    HKEY key_ = nullptr;
};

}  // namespace nPlatform

#endif
