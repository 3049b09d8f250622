// Module-wide state: one of each per loaded module. All of it is declared here but the lock:
// gModuleLock, the critical section that guards the session manager and the count, and
// gModuleLockReady are in source/platform/moduleLock.h, beside the guard that takes the lock,
// as the platform layer creates it at load and cannot include the user layer.
//
// nVOPXILUR_16_0 is the module's versioned namespace, the one every name of the user layer
// lives in: 16_0 is the revision in that namespace's fixed name, like the 100 of the exported
// nVOPXIFINDER100_ names, and not this project's version (project(VERSION), which a release
// changes while the namespace stays).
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

// The load and unload steps, run by the module's static initialiser and its exit action,
// while no entry point can run. Lock: they create and delete it; neither takes it.
void loadModule();
void unloadModule();

}  // namespace nVOPXILUR_16_0

#endif
