// libvopxi-sim-machine.so: the machine reader and the device tree, for the stand-in to call
// when a process starts with a machine named (see machineLoader.h).
#include "launch/machineLoader.h"

#include <cstdio>
#include <exception>

#include "machine/machine.h"

extern "C" __attribute__((visibility("default"))) int vopxiSimLoadMachine(const char* path, char* error,
                                                                          std::size_t errorSize)
{
    try {
        nMachine::holdMachine(path);
        return 0;
    } catch (const std::exception& failure) {
        static_cast<void>(std::snprintf(error, errorSize, "%s", failure.what()));
        return 1;
    }
}
