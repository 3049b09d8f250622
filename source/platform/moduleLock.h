// The module lock: one Windows critical section that serialises all work on module state,
// created when the module loads and deleted when it unloads. The state it guards (the session
// manager, its open lists and their count) and the rest of the module's state are declared in
// source/user/moduleState.h.
#ifndef VOPXILUR_PLATFORM_MODULELOCK_H
#define VOPXILUR_PLATFORM_MODULELOCK_H

#include "source/platform/tStatusBlock.h"
#include "source/platform/windowsApi.h"

namespace nPlatform {

extern CRITICAL_SECTION gModuleLock;
// True once gModuleLock is initialised; false when that failed, and again after unloading.
// Written only while the module loads or unloads, when no entry point can run.
extern bool gModuleLockReady;

// Zeroes the lock's storage and initialises it. When the system runs out of memory there,
// records kStatusMemoryFull in `loadStatus` and leaves the lock unusable.
void createModuleLock(tStatusBlock& loadStatus);

// Deletes the lock if it was created.
void deleteModuleLock();

// Holds gModuleLock for its lifetime. Only for use while gModuleLockReady is true.
class tModuleLockGuard {
public:
    tModuleLockGuard() { EnterCriticalSection(&gModuleLock); }
    ~tModuleLockGuard() { LeaveCriticalSection(&gModuleLock); }
    tModuleLockGuard(const tModuleLockGuard&) = delete;
    tModuleLockGuard& operator=(const tModuleLockGuard&) = delete;
};

}  // namespace nPlatform

#endif
