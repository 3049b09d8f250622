// vopxi-kit bench: the module's open and close against the bare walk of the same calls.
#ifndef VOPXILUR_TOOLS_KIT_KITBENCH_H
#define VOPXILUR_TOOLS_KIT_KITBENCH_H

#include <string>
#include <vector>

namespace nKit {

// `arguments` follow the subcommand's name; prints to standard output and error and gives the
// exit code.
int runBench(const std::vector<std::string>& arguments);

}  // namespace nKit

#endif
