// Not built in this branch: the subcommand's own branch brings it.
#include "tools/kit/checkMachine.h"

#include <cstdio>

namespace nKit {

int runCheckMachine(const std::vector<std::string>& /*arguments*/)
{
    static_cast<void>(std::fprintf(stderr, "vopxi-kit: check-machine is not built in this branch\n"));
    return 2;
}

}  // namespace nKit
