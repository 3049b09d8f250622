// libvopxi-sim-machine.so: the machine that VOPXI_SIM_MACHINE names, built when the library is
// loaded (see machineAtStart.h). A description that cannot be read is refused whole: the process
// stops before its own code runs, with the file and the place of the fault.
#include "tools/sim/machineAtStart.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "toolkit/machine/machine.h"

namespace {

__attribute__((constructor)) void buildTheNamedMachine()
{
    const char* path = std::getenv(nSim::kMachineVariable);
    if (path == nullptr || path[0] == '\0') {
        return;
    }
    try {
        nMachine::holdMachine(path);
    } catch (const std::exception& failure) {
        static_cast<void>(std::fprintf(stderr, "vopxi-sim: %s\n", failure.what()));
        _exit(2);
    }
}

}  // namespace

int vopxiSimCheckMachine(const char* path, char* error, std::size_t errorSize)
{
    try {
        nMachine::loadMachine(path);
        return 0;
    } catch (const std::exception& failure) {
        static_cast<void>(std::snprintf(error, errorSize, "%s", failure.what()));
        return 1;
    }
}
