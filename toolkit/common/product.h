// The product's facts for the world outside the module (tools, simulation, fuzzers,
// benchmarks), read from the module's own headers so that they are written once: the
// supported models with their part numbers in the order of the module's table
// (source/user/kModelDescriptors.h), the interface class they are found under, and where
// their values are read (source/platform/deviceProperties.h): the DeviceProperties key below
// the hardware key, the names of the values read there and the buffer each is read into.
#ifndef VOPXILUR_TOOLKIT_COMMON_PRODUCT_H
#define VOPXILUR_TOOLKIT_COMMON_PRODUCT_H

#include "source/platform/deviceProperties.h"
#include "source/user/kModelDescriptors.h"

namespace nCommon {

// The rows: modelName and partNumber of each, in the order a list holds their devices.
using nVOPXILUR_16_0::kModelDescriptorCount;
using nVOPXILUR_16_0::kModelDescriptors;
using nVOPXILUR_16_0::kPxieInterfaceClass;
using nVOPXILUR_16_0::sModelDescriptor;

using nPlatform::kDevicePropertiesKey;
using nPlatform::kManufacturerNameValue;
using nPlatform::kModelNameValue;
using nPlatform::kPropertyBufferSize;
using nPlatform::kSerialNumberValue;

// The values in the order the module reads them.
inline constexpr const char* kPropertyValueNames[] = {kModelNameValue, kManufacturerNameValue, kSerialNumberValue};

}  // namespace nCommon

#endif
