#include "toolkit/host/listing.h"

#include <utility>

namespace nHost {

std::string sReadFailure::callText() const
{
    switch (call) {
        case tCall::getNthItem:
            return "nVOPXIFINDER100_getNthItem (item " + std::to_string(item) + ")";
        case tCall::getStringAttribute:
            return "nVOPXIFINDER100_getStringAttribute (item " + std::to_string(item) + ", " + attribute + ")";
        case tCall::none:
            break;
    }
    return "no call";
}

sListing listDevices(const sEntryPoints& entry, const char* nullText)
{
    sListing listing;
    std::uint32_t count = 0;
    nVOPXIFINDER100_tListHandle list = nullptr;
    listing.openStatus = entry.openList(&count, &list);
    if (listing.openStatus < 0) {
        return listing;
    }
    if (list == nullptr) {
        return listing;  // nothing found: the module has closed the empty list itself
    }
    struct sAttribute {
        std::uint32_t id;
        const char* name;
        std::string sFoundDevice::*field;
    };
    static const sAttribute kAttributes[] = {
        {kAttrModelName, "model name", &sFoundDevice::model},
        {kAttrManufacturerName, "manufacturer name", &sFoundDevice::manufacturer},
        {kAttrSerialNumber, "serial number", &sFoundDevice::serialNumber},
        {kAttrPartNumber, "part number", &sFoundDevice::partNumber},
    };
    sReadFailure& failure = listing.readFailure;
    for (std::uint32_t index = 0; index < count && !failure.failed(); ++index) {
        nVOPXIFINDER100_tItemHandle item = nullptr;
        std::int32_t status = entry.getNthItem(list, index, &item);
        if (status < 0) {
            failure = {sReadFailure::tCall::getNthItem, index, nullptr, status};
            break;
        }
        sFoundDevice device;
        device.index = index;
        for (const sAttribute& attribute : kAttributes) {
            const char* value = nullptr;
            status = entry.getStringAttribute(item, attribute.id, &value);
            if (status < 0) {
                failure = {sReadFailure::tCall::getStringAttribute, index, attribute.name, status};
                break;
            }
            device.*attribute.field = value != nullptr ? value : nullText;
        }
        listing.devices.push_back(std::move(device));
    }
    entry.closeList(list);
    if (failure.failed()) {
        listing.devices.clear();
    }
    return listing;
}

std::string statusText(std::int32_t code)
{
    const char* name = nVOPXIFINDER100_statusName(code);
    return std::string(name != nullptr ? name : "unknown status") + " (" + std::to_string(code) + ")";
}

}  // namespace nHost
