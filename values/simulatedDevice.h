// What makes a device one of the simulation's: its instance identifier is ROOT\VOPXISIM\nnnn,
// the name Windows gives a device node created as "VOPXISIM" with a generated identifier, and
// the name the stand-in gives each device it holds. Everything that makes, finds or removes
// simulated devices asks here.
#ifndef VOPXILUR_VALUES_SIMULATEDDEVICE_H
#define VOPXILUR_VALUES_SIMULATEDDEVICE_H

#include <cstddef>
#include <cstdio>
#include <string>

#include "values/text.h"

namespace nValues {

// The device name given to SetupDiCreateDeviceInfoA with DICD_GENERATE_ID.
constexpr const char* kSimulatedDeviceName = "VOPXISIM";
// The registry path below HKLM\System\CurrentControlSet\Enum that holds the simulated nodes.
constexpr const char* kSimulatedEnumerator = "ROOT\\VOPXISIM";
constexpr const char* kSimulatedInstancePrefix = "ROOT\\VOPXISIM\\";

// The instance identifier of simulated device `number` (ROOT\VOPXISIM\0000, ...).
constexpr std::size_t kSimulatedInstanceIdSize = 32;
inline void formatSimulatedInstanceId(std::size_t number, char (&id)[kSimulatedInstanceIdSize]) noexcept
{
    static_cast<void>(std::snprintf(id, sizeof id, "%s%04zu", kSimulatedInstancePrefix, number));
}

// Whether a device instance identifier names a simulated device (letter case aside, as
// Windows compares them).
inline bool isSimulatedInstanceId(const char* instanceId) noexcept
{
    return startsIgnoringCase(instanceId, kSimulatedInstancePrefix);
}

inline bool isSimulatedInstanceId(const std::string& instanceId) noexcept
{
    return isSimulatedInstanceId(instanceId.c_str());
}

}  // namespace nValues

#endif
