// vopxi-kit run: every program of the kit's manifest against one module, each in a job object of
// its own with its timeout, and one JUnit report of all their cases.
#ifndef VOPXILUR_TOOLS_KIT_KITRUN_H
#define VOPXILUR_TOOLS_KIT_KITRUN_H

#include <string>
#include <vector>

namespace nKit {

constexpr int kExitPassed = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// `arguments` follow "run": [--module PATH] [--junit FILE] [--filter PATTERN] [--jobs N]
// [--work FOLDER]. Prints one line per program and a summary; 0 only when nothing failed.
int runKit(const std::vector<std::string>& arguments);

}  // namespace nKit

#endif
