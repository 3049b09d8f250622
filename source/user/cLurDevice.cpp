#include "source/user/cLurDevice.h"

#include <cstring>
#include <utility>

#include "source/platform/reportingSites.h"

namespace nVOPXILUR_16_0 {

namespace {

// The characters of a property buffer before its first NUL, never past its end.
std::string textOf(const nPlatform::tPropertyBuffer& buffer)
{
    // The search is bounded, so a buffer with no NUL yields all 128 characters; "AB" followed by
    // zeros yields length 2.
    const void* terminator = std::memchr(buffer, '\0', nPlatform::kPropertyBufferSize);
    const std::size_t length = terminator == nullptr
                                   ? nPlatform::kPropertyBufferSize
                                   : static_cast<std::size_t>(static_cast<const char*>(terminator) - buffer);
    return std::string(buffer, length);
}
}  // namespace

sCommonDeviceInfo::sCommonDeviceInfo(const nPlatform::tPropertyBuffer& model,
                                     const nPlatform::tPropertyBuffer& manufacturer,
                                     const nPlatform::tPropertyBuffer& serial)
    : modelName(textOf(model)), manufacturerName(textOf(manufacturer)), serialNumber(textOf(serial))
{
}

cLurDevice::cLurDevice(const sModelDescriptor* row, boost::shared_ptr<sCommonDeviceInfo> info)
    : modelDescriptor(row), commonInfo(std::move(info))
{
}

void cLurDevice::getU32Attribute(std::uint32_t attributeId, std::uint32_t* value, nPlatform::tStatusBlock& status) const
{
    // With bits 12 to 15 all set the low four bits are ignored: 0xF123 is compared as 0xF120,
    // while 0x1234 stays as it is.
    if (normalizeAttributeId(attributeId) == kAttrFixedValue) {
        *value = kFixedAttributeValue;
        return;
    }
    nPlatform::setStatus(status, kStatusInvalidParameter, nPlatform::nSite::kNoU32Attribute);
}

// The name and serial pointers lead into strings owned by commonInfo, so they last only as long as
// that record; callers must not free them.
void cLurDevice::getStringAttribute(std::uint32_t attributeId, const char** value,
                                    nPlatform::tStatusBlock& status) const
{
    switch (normalizeAttributeId(attributeId)) {
        case kAttrManufacturerName:
            *value = commonInfo->manufacturerName.c_str();
            return;
        case kAttrModelName:
            *value = commonInfo->modelName.c_str();
            return;
        case kAttrSerialNumber:
            *value = commonInfo->serialNumber.c_str();
            return;
        case kAttrPartNumber:
            *value = modelDescriptor->partNumber;
            return;
        default:
            nPlatform::setStatus(status, kStatusInvalidParameter, nPlatform::nSite::kNoStringAttribute);
            return;
    }
}

}  // namespace nVOPXILUR_16_0
