// The fixed table of supported device models.
#ifndef VOPXILUR_USER_SMODELDESCRIPTOR_H
#define VOPXILUR_USER_SMODELDESCRIPTOR_H

#include <cstddef>
#include <cstdint>

#include "source/platform/windowsApi.h"

namespace nVOPXILUR_16_0 {

struct sModelDescriptor {
    const char* modelName;        // a device belongs to the row when its modelName equals this
    std::uint32_t skipDiscovery;  // nonzero: the discovery pass does nothing for the row
    const char* partNumber;
    const GUID* interfaceClass;  // the interface class enumerated for the row
};

// The interface class that every supported device exposes.
extern const GUID kPxieInterfaceClass;

// The table's rows, in the order lists hold their devices, and their number (counted from the
// rows where they are written).
extern const sModelDescriptor kModelDescriptors[];
extern const std::size_t kModelDescriptorCount;

}  // namespace nVOPXILUR_16_0

#endif
