// Not built in this branch: the subcommand's own branch brings it.
#include "tools/kit/kitBench.h"

#include <cstdio>

namespace nKit {

int runBench(const std::vector<std::string>& /*arguments*/)
{
    static_cast<void>(std::fprintf(stderr, "vopxi-kit: bench is not built in this branch\n"));
    return 2;
}

}  // namespace nKit
