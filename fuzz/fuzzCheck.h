// What both fuzzers check besides their own models: a failed check ends the run as a crash
// (so libFuzzer keeps the input), the module's count and registry of lists agree with the
// lists the fuzzer holds, and the stand-in has no set or key left open.
#ifndef VOPXILUR_FUZZ_FUZZCHECK_H
#define VOPXILUR_FUZZ_FUZZCHECK_H

#include "simulation/winstandin/control.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "source/platform/moduleLock.h"
#include "source/user/cLurSessionManager.h"
#include "source/user/moduleState.h"
#include "toolkit/deviceTree/deviceTree.h"

namespace nFuzz {

[[noreturn]] inline void fail(const char* file, int line, const char* condition, const std::string& detail)
{
    static_cast<void>(std::fprintf(stderr, "%s:%d: check failed: %s\n  %s\n", file, line, condition, detail.c_str()));
    std::abort();
}

// `detail` is evaluated only when the check fails.
#define FUZZ_CHECK(condition, detail)                                \
    do {                                                             \
        if (!(condition)) {                                          \
            ::nFuzz::fail(__FILE__, __LINE__, #condition, (detail)); \
        }                                                            \
    } while (false)

// The module's lists, with the lock held, are exactly `openLists`, in that order.
inline void checkModuleLists(const std::vector<const void*>& openLists)
{
    using nVOPXILUR_16_0::gOpenListCount;
    using nVOPXILUR_16_0::gSessionManager;
    const nPlatform::tModuleLockGuard lock;
    FUZZ_CHECK(gOpenListCount == openLists.size(), "module counts " + std::to_string(gOpenListCount) +
                                                       " open lists, the host holds " +
                                                       std::to_string(openLists.size()));
    FUZZ_CHECK((gSessionManager != nullptr) == (gOpenListCount > 0),
               "session manager present with no list open, "
               "or missing with lists open");
    if (gSessionManager == nullptr) {
        return;
    }
    FUZZ_CHECK(gSessionManager->openLists.size() == openLists.size(),
               "registry holds " + std::to_string(gSessionManager->openLists.size()) + " lists");
    for (std::size_t i = 0; i < openLists.size(); ++i) {
        FUZZ_CHECK(gSessionManager->openLists[i].get() == openLists[i],
                   "registry entry " + std::to_string(i) + " is not the list opened in that place");
    }
}

// No device information set and no registry key stays open outside an open, none was closed
// that was never handed out, and the module lock is free.
inline void checkNoWindowsHandleOpen()
{
    const std::string handles = nWinstandin::openHandlesReport();
    if (nWinstandin::openDeviceInfoSets() != 0 || nWinstandin::openRegistryKeys() != 0 || !handles.empty()) {
        fail(__FILE__, __LINE__, "no set or key open, none closed that was not", handles);
    }
    const std::string sections = nWinstandin::criticalSectionsReport();
    if (!sections.empty()) {
        fail(__FILE__, __LINE__, "the module lock free between calls", sections);
    }
}

// Gives a device `present` and `absent` interfaces of the supported class (references
// "port0", "port1", ...) and `unrelated` present interfaces of another class.
inline void addInterfaces(nDeviceTree::tDeviceTree& tree, int device, int present, int absent, int unrelated)
{
    int port = 0;
    for (int i = 0; i < present; ++i) {
        tree.addInterface(device, nCommon::kPxieInterfaceClass, true, "port" + std::to_string(port++));
    }
    for (int i = 0; i < absent; ++i) {
        tree.addInterface(device, nCommon::kPxieInterfaceClass, false, "port" + std::to_string(port++));
    }
    for (int i = 0; i < unrelated; ++i) {
        tree.addInterface(device, nDeviceTree::kUnrelatedInterfaceClass, true, "other" + std::to_string(i));
    }
}

}  // namespace nFuzz

#endif
