// What identifies an enumerated device interface from outside the module's walk: its device
// path, its device and the device's instance identifier; and the reference string in a path.
#ifndef VOPXILUR_SIMULATION_COMMON_DEVICEINTERFACES_H
#define VOPXILUR_SIMULATION_COMMON_DEVICEINTERFACES_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <setupapi.h>

#include <string>
#include <vector>

namespace nSimulation {

struct sInterfaceIdentity {
    std::string path;        // \\?\<instance>#{class}[\<reference string>]
    SP_DEVINFO_DATA device;  // the device that owns the interface
    std::string instanceId;
    const char* failedCall;  // null, or the call that failed (its error is GetLastError's)
};

// The identity of the interface `interfaceData` of `set`. On failure, failedCall names the call
// and GetLastError gives its error; the fields before it may be filled.
inline sInterfaceIdentity identifyInterface(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& interfaceData)
{
    sInterfaceIdentity identity{};
    identity.device.cbSize = sizeof identity.device;
    DWORD required = 0;
    SetupDiGetDeviceInterfaceDetailA(set, &interfaceData, nullptr, 0, &required, nullptr);
    if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) {
        identity.failedCall = "SetupDiGetDeviceInterfaceDetailA";
        return identity;
    }
    std::vector<char> buffer(required);
    auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(buffer.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (SetupDiGetDeviceInterfaceDetailA(set, &interfaceData, detail, required, nullptr, &identity.device) == FALSE) {
        identity.failedCall = "SetupDiGetDeviceInterfaceDetailA";
        return identity;
    }
    identity.path = detail->DevicePath;
    char id[512];
    if (SetupDiGetDeviceInstanceIdA(set, &identity.device, id, sizeof id, nullptr) == FALSE) {
        identity.failedCall = "SetupDiGetDeviceInstanceIdA";
        return identity;
    }
    identity.instanceId = id;
    return identity;
}

// The reference string of a device path, empty when there is none.
inline std::string referenceOfDevicePath(const std::string& path)
{
    const std::size_t classEnd = path.find('}');
    return classEnd != std::string::npos && classEnd + 1 < path.size() && path[classEnd + 1] == '\\'
               ? path.substr(classEnd + 2)
               : std::string();
}

}  // namespace nSimulation

#endif
