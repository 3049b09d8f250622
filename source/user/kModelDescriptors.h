// The fixed table of supported device models: the one place that names them, their part numbers
// and the interface class they are found under. Header-only, so that the toolkit and the tools
// compile it too (through toolkit/common/product.h) and know the models the module knows.
#ifndef VOPXILUR_USER_KMODELDESCRIPTORS_H
#define VOPXILUR_USER_KMODELDESCRIPTORS_H

#include <cstddef>
#include <cstdint>

#include "source/platform/windowsApi.h"

namespace nVOPXILUR_16_0 {

struct sModelDescriptor {
    const char* modelName;  // a device belongs to the row when its modelName equals this
    // Nonzero: the discovery pass does nothing for the row. Every row ships with 0; the field
    // lets a model be kept in the table (its part number still answered for a listed device)
    // while its discovery is switched off, without taking the row out.
    std::uint32_t skipDiscovery;
    const char* partNumber;
    // The interface class enumerated for the row. Every row points at the one class the
    // supported devices expose; the field lets a model found under another class be one more
    // row, with no change to the pass.
    const GUID* interfaceClass;
};

// The interface class that every supported device exposes:
// {7d5fbccc-02cc-439c-a98d-ccded9360d4e}.
inline constexpr GUID kPxieInterfaceClass = {
    0x7d5fbccc, 0x02cc, 0x439c, {0xa9, 0x8d, 0xcc, 0xde, 0xd9, 0x36, 0x0d, 0x4e}};

// The table's rows, in the order lists hold their devices, and their number (counted from the
// rows where they are written).
inline constexpr sModelDescriptor kModelDescriptors[] = {
    {"VO PXIe-9731", 0, "350412-01", &kPxieInterfaceClass},
    {"VO PXIe-9742", 0, "350413-01", &kPxieInterfaceClass},
};
inline constexpr std::size_t kModelDescriptorCount = sizeof kModelDescriptors / sizeof kModelDescriptors[0];

}  // namespace nVOPXILUR_16_0

#endif
