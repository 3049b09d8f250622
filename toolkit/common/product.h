// The product's constants as the world outside the module knows them (tools, simulation,
// fuzzers, benchmarks): the supported models with their part numbers in the order of the
// module's model table, the interface class they are found under, the names of the values read
// from a device's DeviceProperties key and the buffer those values are read into. One test
// ties every row here to the module's own table.
#ifndef VOPXILUR_TOOLKIT_COMMON_PRODUCT_H
#define VOPXILUR_TOOLKIT_COMMON_PRODUCT_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstddef>

namespace nCommon {

// {7d5fbccc-02cc-439c-a98d-ccded9360d4e}
inline constexpr GUID kSupportedInterfaceClass = {
    0x7d5fbccc, 0x02cc, 0x439c, {0xa9, 0x8d, 0xcc, 0xde, 0xd9, 0x36, 0x0d, 0x4e}};

struct sSupportedModel {
    const char* modelName;
    const char* partNumber;
};

// In the order of the module's table: a list holds the devices of the first row, then those
// of the second.
inline constexpr sSupportedModel kSupportedModels[] = {
    {"VO PXIe-9731", "350412-01"},
    {"VO PXIe-9742", "350413-01"},
};

// The DeviceProperties values, in the order the module reads them.
inline constexpr const char* kModelNameValue = "modelName";
inline constexpr const char* kManufacturerNameValue = "manufacturerName";
inline constexpr const char* kSerialNumberValue = "serialNumber";
inline constexpr const char* kPropertyValueNames[] = {kModelNameValue, kManufacturerNameValue, kSerialNumberValue};

// The key below the hardware key that holds them.
inline constexpr const char* kDevicePropertiesKey = "DeviceProperties";

// The zero-filled buffer the module reads each value into: a value fits when it is at most
// this long and holds a NUL.
inline constexpr std::size_t kValueBufferSize = 128;

}  // namespace nCommon

#endif
