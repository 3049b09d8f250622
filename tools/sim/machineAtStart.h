// vopxi-sim's machine library (libvopxi-sim-machine.so): when a process starts with
// VOPXI_SIM_MACHINE naming a machine description, the library builds that machine in the
// stand-in before the program's own code runs, so that any host of the native module sees a
// simulated chassis. vopxi-sim preloads it into the program it runs. It stands above the stand-in
// and the toolkit's machine descriptions and links both; the stand-in knows nothing of it.
#ifndef VOPXILUR_TOOLS_SIM_MACHINEATSTART_H
#define VOPXILUR_TOOLS_SIM_MACHINEATSTART_H

#include <cstddef>

namespace nSim {

constexpr const char* kMachineVariable = "VOPXI_SIM_MACHINE";

}  // namespace nSim

// Reads the description at `path` whole, as the library does at start-up, and changes nothing.
// Returns 0, or 1 with the reason (the file and the place of the fault) in `error`. vopxi-sim
// checks a description with it, and finds the library's file by it.
extern "C" __attribute__((visibility("default"))) int vopxiSimCheckMachine(const char* path, char* error,
                                                                           std::size_t errorSize);

#endif
