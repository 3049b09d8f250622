// The machine named by the environment, built when the stand-in is loaded (see
// launch/machineLoader.h). A description that cannot be read is refused whole: the process
// stops before its own code runs, with the file and the place of the fault.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "launch/machineLoader.h"
#include "winstandin/control.h"

namespace nWinstandin {

namespace {

// The folder of this library, where the loader library lies beside it.
std::string ownFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&loadMachineFile), &info) == 0 || info.dli_fname == nullptr) {
        return ".";
    }
    const std::string file = info.dli_fname;
    const std::size_t slash = file.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

__attribute__((constructor)) void loadTheNamedMachine()
{
    const char* path = std::getenv(nLaunch::kMachineVariable);
    if (path == nullptr || path[0] == '\0') {
        return;
    }
    const std::string error = loadMachineFile(path);
    if (!error.empty()) {
        static_cast<void>(std::fprintf(stderr, "vopxi-sim: %s\n", error.c_str()));
        _exit(2);
    }
}

}  // namespace

std::string loadMachineFile(const std::string& path)
{
    const std::string loaderPath = ownFolder() + "/" + nLaunch::kMachineLoaderFileName;
    // Stays loaded: the machine it built lives in the stand-in, but its code may still run.
    void* loader = dlopen(loaderPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (loader == nullptr) {
        const char* why = dlerror();
        return "cannot load the machine loader " + loaderPath + " (" + (why != nullptr ? why : "unknown reason") + ")";
    }
    auto* entry = reinterpret_cast<nLaunch::tMachineLoaderEntry>(dlsym(loader, nLaunch::kMachineLoaderEntry));
    if (entry == nullptr) {
        return loaderPath + " has no " + nLaunch::kMachineLoaderEntry;
    }
    char error[1024] = {};
    return entry(path.c_str(), error, sizeof error) == 0 ? std::string() : std::string(error);
}

}  // namespace nWinstandin
