#include "platform/moduleLock.h"

#include <cstring>

namespace nPlatform {

namespace {
constexpr const char* kLockFile = "quarks/synchronization";
constexpr std::uint32_t kLockNoMemoryLine = 877;
}  // namespace

CRITICAL_SECTION gModuleLock;
bool gModuleLockReady = false;

void createModuleLock(tStatusBlock& loadStatus)
{
    std::memset(&gModuleLock, 0, sizeof gModuleLock);
    gModuleLockReady = false;
    if (tryInitializeCriticalSection(&gModuleLock)) {
        gModuleLockReady = true;
    } else {
        setStatus(loadStatus, kStatusMemoryFull, kStatusComponent, kLockFile, kLockNoMemoryLine);
    }
}

void deleteModuleLock()
{
    if (gModuleLockReady) {
        DeleteCriticalSection(&gModuleLock);
        gModuleLockReady = false;
    }
}

}  // namespace nPlatform
