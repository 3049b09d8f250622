// A simulated machine described in a JSON file: its devices, their interfaces and their
// DeviceProperties values. A description is read and checked whole before anything of it is
// applied to a device tree, so a faulty file leaves the tree as it was.
//
//   {
//     "description": "optional text",
//     "devices": [
//       {
//         "name": "optional text",
//         "location": "PXI slot 2",       optional, as "description" and "friendlyName": the
//                                         device's own registry properties, each a string
//                                         (a REG_SZ with its NUL) or a REG_SZ's exact bytes
//         "interfaces": ["supported", {"class": "{guid}", "present": false, "reference": "port1"}],
//         "hardwareKey": true,            optional
//         "devicePropertiesKey": true,    optional
//         "properties": {
//           "modelName": "VO PXIe-9731",                      a REG_SZ with its NUL
//           "serialNumber": {"type": "REG_BINARY", "bytes": "56 4f"},
//           "manufacturerName": null                          absent, as if left out
//         },
//         "profileProperties": {"modelName": "VO PXIe-9731"}  optional, native only
//       }
//     ]
//   }
//
// An interface is a class ("supported", "unrelated" or a GUID in braces) or an object with
// "class", "present" (default true) and "reference" (default empty). The hardware key exists
// when asked for or when the device has the DeviceProperties key, which exists when asked for
// or when any value is stored. "profileProperties" gives the device's configuration-specific
// hardware key (the current hardware profile's, which Windows keeps apart from the global key
// the module reads) a DeviceProperties key with these values; without it that key is empty.
// Only the stand-in keeps such a key: Wine hands back the global key for either scope, so a
// Windows device tree refuses it.
#ifndef VOPXILUR_TOOLKIT_MACHINE_MACHINE_H
#define VOPXILUR_TOOLKIT_MACHINE_MACHINE_H

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/deviceTree/deviceTree.h"
#include "values/device.h"
#include "values/text.h"

namespace nMachine {

// A described device is the simulation's device value; its name is the description's own
// text (or, captured, the device's instance identifier).
using nValues::sDevice;
using nValues::sInterface;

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
void applyMachine(const sMachine& machine, nDeviceTree::tDeviceTree& tree);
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
// hardware key and DeviceProperties key exist, modelName, manufacturerName and serialNumber
// with their exact types and bytes, and the device's location, description and friendly name
// (those it has) likewise. Nothing else is read, and nothing written.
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
// ones different placeholders. The serial number is also replaced where a device's name, location,
// description or friendly name holds it; the rest of them is kept (they name no customer).
void anonymizeSerialNumbers(sMachine& machine);

// The class word of the file for the two known classes, else the GUID in braces.
std::string interfaceClassText(const GUID& guid);

}  // namespace nMachine

#endif
