// vopxi-kit check-machine: the machine's own devices read by the module and a second time through
// CfgMgr32, compared interface by interface.
#ifndef VOPXILUR_TOOLS_KIT_CHECKMACHINE_H
#define VOPXILUR_TOOLS_KIT_CHECKMACHINE_H

#include <string>
#include <vector>

namespace nKit {

// `arguments` follow the subcommand's name; prints to standard output and error and gives the
// exit code.
int runCheckMachine(const std::vector<std::string>& arguments);

}  // namespace nKit

#endif
