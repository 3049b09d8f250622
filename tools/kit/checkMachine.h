// vopxi-kit check-machine [--module PATH]: this machine's own devices of the supported class, read
// two ways, and compared interface by interface. Only reads.
//
// The first reading is the module's: its list, and the explanation's walk of SetupAPI that
// `vopxi-find --explain` prints, a verdict per interface. The second reading goes through another
// API family, CfgMgr32: the present interfaces of the class (CM_Get_Device_Interface_List), each
// one's device (its instance identifier through CM_Get_Device_Interface_PropertyW, where the
// system has it, else from the interface's path; CM_Locate_DevNode), the device's hardware key
// (CM_Open_DevNode_Key) and its DeviceProperties values, decided by the module's rules. Each
// interface where they differ, and each item of the module that the second reading does not
// list, is a disagreement named by its device and the explanation's verdicts.
#ifndef VOPXILUR_TOOLS_KIT_CHECKMACHINE_H
#define VOPXILUR_TOOLS_KIT_CHECKMACHINE_H

#include <ostream>
#include <string>
#include <vector>

namespace nKit {

constexpr int kCheckAgrees = 0;
constexpr int kCheckDisagrees = 1;  // or the module did not load or list
constexpr int kCheckUsage = 2;
constexpr int kCheckSkipped = 3;  // the second reading cannot be made here (says why)

// `arguments` without the command's name.
int runCheckMachine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
// The same, on standard output and standard error.
int runCheckMachine(const std::vector<std::string>& arguments);

}  // namespace nKit

#endif
