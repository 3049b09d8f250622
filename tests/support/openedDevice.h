// The first present interface of the supported class, opened as the module opens it through
// the walk of common/classWalk.h: the device information set, the first interface and the
// device that owns it, the device's hardware key and its DeviceProperties key. What was opened
// is closed again on destruction, so a test that an assertion ends early leaves no set or key
// open.
#ifndef VOPXILUR_TESTS_SUPPORT_OPENEDDEVICE_H
#define VOPXILUR_TESTS_SUPPORT_OPENEDDEVICE_H

#include <string>

#include "toolkit/common/classWalk.h"

namespace nSupport {

class tOpenedDevice {
public:
    // How far to open: each step needs the ones before it.
    enum class tDepth { set, interface, hardwareKey, propertiesKey };

    explicit tOpenedDevice(tDepth depth = tDepth::propertiesKey) : walk_(nCommon::tClassWalk::tWhich::present)
    {
        if (walk_.failure().failed() || depth == tDepth::set) {
            fail(walk_.failure());
            return;
        }
        if (!walk_.next(found_)) {
            fail(walk_.failure().failed() ? walk_.failure()
                                          : nCommon::sFailedCall{"SetupDiEnumDeviceInterfaces", GetLastError()});
            return;
        }
        if (found_.failure.failed() || depth == tDepth::interface) {
            fail(found_.failure);
            return;
        }
        keys_ = nCommon::openDeviceKeys(
            walk_.set(), found_.device,
            depth == tDepth::hardwareKey ? nCommon::tKeyDepth::hardwareKey : nCommon::tKeyDepth::deviceProperties);
        fail(keys_.failure);
    }

    // Empty when every step asked for succeeded; otherwise the call that failed, with its error.
    const std::string& failure() const { return failure_; }
    bool opened() const { return failure_.empty(); }

    HDEVINFO set() const { return walk_.set(); }
    const SP_DEVICE_INTERFACE_DATA& interfaceData() const { return found_.data; }
    const SP_DEVINFO_DATA& device() const { return found_.device; }
    // INVALID_HANDLE_VALUE until opened, as SetupDiOpenDevRegKey reports a failure.
    HKEY hardwareKey() const
    {
        return keys_.hardware.valid() ? keys_.hardware.get() : static_cast<HKEY>(INVALID_HANDLE_VALUE);
    }
    HKEY propertiesKey() const { return keys_.properties.get(); }

    // Hand a handle over to the caller, who closes it from now on.
    HDEVINFO releaseSet() { return walk_.releaseSet(); }
    HKEY releaseHardwareKey() { return keys_.hardware.release(); }

private:
    void fail(const nCommon::sFailedCall& failed)
    {
        if (failed.failed()) {
            failure_ = failed.text();
        }
    }

    // Declared in the order of opening, so that they are closed the other way round.
    nCommon::tClassWalk walk_;
    nCommon::sFoundInterface found_;
    nCommon::sDeviceKeys keys_;
    std::string failure_;
};

}  // namespace nSupport

#endif
