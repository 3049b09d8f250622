#include "user/moduleState.h"

namespace nVOPXILUR_16_0 {

// Constant-initialised, so it is in place before any static initialiser runs.
nPlatform::tStatusBlock gLoadStatus = {nPlatform::kStatusBlockFullSize, 0, {}, {}, 0, {}};
cLurSessionManager* gSessionManager = nullptr;
std::uint32_t gOpenListCount = 0;

void loadModule()
{
    nPlatform::createModuleLock(gLoadStatus);
}

// Unloading gives the lock back and nothing else: lists the host left open are not destroyed.
void unloadModule()
{
    nPlatform::deleteModuleLock();
}

namespace {

// Its construction is the load step, its destruction (registered by the construction, and run
// when the module is unloaded) the unload step.
struct tModuleLifetime {
    tModuleLifetime() { loadModule(); }
    ~tModuleLifetime() { unloadModule(); }
    tModuleLifetime(const tModuleLifetime&) = delete;
    tModuleLifetime& operator=(const tModuleLifetime&) = delete;
};

const tModuleLifetime gModuleLifetime;

}  // namespace

}  // namespace nVOPXILUR_16_0
