// The first device of the supported interface class, opened as the module opens it: the device
// information set, the first interface and the device that owns it, the device's hardware key
// and its DeviceProperties key. What was opened is closed by the destructor, so a test that an
// assertion ends early leaves no set or key open.
#ifndef VOPXILUR_TESTS_SUPPORT_OPENEDDEVICE_H
#define VOPXILUR_TESTS_SUPPORT_OPENEDDEVICE_H

#include <string>

// Brings windows.h and setupapi.h.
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
        set_ = SetupDiGetClassDevsA(&nSimulation::kSupportedInterfaceClass, nullptr, nullptr,
                                    DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (set_ == INVALID_HANDLE_VALUE) {
            fail("SetupDiGetClassDevsA", GetLastError());
            return;
        }
        if (depth == tDepth::set) {
            return;
        }
        if (!SetupDiEnumDeviceInterfaces(set_, nullptr, &nSimulation::kSupportedInterfaceClass, 0, &interfaceData_)) {
            fail("SetupDiEnumDeviceInterfaces", GetLastError());
            return;
        }
        // Without a detail buffer the call only fills in the device.
        SetupDiGetDeviceInterfaceDetailA(set_, &interfaceData_, nullptr, 0, nullptr, &device_);
        if (depth == tDepth::interface) {
            return;
        }
        hardwareKey_ = SetupDiOpenDevRegKey(set_, &device_, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (hardwareKey_ == INVALID_HANDLE_VALUE) {
            fail("SetupDiOpenDevRegKey", GetLastError());
            return;
        }
        if (depth == tDepth::hardwareKey) {
            return;
        }
        const LSTATUS result = RegOpenKeyExA(hardwareKey_, "DeviceProperties", 0, KEY_READ, &propertiesKey_);
        if (result != ERROR_SUCCESS) {
            propertiesKey_ = nullptr;
            fail("RegOpenKeyExA of DeviceProperties", static_cast<DWORD>(result));
        }
    }

    ~tOpenedDevice()
    {
        if (propertiesKey_ != nullptr) {
            RegCloseKey(propertiesKey_);
        }
        if (hardwareKey_ != INVALID_HANDLE_VALUE) {
            RegCloseKey(hardwareKey_);
        }
        if (set_ != INVALID_HANDLE_VALUE) {
            SetupDiDestroyDeviceInfoList(set_);
        }
    }

    tOpenedDevice(const tOpenedDevice&) = delete;
    tOpenedDevice& operator=(const tOpenedDevice&) = delete;

    // Empty when every step asked for succeeded; otherwise the step that failed, with its error.
    const std::string& failure() const { return failure_; }
    bool opened() const { return failure_.empty(); }

    HDEVINFO set() const { return set_; }
    const SP_DEVICE_INTERFACE_DATA& interfaceData() const { return interfaceData_; }
    const SP_DEVINFO_DATA& device() const { return device_; }
    HKEY hardwareKey() const { return hardwareKey_; }
    HKEY propertiesKey() const { return propertiesKey_; }

    // Hand a handle over to the caller, who closes it from now on.
    HDEVINFO releaseSet() { return release(set_, INVALID_HANDLE_VALUE); }
    HKEY releaseHardwareKey() { return release(hardwareKey_, static_cast<HKEY>(INVALID_HANDLE_VALUE)); }
    HKEY releasePropertiesKey() { return release(propertiesKey_, static_cast<HKEY>(nullptr)); }

private:
    void fail(const char* step, DWORD error) { failure_ = std::string(step) + " failed with " + std::to_string(error); }

    template <typename tHandle>
    static tHandle release(tHandle& handle, tHandle none)
    {
        const tHandle released = handle;
        handle = none;
        return released;
    }

    HDEVINFO set_ = INVALID_HANDLE_VALUE;
    SP_DEVICE_INTERFACE_DATA interfaceData_{};
    SP_DEVINFO_DATA device_{};
    HKEY hardwareKey_ = static_cast<HKEY>(INVALID_HANDLE_VALUE);
    HKEY propertiesKey_ = nullptr;
    std::string failure_;
};

}  // namespace nTestSupport

#endif
