// The records of a found device, and the list that collects them.
#ifndef VOPXILUR_USER_CLURDEVICE_H
#define VOPXILUR_USER_CLURDEVICE_H

#include <cstdint>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "source/platform/tDeviceInterfaceIterator.h"
#include "source/platform/tStatusBlock.h"
#include "source/user/kModelDescriptors.h"

namespace nVOPXILUR_16_0 {

// The strings of one device, each the bytes of its registry value before the first NUL.
// Built once from three complete values and never changed.
struct sCommonDeviceInfo {
    sCommonDeviceInfo(const nPlatform::tPropertyBuffer& model, const nPlatform::tPropertyBuffer& manufacturer,
                      const nPlatform::tPropertyBuffer& serial);

    std::string modelName;
    std::string manufacturerName;
    std::string serialNumber;
};

// One item of a list: a found device of one supported model. Its address is the item handle.
class cLurDevice {
public:
    cLurDevice(const sModelDescriptor* row, boost::shared_ptr<sCommonDeviceInfo> info);

    // The attribute reads: an item is read only through a handle that validateItem found in an
    // open list. Lock: takes none; expects the module lock held (readAttribute's in
    // entryPoints.cpp), so that the item's list is not closed while it is read.
    // Writes the 32-bit attribute `attributeId`, or records kStatusInvalidParameter.
    void getU32Attribute(std::uint32_t attributeId, std::uint32_t* value, nPlatform::tStatusBlock& status) const;
    // Writes a pointer to the string attribute `attributeId`, or records kStatusInvalidParameter.
    void getStringAttribute(std::uint32_t attributeId, const char** value, nPlatform::tStatusBlock& status) const;

    const sModelDescriptor* const modelDescriptor;  // not owned
    const boost::shared_ptr<sCommonDeviceInfo> commonInfo;
};

// A list of found devices in discovery order. Its address is the list handle. Once registered
// in the session manager's openLists, it is read and destroyed only with the module lock held.
using tDeviceList = std::vector<boost::shared_ptr<cLurDevice>>;

// Identifiers whose bits 12..15 are all set are compared with their low four bits cleared.
constexpr std::uint32_t normalizeAttributeId(std::uint32_t attributeId)
{
    return (attributeId & 0xF000u) == 0xF000u ? (attributeId & 0xFFFFFFF0u) : attributeId;
}

// The value of kAttrFixedValue, the same for every item.
constexpr std::uint32_t kFixedAttributeValue = 0xF000;

}  // namespace nVOPXILUR_16_0

#endif
