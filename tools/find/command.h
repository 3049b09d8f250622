// The vopxi-find command: its arguments, what it prints where, and its exit code. main() hands
// it the arguments; the tests call it in-process.
#ifndef VOPXILUR_TOOLS_FIND_COMMAND_H
#define VOPXILUR_TOOLS_FIND_COMMAND_H

#include <ostream>
#include <string>
#include <vector>

namespace nFind {

// Exit codes of vopxi-find.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;  // the module did not load, returned an error, or differs from the explanation
constexpr int kExitUsage = 2;    // bad arguments or a bad machine description

// The whole command: `arguments` without the program name.
int runFinder(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace nFind

#endif
