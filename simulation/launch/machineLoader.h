// The stand-in takes its machine from a description named by the environment: when a process
// starts with VOPXI_SIM_MACHINE set, the stand-in loads the machine loader library beside it
// (libvopxi-sim-machine.so) and has it build the machine before anything else runs, so that any
// host program sees a simulated chassis. vopxi-sim sets the variable; vopxi-find --machine asks
// the stand-in for the same load. The variable belongs to the simulation: the module has none.
#ifndef VOPXILUR_SIMULATION_LAUNCH_MACHINELOADER_H
#define VOPXILUR_SIMULATION_LAUNCH_MACHINELOADER_H

#include <cstddef>

namespace nLaunch {

constexpr const char* kMachineVariable = "VOPXI_SIM_MACHINE";
constexpr const char* kMachineLoaderFileName = "libvopxi-sim-machine.so";
// The loader library's one entry point: reads the description at `path` whole and, when it is
// valid, makes it the stand-in's machine. Returns 0, or 1 with the reason (the file and the
// place of the fault) in `error`.
constexpr const char* kMachineLoaderEntry = "vopxiSimLoadMachine";
using tMachineLoaderEntry = int (*)(const char* path, char* error, std::size_t errorSize);

}  // namespace nLaunch

#endif
