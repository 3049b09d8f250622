#include "source/user/discovery.h"

#include <cstring>

#include <boost/make_shared.hpp>

#include "source/platform/deviceProperties.h"
#include "source/platform/tDeviceInterfaceIterator.h"

namespace nVOPXILUR_16_0 {

namespace {

// Byte for byte up to and including the row's terminating NUL. The rows' names are far
// shorter than the buffer, so this never reads past it.
bool sameModelName(const char* rowModel, const nPlatform::tPropertyBuffer& model)
{
    // Including the NUL makes this an exact match: "AB" against "ABC" compares three bytes and
    // fails on the last.
    return std::memcmp(rowModel, model, std::strlen(rowModel) + 1) == 0;
}

}  // namespace

void collectDeviceInfo(const sModelDescriptor& row, std::vector<boost::shared_ptr<sCommonDeviceInfo>>& found,
                       const nPlatform::tStatusBlock& status)
{
    nPlatform::tStatusBlock walkStatus = nPlatform::makeFreshStatus();
    for (nPlatform::tDeviceInterfaceIterator interfaces(*row.interfaceClass, walkStatus);
         interfaces.isValid() && !nPlatform::isError(status); interfaces.next()) {
        nPlatform::tStatusBlock interfaceStatus = nPlatform::makeFreshStatus();
        nPlatform::tPropertyBuffer model = {};
        nPlatform::tPropertyBuffer manufacturer = {};
        nPlatform::tPropertyBuffer serial = {};

        interfaces.getProperty(nPlatform::kModelNameValue, model, interfaceStatus);
        if (!sameModelName(row.modelName, model) || nPlatform::isError(interfaceStatus)) {
            continue;
        }
        interfaces.getProperty(nPlatform::kManufacturerNameValue, manufacturer, interfaceStatus);
        if (nPlatform::isError(interfaceStatus)) {
            continue;
        }
        interfaces.getProperty(nPlatform::kSerialNumberValue, serial, interfaceStatus);
        if (nPlatform::isError(interfaceStatus)) {
            continue;
        }
        found.push_back(boost::make_shared<sCommonDeviceInfo>(model, manufacturer, serial));
    }
}

void discoverDevices(const sModelDescriptor& row, boost::shared_ptr<tDeviceList>& list,
                     const nPlatform::tStatusBlock& status)
{
    if (nPlatform::isError(status) || row.skipDiscovery != 0) {
        return;
    }
    // Collecting first means that an allocation failure during the walk leaves the list untouched.
    std::vector<boost::shared_ptr<sCommonDeviceInfo>> found;
    collectDeviceInfo(row, found, status);
    for (const boost::shared_ptr<sCommonDeviceInfo>& info : found) {
        // The device keeps the address of the row, so the row must outlive the list.
        list->push_back(boost::make_shared<cLurDevice>(&row, info));
    }
}

}  // namespace nVOPXILUR_16_0
