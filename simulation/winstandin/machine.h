// The Windows stand-in's machine, as the toolkit's native device tree (toolkit/deviceTree) builds
// it and reads it back: the one way to build a simulated machine is that device tree, in tests as
// in the tools, and it alone includes this header (the include check of make lint holds it).
// Calls may allocate freely; they are made outside allocation sweeps.
#ifndef WINSTANDIN_MACHINE_H
#define WINSTANDIN_MACHINE_H

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "simulation/winstandin/control.h"
#include "values/device.h"

namespace nWinstandin {

// The machine. Devices are numbered 0, 1, ... in creation order, which is the order in which
// they are enumerated; their instance identifiers are ROOT\VOPXISIM\0000, 0001, ...
WINSTANDIN_CONTROL int addDevice();
WINSTANDIN_CONTROL void addInterface(int device, const GUID& interfaceClass, bool present,
                                     const std::string& referenceString);
WINSTANDIN_CONTROL void addHardwareKey(int device);
// The subkey of the hardware key that holds the device's values, named `keyName` (the stand-in
// knows no name of its own: the builder says which; a device's hardware keys in both scopes
// have one such subkey, of the last name given). Also gives the device its hardware key.
WINSTANDIN_CONTROL void addDevicePropertiesKey(int device, const std::string& keyName);
// Stores (or replaces) a value under that subkey, named `keyName`, making both keys.
WINSTANDIN_CONTROL void setProperty(int device, const std::string& keyName, const std::string& name, DWORD type,
                                    const std::vector<std::uint8_t>& bytes);
// Stores (or replaces) one of the device's own registry properties (an SPDRP_ code), as
// SetupDiSetDeviceRegistryPropertyA would; SetupDiGetDeviceRegistryPropertyA serves it.
WINSTANDIN_CONTROL void setRegistryProperty(int device, DWORD property, DWORD type,
                                            const std::vector<std::uint8_t>& bytes);

// The machine as it stands, read back: every device not removed, in creation order, named by
// its instance identifier, with each interface's device path as SetupDiGetDeviceInterfaceDetailA
// gives it.
WINSTANDIN_CONTROL std::vector<nValues::sDevice> devices();
// Removes every device; numbering starts again at 0. Handles stay open and accounted for:
// a set keeps its interfaces, while a key of a removed device fails with ERROR_KEY_DELETED.
WINSTANDIN_CONTROL void removeAllDevices();

// The device's configuration-specific hardware key (what SetupDiOpenDevRegKey opens with
// DICS_FLAG_CONFIGSPECIFIC), a key apart from the global one: it is there with the hardware key,
// and empty unless these give it the subkey of values, named `keyName`, and values there. Each
// also gives the device its hardware key.
WINSTANDIN_CONTROL void addProfileDevicePropertiesKey(int device, const std::string& keyName);
WINSTANDIN_CONTROL void setProfileProperty(int device, const std::string& keyName, const std::string& name, DWORD type,
                                           const std::vector<std::uint8_t>& bytes);

}  // namespace nWinstandin

#endif
