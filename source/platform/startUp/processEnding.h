// Whether the module is being detached because the process ends, as the image's entry point
// learns it from the system.
#ifndef VOPXILUR_PLATFORM_STARTUP_PROCESSENDING_H
#define VOPXILUR_PLATFORM_STARTUP_PROCESSENDING_H

namespace nPlatform {

// True once the system detaches the module because the process is ending (not because the
// host unloads it): set by the image's entry point before the C runtime runs the exit actions.
// The process's other threads are gone by then and the system DLLs the module calls may be
// detached already, so the unload step gives back no memory. False natively and while the
// module is in use.
extern bool gProcessEnding;

}  // namespace nPlatform

#endif
