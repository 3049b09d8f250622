// vopxi-sim FILE -- PROGRAM [ARGUMENTS...]: runs PROGRAM with the Windows stand-in holding the
// machine described in FILE, so that any host of the native module sees that machine. The
// description is checked whole first; then PROGRAM replaces this process with
// VOPXI_SIM_MACHINE naming the file, which the stand-in reads when it is loaded.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "launch/machineLoader.h"
#include "machine/machine.h"

namespace {

const char* const kUsage =
    "Usage: vopxi-sim FILE -- PROGRAM [ARGUMENTS...]\n"
    "Runs PROGRAM on the simulated Windows of the native build, holding the machine described\n"
    "in FILE (JSON), for example a capture made with 'vopxi-devsim capture'.\n"
    "\n"
    "Exit status: that of PROGRAM; 2 bad usage or machine description, 127 PROGRAM did not start.\n";

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    if (arguments.size() < 3 || arguments[1] != "--") {
        std::cerr << "vopxi-sim: bad usage\n" << kUsage;
        return 2;
    }
    try {
        nMachine::loadMachine(arguments[0]);
    } catch (const nMachine::tMachineError& error) {
        std::cerr << "vopxi-sim: " << error.what() << '\n';
        return 2;
    }
    // The program may change its folder; the stand-in reads the file by its full path.
    char full[PATH_MAX];
    if (realpath(arguments[0].c_str(), full) == nullptr || setenv(nLaunch::kMachineVariable, full, 1) != 0) {
        std::cerr << "vopxi-sim: " << arguments[0] << ": " << std::strerror(errno) << '\n';
        return 2;
    }
    execvp(argv[3], argv + 3);
    std::cerr << "vopxi-sim: cannot run " << argv[3] << ": " << std::strerror(errno) << '\n';
    return 127;
}
