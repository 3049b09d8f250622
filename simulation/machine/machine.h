// A simulated machine described in a JSON file: its devices, their interfaces and their
// DeviceProperties values. A description is read and checked whole before anything of it is
// applied to a device tree, so a faulty file leaves the tree as it was.
//
//   {
//     "description": "optional text",
//     "devices": [
//       {
//         "name": "optional text",
//         "interfaces": ["supported", {"class": "{guid}", "present": false, "reference": "port1"}],
//         "hardwareKey": true,            optional
//         "devicePropertiesKey": true,    optional
//         "properties": {
//           "modelName": "VO PXIe-9731",                      a REG_SZ with its NUL
//           "serialNumber": {"type": "REG_BINARY", "bytes": "56 4f"},
//           "manufacturerName": null                          absent, as if left out
//         }
//       }
//     ]
//   }
//
// An interface is a class ("supported", "unrelated" or a GUID in braces) or an object with
// "class", "present" (default true) and "reference" (default empty). The hardware key exists
// when asked for or when the device has the DeviceProperties key, which exists when asked for
// or when any value is stored.
#ifndef VOPXILUR_SIMULATION_MACHINE_MACHINE_H
#define VOPXILUR_SIMULATION_MACHINE_MACHINE_H

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "deviceTree/deviceTree.h"

namespace nMachine {

struct sInterface {
    GUID interfaceClass;
    bool present;
    std::string reference;
};

struct sDevice {
    std::string name;
    std::vector<sInterface> interfaces;
    bool hardwareKey = false;
    bool devicePropertiesKey = false;
    // Stored values in file order; values given as null are not here.
    std::vector<std::pair<std::string, nSimulation::sRegistryValue>> properties;
};

struct sMachine {
    std::string description;
    std::vector<sDevice> devices;
};

// A description that cannot be read or is not valid. The message names the file and either
// the byte position of a syntax error or the JSON path of the element at fault.
class tMachineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a description from `text`; `source` names it in error messages.
sMachine parseMachine(const std::string& text, const std::string& source);
// Reads the description in the file at `path`.
sMachine loadMachine(const std::string& path);
// Makes the machine's devices in `tree`, in file order.
void applyMachine(const sMachine& machine, nSimulation::tDeviceTree& tree);

// A GUID in braces, as in the file ("{7d5fbccc-02cc-439c-a98d-ccded9360d4e}").
std::string guidText(const GUID& guid);
// The class word of the file for the two known classes, else the GUID in braces.
std::string interfaceClassText(const GUID& guid);

}  // namespace nMachine

#endif
