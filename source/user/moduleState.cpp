#include "source/user/moduleState.h"

#include "source/platform/startUp/processEnding.h"

#if defined(_WIN32)
// libstdc++'s release of the memory it keeps for the life of the program.
namespace __gnu_cxx {
void __freeres() noexcept;
}
#endif

namespace nVOPXILUR_16_0 {

// Constant-initialised, so it is in place before any static initialiser runs.
nPlatform::tStatusBlock gLoadStatus = {nPlatform::kStatusBlockFullSize, 0, {}, {}, 0, {}};
cLurSessionManager* gSessionManager = nullptr;
std::uint32_t gOpenListCount = 0;
bool gModuleUnloaded = false;

void loadModule()
{
    gModuleUnloaded = false;
    nPlatform::createModuleLock(gLoadStatus);
}

// Unloading gives the lock back, then the C++ runtime's own memory, and nothing else: lists the
// host left open are not destroyed. From then on the module refuses every open.
void unloadModule()
{
    nPlatform::deleteModuleLock();
    gModuleUnloaded = true;
#if defined(_WIN32)
    // The DLL carries its own copy of libstdc++, which takes a block for the exception-handling
    // emergency pool when the DLL starts and would keep it past the unload: a host that loads
    // and unloads the module for every scan would lose that block (about 73 KB) each time.
    // Nothing in the module throws once it is unloading, so the pool can go now. Natively the
    // runtime is a shared library of the process's own and outlives the module. When the
    // process is ending, its memory goes with it: nothing is given back then.
    if (!nPlatform::gProcessEnding) {
        __gnu_cxx::__freeres();
    }
#endif
}

namespace {

// Its construction is the load step, its destruction (registered by the construction, and run
// when the module is unloaded) the unload step.
class cModuleLifetime {
public:
    cModuleLifetime() { loadModule(); }
    ~cModuleLifetime() { unloadModule(); }
    cModuleLifetime(const cModuleLifetime&) = delete;
    cModuleLifetime& operator=(const cModuleLifetime&) = delete;
};

cModuleLifetime gModuleLifetime;

}  // namespace

}  // namespace nVOPXILUR_16_0
