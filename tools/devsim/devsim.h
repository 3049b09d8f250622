// vopxi-devsim, the Windows side of the machine descriptions: makes the devices that a
// description lists as device nodes ROOT\VOPXISIM\nnnn in the registry (through the
// simulation's Windows device tree), lists them and removes them again (meant for Wine), and
// captures any machine's devices of the supported class as a description (only reading).
// Natively the same commands work on the stand-in's machine of the process, e.g. under vopxi-sim.
#ifndef VOPXILUR_TOOLS_DEVSIM_DEVSIM_H
#define VOPXILUR_TOOLS_DEVSIM_DEVSIM_H

#include <ostream>
#include <string>
#include <vector>

namespace nDevsim {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;  // the registry refused a change
constexpr int kExitUsage = 2;    // bad arguments or a bad machine description

// The whole command: `arguments` without the program name.
int runDevsim(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace nDevsim

#endif
