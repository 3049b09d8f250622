// vopxi-kit: the conformance kit's runner. `run` runs the kit's test programs against a module,
// `check-machine` reads this machine's devices two ways, `bench` times the module against the bare
// walk.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/kit/checkMachine.h"
#include "tools/kit/kitBench.h"
#include "tools/kit/kitRun.h"

namespace {

constexpr const char* kUsage =
    "Usage: vopxi-kit run [--module PATH] [--junit FILE] [--filter PATTERN] [--jobs N] [--work FOLDER]\n"
    "       vopxi-kit check-machine [--module PATH]\n"
    "       vopxi-kit bench [...]\n";

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty()) {
        static_cast<void>(std::fputs(kUsage, stderr));
        return nKit::kExitUsage;
    }
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    if (arguments.front() == "run") {
        return nKit::runKit(rest);
    }
    if (arguments.front() == "check-machine") {
        return nKit::runCheckMachine(rest);
    }
    if (arguments.front() == "bench") {
        return nKit::runBench(rest);
    }
    if (arguments.front() == "--help" || arguments.front() == "-h") {
        static_cast<void>(std::fputs(kUsage, stdout));
        return nKit::kExitPassed;
    }
    static_cast<void>(std::fprintf(stderr, "vopxi-kit: no command %s\n%s", arguments.front().c_str(), kUsage));
    return nKit::kExitUsage;
}
