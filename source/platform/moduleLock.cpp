#include "source/platform/moduleLock.h"

#include <cstring>

#include "source/platform/reportingSites.h"
#include "source/platform/tryInitializeCriticalSection.h"

namespace nPlatform {

CRITICAL_SECTION gModuleLock;
bool gModuleLockReady = false;

void createModuleLock(tStatusBlock& loadStatus)
{
    std::memset(&gModuleLock, 0, sizeof gModuleLock);
    gModuleLockReady = false;
    if (tryInitializeCriticalSection(&gModuleLock)) {
        gModuleLockReady = true;
    } else {
        setStatus(loadStatus, kStatusMemoryFull, nSite::kLockNoMemory);
    }
}

void deleteModuleLock()
{
    if (gModuleLockReady) {
        DeleteCriticalSection(&gModuleLock);
        // Makes a repeated call do nothing.
        gModuleLockReady = false;
    }
}

}  // namespace nPlatform
