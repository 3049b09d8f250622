// The first device of the supported interface class, opened as the module opens it: the device
// information set, the first interface and the device that owns it, the device's hardware key
// and its DeviceProperties key. What was opened is closed again on destruction (by the
// simulation's handle owners), so a test that an assertion ends early leaves no set or key open.
#ifndef VOPXILUR_TESTS_SUPPORT_OPENEDDEVICE_H
#define VOPXILUR_TESTS_SUPPORT_OPENEDDEVICE_H

#include <string>

#include "common/handles.h"
#include "deviceTree/deviceTree.h"

namespace nTestSupport {

class tOpenedDevice {
public:
    // How far to open: each step needs the ones before it.
    enum class tDepth { set, interface, hardwareKey, propertiesKey };

    explicit tOpenedDevice(tDepth depth = tDepth::propertiesKey)
    {
        interfaceData_.cbSize = sizeof interfaceData_;
        device_.cbSize = sizeof device_;
        set_.reset(SetupDiGetClassDevsA(&nSimulation::kSupportedInterfaceClass, nullptr, nullptr,
                                        DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
        if (!set_.valid()) {
            fail("SetupDiGetClassDevsA", GetLastError());
            return;
        }
        if (depth == tDepth::set) {
            return;
        }
        if (!SetupDiEnumDeviceInterfaces(set_.get(), nullptr, &nSimulation::kSupportedInterfaceClass, 0,
                                         &interfaceData_)) {
            fail("SetupDiEnumDeviceInterfaces", GetLastError());
            return;
        }
        // Without a detail buffer the call only fills in the device.
        SetupDiGetDeviceInterfaceDetailA(set_.get(), &interfaceData_, nullptr, 0, nullptr, &device_);
        if (depth == tDepth::interface) {
            return;
        }
        hardwareKey_.reset(SetupDiOpenDevRegKey(set_.get(), &device_, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ));
        if (!hardwareKey_.valid()) {
            fail("SetupDiOpenDevRegKey", GetLastError());
            return;
        }
        if (depth == tDepth::hardwareKey) {
            return;
        }
        HKEY properties = nullptr;
        const LSTATUS result = RegOpenKeyExA(hardwareKey_.get(), "DeviceProperties", 0, KEY_READ, &properties);
        if (result != ERROR_SUCCESS) {
            fail("RegOpenKeyExA of DeviceProperties", static_cast<DWORD>(result));
            return;
        }
        propertiesKey_.reset(properties);
    }

    // Empty when every step asked for succeeded; otherwise the step that failed, with its error.
    const std::string& failure() const { return failure_; }
    bool opened() const { return failure_.empty(); }

    HDEVINFO set() const { return set_.get(); }
    const SP_DEVICE_INTERFACE_DATA& interfaceData() const { return interfaceData_; }
    const SP_DEVINFO_DATA& device() const { return device_; }
    HKEY hardwareKey() const { return hardwareKey_.get(); }
    HKEY propertiesKey() const { return propertiesKey_.get(); }

    // Hand a handle over to the caller, who closes it from now on.
    HDEVINFO releaseSet() { return set_.release(); }
    HKEY releaseHardwareKey() { return hardwareKey_.release(); }
    HKEY releasePropertiesKey() { return propertiesKey_.release(); }

private:
    void fail(const char* step, DWORD error) { failure_ = std::string(step) + " failed with " + std::to_string(error); }

    // Declared in the order of opening, so that they are closed the other way round.
    nSimulation::tDeviceInfoSet set_;
    SP_DEVICE_INTERFACE_DATA interfaceData_{};
    SP_DEVINFO_DATA device_{};
    // INVALID_HANDLE_VALUE until opened, as SetupDiOpenDevRegKey reports a failure.
    nSimulation::tRegistryKey hardwareKey_{static_cast<HKEY>(INVALID_HANDLE_VALUE)};
    nSimulation::tRegistryKey propertiesKey_;
    std::string failure_;
};

}  // namespace nTestSupport

#endif
