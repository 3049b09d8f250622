// A device as the simulation describes it: what a machine description holds, what a device
// tree reads back from a machine and what the stand-in keeps of each device it simulates. One
// value type for all three, so that nothing is copied field by field from one into another.
#ifndef VOPXILUR_VALUES_DEVICE_H
#define VOPXILUR_VALUES_DEVICE_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace nValues {

// A registry value as stored: its type and raw bytes (a REG_SZ's bytes include its NUL only
// when the value was stored with one).
struct sRegistryValue {
    DWORD type = REG_NONE;
    std::vector<std::uint8_t> bytes;

    friend bool operator==(const sRegistryValue& left, const sRegistryValue& right)
    {
        return left.type == right.type && left.bytes == right.bytes;
    }
};

// A REG_SZ holding `text` followed by its NUL.
inline sRegistryValue stringValue(const std::string& text)
{
    // c_str() ends in the NUL: the bytes are made in one allocation.
    const char* first = text.c_str();
    return sRegistryValue{REG_SZ, std::vector<std::uint8_t>(first, first + text.size() + 1)};
}

// A value of any type holding exactly `bytes`.
inline sRegistryValue rawValue(DWORD type, const std::string& bytes)
{
    return sRegistryValue{type, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

// A value under the device's DeviceProperties key.
struct sProperty {
    std::string name;
    sRegistryValue value;
};

// A device interface: its class, whether it is present (only present ones are seen by an
// enumeration with DIGCF_PRESENT) and its reference string, which tells the interfaces of one
// device apart; and its device path (\\?\...) where it was read from a machine, empty in a
// description.
struct sInterface {
    GUID interfaceClass{};
    bool present = true;
    std::string reference;
    std::string path;
};

// One of the device's own registry properties, which SetupAPI keeps for every device
// (SetupDiGetDeviceRegistryPropertyA): its SPDRP_ code and its value as stored.
struct sRegistryProperty {
    DWORD property = 0;
    sRegistryValue value;
};

struct sDevice {
    // Read from a machine, the device's instance identifier (a simulated device's is
    // ROOT\VOPXISIM\nnnn); in a description, free text or empty.
    std::string name;
    std::vector<sInterface> interfaces;  // in enumeration order
    // The hardware key exists when the DeviceProperties key does.
    bool hardwareKey = false;
    bool devicePropertiesKey = false;
    // In the registry's order as read; in file order in a description.
    std::vector<sProperty> properties;
    // The configuration-specific hardware key (the current hardware profile's) is another key
    // than the global one, there whenever the global one is, and empty unless described: its own
    // DeviceProperties key and values. Native only: Wine hands back the global key for either
    // scope.
    bool profileDevicePropertiesKey = false;
    std::vector<sProperty> profileProperties;
    // Its description, friendly name and location, those it has (see registryProperties.h).
    std::vector<sRegistryProperty> registryProperties;
};

// The device's registry property `property` (an SPDRP_ code), or null when it has none.
inline const sRegistryValue* registryPropertyOf(const sDevice& device, DWORD property) noexcept
{
    for (const sRegistryProperty& stored : device.registryProperties) {
        if (stored.property == property) {
            return &stored.value;
        }
    }
    return nullptr;
}

}  // namespace nValues

#endif
