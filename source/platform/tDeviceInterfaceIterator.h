// Walks the present device interfaces of one interface class through SetupAPI and reads
// values of each interface's device from its hardware registry key.
#ifndef VOPXILUR_PLATFORM_TDEVICEINTERFACEITERATOR_H
#define VOPXILUR_PLATFORM_TDEVICEINTERFACEITERATOR_H

#include "source/platform/deviceProperties.h"
#include "source/platform/tStatusBlock.h"
#include "source/platform/windowsApi.h"

namespace nPlatform {

class tDeviceInterfaceIterator {
public:
    // Opens the set of present interfaces of `interfaceClass` and enumerates member 0. A
    // failure to open the set is recorded in `status` and leaves the iterator invalid.
    tDeviceInterfaceIterator(const GUID& interfaceClass, tStatusBlock& status);
    ~tDeviceInterfaceIterator();
    tDeviceInterfaceIterator(const tDeviceInterfaceIterator&) = delete;
    tDeviceInterfaceIterator& operator=(const tDeviceInterfaceIterator&) = delete;

    // True while the last enumeration call succeeded.
    bool isValid() const { return valid_; }

    // Steps to the next member index. The walk ends at the first enumeration call that fails,
    // whatever the reason.
    void next();

    // Reads value `name` under the DeviceProperties key (kDevicePropertiesKey) of the current
    // interface's device into `buffer`, or records why it could not. A value that fills the
    // whole buffer without a terminator is refused like one that does not fit.
    void getProperty(const char* name, tPropertyBuffer& buffer, tStatusBlock& status) const;

private:
    void enumerate();

    GUID interfaceClass_;
    HDEVINFO deviceInfoSet_ = INVALID_HANDLE_VALUE;
    DWORD memberIndex_ = 0;
    SP_DEVICE_INTERFACE_DATA interfaceData_{};
    bool valid_ = false;
};

}  // namespace nPlatform

#endif
