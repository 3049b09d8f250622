// The module a kit command checks: --module PATH, else the environment's VOPXILUR_MODULE (the
// full path of the DLL under test, which the kit's runner and ctest set), else the module beside
// the running program.
#ifndef VOPXILUR_TOOLS_KIT_MODULEUNDERTEST_H
#define VOPXILUR_TOOLS_KIT_MODULEUNDERTEST_H

#include <cstdlib>
#include <string>
#include <vector>

#include "toolkit/host/moduleLoader.h"

namespace nKit {

struct sKitArguments {
    std::string modulePath;
    bool quick = false;  // bench: fewer rounds
    // The first argument not understood, empty when every one was.
    std::string bad;
};

// Reads --module PATH (and, when `withQuick`, --quick).
inline sKitArguments kitArguments(const std::vector<std::string>& arguments, bool withQuick)
{
    sKitArguments read;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        if (arguments[at] == "--module" && at + 1 < arguments.size() && !arguments[at + 1].empty()) {
            read.modulePath = arguments[++at];
        } else if (withQuick && arguments[at] == "--quick") {
            read.quick = true;
        } else {
            read.bad = arguments[at];
            return read;
        }
    }
    if (read.modulePath.empty()) {
        const char* fromEnvironment = std::getenv("VOPXILUR_MODULE");
        read.modulePath =
            fromEnvironment != nullptr && fromEnvironment[0] != '\0' ? fromEnvironment : nHost::defaultModulePath();
    }
    return read;
}

}  // namespace nKit

#endif
