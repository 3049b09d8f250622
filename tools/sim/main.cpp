// vopxi-sim FILE -- PROGRAM [ARGUMENTS...]: runs PROGRAM with the Windows stand-in holding the
// machine described in FILE, so that any host of the native module sees that machine. The
// description is checked whole first; then PROGRAM replaces this process with
// VOPXI_SIM_MACHINE naming the file and the machine library preloaded (LD_PRELOAD), which builds
// the machine when the program starts (see machineAtStart.h).
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "tools/sim/machineAtStart.h"

namespace {

const char* const kUsage =
    "Usage: vopxi-sim FILE -- PROGRAM [ARGUMENTS...]\n"
    "Runs PROGRAM on the simulated Windows of the native build, holding the machine described\n"
    "in FILE (JSON), for example a capture made with 'vopxi-devsim capture'.\n"
    "\n"
    "Exit status: that of PROGRAM; 2 bad usage or machine description, 127 PROGRAM did not start.\n";

// The machine library's file, as this process loaded it; empty when it cannot be told.
std::string machineLibraryPath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&vopxiSimCheckMachine), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    char full[PATH_MAX];
    return realpath(info.dli_fname, full) != nullptr ? std::string(full) : std::string();
}

// LD_PRELOAD with the machine library first (after what must precede it in a sanitizer build),
// then whatever the environment preloads already.
std::string preloadList(const std::string& library)
{
    std::string list = library;
#if defined(VOPXI_SIM_PRELOAD_FIRST)
    list = std::string(VOPXI_SIM_PRELOAD_FIRST) + " " + list;
#endif
    const char* already = std::getenv("LD_PRELOAD");
    if (already != nullptr && already[0] != '\0') {
        list += std::string(" ") + already;
    }
    return list;
}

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
    char error[1024] = {};
    if (vopxiSimCheckMachine(arguments[0].c_str(), error, sizeof error) != 0) {
        std::cerr << "vopxi-sim: " << error << '\n';
        return 2;
    }
    const std::string library = machineLibraryPath();
    if (library.empty()) {
        std::cerr << "vopxi-sim: cannot tell where its machine library is\n";
        return 2;
    }
    // LD_PRELOAD separates its entries by spaces and colons.
    if (library.find_first_of(" :") != std::string::npos) {
        std::cerr << "vopxi-sim: cannot preload " << library << ": its path holds a space or a colon\n";
        return 2;
    }
    // The program may change its folder; the library reads the file by its full path.
    char full[PATH_MAX];
    if (realpath(arguments[0].c_str(), full) == nullptr || setenv(nSim::kMachineVariable, full, 1) != 0 ||
        setenv("LD_PRELOAD", preloadList(library).c_str(), 1) != 0) {
        std::cerr << "vopxi-sim: " << arguments[0] << ": " << std::strerror(errno) << '\n';
        return 2;
    }
    execvp(argv[3], argv + 3);
    std::cerr << "vopxi-sim: cannot run " << argv[3] << ": " << std::strerror(errno) << '\n';
    return 127;
}
