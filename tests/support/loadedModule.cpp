#include "loadedModule.h"

#include <gtest/gtest.h>

namespace nTestSupport {

const sEntryPoints tLoadedModule::kNoEntryPoints{};

tLoadedModule::tLoadedModule() : tLoadedModule(builtModulePath()) {}

tLoadedModule::tLoadedModule(const std::string& path)
{
    try {
        module_ = std::make_unique<nFinder::tModule>(path);
    } catch (const nFinder::tLoadError& error) {
        ADD_FAILURE() << error.what();
    }
}

std::vector<sItem> readAllItems(const sEntryPoints& entry, std::int32_t& status)
{
    const nFinder::sListing listing = nFinder::listDevices(entry, "<null>");
    status = listing.openStatus;
    if (listing.readFailure.failed()) {
        ADD_FAILURE() << listing.readFailure.callText()
                      << " failed: " << nFinder::statusText(listing.readFailure.status);
    }
    std::vector<sItem> items;
    for (const nFinder::sFoundDevice& device : listing.devices) {
        items.push_back({device.model, device.manufacturer, device.serialNumber, device.partNumber});
    }
    return items;
}

}  // namespace nTestSupport
