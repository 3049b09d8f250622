// A simulated machine's device tree, built the same way on both platforms: natively in the
// stand-in's in-memory tree, on Windows (under Wine) as real device nodes made through
// SetupAPI. Tests and the simulation tools describe machines through this one interface.
#ifndef VOPXILUR_TOOLKIT_DEVICETREE_DEVICETREE_H
#define VOPXILUR_TOOLKIT_DEVICETREE_DEVICETREE_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// setupapi.h needs the types of windows.h before it.
#include <setupapi.h>

#include "toolkit/common/product.h"
#include "values/device.h"

namespace nDeviceTree {

// An interface class that no supported device uses (the supported one is in common/product.h).
extern const GUID kUnrelatedInterfaceClass;

class tDeviceTree {
public:
    virtual ~tDeviceTree() = default;

    // Makes a new device node and returns its number (0, 1, ... in creation order). Devices
    // are enumerated in creation order.
    virtual int addDevice() = 0;
    // Adds an interface of `interfaceClass` to the device. Only present interfaces are seen by
    // an enumeration with DIGCF_PRESENT. Interfaces of one device are distinguished by their
    // reference strings.
    virtual void addInterface(int device, const GUID& interfaceClass, bool present,
                              const std::string& referenceString) = 0;
    // Gives the device its hardware key; a device without one fails SetupDiOpenDevRegKey.
    virtual void addHardwareKey(int device) = 0;
    // Adds the "DeviceProperties" subkey of the hardware key (and the hardware key).
    virtual void addDevicePropertiesKey(int device) = 0;
    // Stores a value under "DeviceProperties" (making both keys as needed).
    virtual void setProperty(int device, const std::string& name, const nValues::sRegistryValue& value) = 0;
    // Stores one of the device's own registry properties (an SPDRP_ code) as
    // SetupDiSetDeviceRegistryPropertyA does; value.type must be REG_SZ, the property's type.
    virtual void setRegistryProperty(int device, DWORD property, const nValues::sRegistryValue& value) = 0;
    // Makes the device's DeviceProperties key (and its hardware key) refuse to be opened for
    // reading, with ERROR_ACCESS_DENIED, as a key whose security lets no one read it does.
    virtual void denyDevicePropertiesReads(int device) = 0;
    // Makes the device's DeviceProperties key grant everyone the rights to read it and nothing
    // else, as Windows grants an ordinary user on a device's keys: opening it with any other
    // right fails with ERROR_ACCESS_DENIED. The stand-in's process is such a user on every key
    // already (nWinstandin::setElevated), so natively there is nothing more to make; under Wine,
    // whose processes are granted everything, it is this key's access list.
    virtual void grantOnlyReadsOfDeviceProperties(int device) = 0;
    // The configuration-specific hardware key's DeviceProperties key, and a value stored there
    // (making that key): see nValues::sDevice. Only the native tree has that key apart
    // from the global one; the Windows tree throws std::runtime_error, as Wine has not.
    virtual void addProfileDevicePropertiesKey(int device) = 0;
    virtual void setProfileProperty(int device, const std::string& name, const nValues::sRegistryValue& value) = 0;
    // Removes every device this tree made, so the next test starts from an empty machine.
    virtual void clear() = 0;
};

// Where a program's devices live. Natively: the stand-in's machine of the process. On Windows
// the environment variable VOPXILUR_DEVICE_SOURCE chooses: unset or "system", device nodes of
// the system's registry, read through its own SetupAPI (meant for Wine); "simulated", a
// machine inside the process (simulatedCalls.h), which a test program's SetupAPI and registry
// imports, and those of the images it loads, are pointed at. Another value throws
// std::invalid_argument naming it.
enum class tDeviceSource { standIn, system, simulated };
tDeviceSource deviceSource();
// Whether the devices are read through Wine's own SetupAPI: what only Wine answers holds.
inline bool systemAnswers()
{
    return deviceSource() == tDeviceSource::system;
}

// The source's device tree. Making one removes whatever an earlier run left behind. With the
// simulated source in a program whose imports were not pointed at the simulated machine, throws
// std::runtime_error saying so.
std::unique_ptr<tDeviceTree> makeDeviceTree();

// Every simulated device in the machine, also those that another process made, in the order
// of their instance identifiers. Changes nothing.
// Each with its interfaces of the supported and the unrelated class (with their paths), every
// value under DeviceProperties, in the registry's order, and its registry properties of
// registryProperties.h that it has.
std::vector<nValues::sDevice> simulatedDevices();

// Convenience: a device with `interfaces` present interfaces of the supported class and the
// three property values stored as strings. Returns the device's number.
int addSupportedDevice(tDeviceTree& tree, const std::string& model, const std::string& manufacturer,
                       const std::string& serial, int interfaces = 1);

}  // namespace nDeviceTree

#endif
