// vopxi-kit bench [--module PATH] [--quick]: the module's open and close against the bare walk
// of the same SetupAPI and registry calls (toolkit/moduleWalk), first on this machine's own
// devices, then on the simulated machine inside the process (every size `make bench` measures),
// as the ratio of the medians of one run, in the table `make bench` writes. A benchmark: the
// figures are printed, never held to a limit; it fails only when the module does not load or
// finds another number of devices than the bare walk.
#ifndef VOPXILUR_TOOLS_KIT_KITBENCH_H
#define VOPXILUR_TOOLS_KIT_KITBENCH_H

#include <ostream>
#include <string>
#include <vector>

namespace nKit {

constexpr int kBenchDone = 0;
constexpr int kBenchFailed = 1;
constexpr int kBenchUsage = 2;

// `arguments` without the command's name.
int runBench(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
// The same, on standard output and standard error.
int runBench(const std::vector<std::string>& arguments);

}  // namespace nKit

#endif
