// The instructions of one open and close of the module and of one bare walk, on each of the
// benchmark machines, as callgrind counts them (which the machine's load does not change).
// Run under valgrind --tool=callgrind by bench/count-instructions.py: for each machine size it
// runs ROUNDS opens and closes, then ROUNDS bare walks, and dumps callgrind's counts after each
// loop under the names "module/N" and "bare/N". Outside valgrind the dumps do nothing.
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <vopxilur/vopxilur.h>
#include "bench/machines.h"
#include "bench/openAndClose.h"
#include "toolkit/moduleWalk/moduleWalk.h"

namespace {

void dump(const char* kind, int devices)
{
    char name[32];
    static_cast<void>(std::snprintf(name, sizeof name, "%s/%d", kind, devices));
    CALLGRIND_DUMP_STATS_AT(name);
}

}  // namespace

int main(int argc, char** argv)
{
    char* end = nullptr;
    const long rounds = argc > 1 ? std::strtol(argv[1], &end, 10) : 5;
    if (argc > 2 || (argc > 1 && *end != '\0') || rounds < 1 || rounds > 1000000) {
        static_cast<void>(std::fprintf(stderr, "usage: %s [ROUNDS]   (1 to 1000000, default 5)\n", argv[0]));
        return 2;
    }
    const std::unique_ptr<nDeviceTree::tDeviceTree> tree = nDeviceTree::makeDeviceTree();
    for (const int devices : nBench::kMachineSizes) {
        nBench::buildMachine(*tree, devices);
        // Once each first, so that neither loop pays for growth that the other one left done.
        if (nBench::openAndClose() != static_cast<std::uint32_t>(devices) ||
            nModuleWalk::discoveryPass() != static_cast<std::size_t>(devices)) {
            static_cast<void>(
                std::fprintf(stderr, "the module or the bare walk did not find the %d devices\n", devices));
            return 1;
        }
        CALLGRIND_ZERO_STATS;
        for (long i = 0; i < rounds; ++i) {
            nBench::openAndClose();
        }
        dump("module", devices);
        for (long i = 0; i < rounds; ++i) {
            nModuleWalk::discoveryPass();
        }
        dump("bare", devices);
        static_cast<void>(std::printf("%d devices: %ld rounds\n", devices, rounds));
    }
    tree->clear();
    return 0;
}
