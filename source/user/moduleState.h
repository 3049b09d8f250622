// Module-wide state: one of each per loaded module.
#ifndef VOPXILUR_USER_MODULESTATE_H
#define VOPXILUR_USER_MODULESTATE_H

#include <cstdint>

#include "source/platform/moduleLock.h"
#include "source/platform/tStatusBlock.h"

namespace nVOPXILUR_16_0 {

class cLurSessionManager;

// Outcome of loading; merged into every open. Written only while the module loads.
extern nPlatform::tStatusBlock gLoadStatus;
// The one session manager, non-null exactly while a list is open. Guarded by gModuleLock.
extern cLurSessionManager* gSessionManager;
// Number of open lists. Guarded by gModuleLock.
extern std::uint32_t gOpenListCount;
// True once the unload step has run: the lock is gone, and when the process is ending so may be
// the system DLLs the module calls. Written only while the module loads or unloads.
extern bool gModuleUnloaded;

// The load and unload steps, run by the module's static initialiser and its exit action.
void loadModule();
void unloadModule();

}  // namespace nVOPXILUR_16_0

#endif
