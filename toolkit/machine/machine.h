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
#ifndef VOPXILUR_TOOLKIT_MACHINE_MACHINE_H
#define VOPXILUR_TOOLKIT_MACHINE_MACHINE_H

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/device.h"
#include "common/text.h"
#include "deviceTree/deviceTree.h"

namespace nMachine {

// A described device is the simulation's device value; its name is the description's own
// text (or, captured, the device's instance identifier).
using nSimulation::sDevice;
using nSimulation::sInterface;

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
// Reads the description at `path` whole, then makes it the platform's machine in place of every
// simulated device. Throws tMachineError, changing nothing, when the file cannot be read.
sMachine holdMachine(const std::string& path);

// The description as JSON text, in the form the reader takes back: interfaces with class,
// presence and reference string; both keys stated; each value as a string when it is a REG_SZ
// of printable ASCII with one NUL at its end, else with its type and exact bytes. Reading the
// text gives the same machine.
std::string writeMachine(const sMachine& machine);

// The machine's devices as the registry holds them now: every device with an interface of the
// supported class, present or not, with those interfaces in enumeration order, whether its
// hardware key and DeviceProperties key exist, and modelName, manufacturerName and
// serialNumber with their exact types and bytes. Nothing else is read, and nothing written.
// A device's name is its instance identifier, except for a simulated device, whose identifier
// says nothing. Throws tCaptureError when a read fails for another reason than a missing key
// or value.
sMachine captureMachine();

class tCaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Replaces each serialNumber by a placeholder of the same length and type: every byte but the
// NULs becomes a digit or letter, the same serial number always the same placeholder, different
// ones different placeholders. The serial number is also replaced where a device's name holds it.
void anonymizeSerialNumbers(sMachine& machine);

// The class word of the file for the two known classes, else the GUID in braces.
std::string interfaceClassText(const GUID& guid);

}  // namespace nMachine

#endif
