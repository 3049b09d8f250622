// The device registry properties that the tools read, record and show of each device: what
// names the card to a technician (its description, its friendly name, where it sits), kept by
// the system for every device whatever its driver, and read with
// SetupDiGetDeviceRegistryPropertyA. One table for the machine descriptions, the captures, the
// device trees and vopxi-find --explain.
#ifndef VOPXILUR_TOOLKIT_COMMON_REGISTRYPROPERTIES_H
#define VOPXILUR_TOOLKIT_COMMON_REGISTRYPROPERTIES_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <setupapi.h>

namespace nCommon {

struct sRegistryPropertyName {
    DWORD property;     // the SPDRP_ code
    const char* field;  // its name in a machine description and in --explain --json
    const char* words;  // its name in a table
};

// In the order they are read, recorded and shown.
inline constexpr sRegistryPropertyName kRegistryPropertyNames[] = {
    {SPDRP_LOCATION_INFORMATION, "location", "location"},
    {SPDRP_DEVICEDESC, "description", "description"},
    {SPDRP_FRIENDLYNAME, "friendlyName", "friendly name"},
};

}  // namespace nCommon

#endif
