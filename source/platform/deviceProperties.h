// Where the module reads a device: the one place that names the subkey of the device's hardware
// key that holds its values, the values read there and the size of the buffer each is read
// into. Header-only, so that the toolkit and the tools compile it too (through
// toolkit/common/product.h) and read what the module reads.
#ifndef VOPXILUR_PLATFORM_DEVICEPROPERTIES_H
#define VOPXILUR_PLATFORM_DEVICEPROPERTIES_H

#include <cstddef>

namespace nPlatform {

// The subkey of the device's hardware key that holds the values.
inline constexpr const char* kDevicePropertiesKey = "DeviceProperties";

// The values read there, in the order the discovery pass reads them: the model name first (of
// every interface), then the manufacturer and the serial number (of a device whose model name
// matched a row).
inline constexpr const char* kModelNameValue = "modelName";
inline constexpr const char* kManufacturerNameValue = "manufacturerName";
inline constexpr const char* kSerialNumberValue = "serialNumber";

// Every value is read into a zero-filled buffer of this size; a string value therefore holds at
// most 127 characters, and a value fits when it is at most this long and holds a NUL.
inline constexpr std::size_t kPropertyBufferSize = 128;
using tPropertyBuffer = char[kPropertyBufferSize];

}  // namespace nPlatform

#endif
