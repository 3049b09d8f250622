/*
 * Loads a module through the finder's loader and turns one full listing into items that tests can
 * compare; the entry points passed to readAllItems must come from a module that is still loaded.
 */
#include "loadedModule.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace nTestSupport {

tLoadedModule::tLoadedModule() : tLoadedModule(builtModulePath()) {}

tLoadedModule::tLoadedModule(const std::string& path) : module_(std::make_unique<nFinder::tModule>(path)) {}

const sEntryPoints& tLoadedModule::entry() const
{
    if (module_ == nullptr) {
        throw std::logic_error("the module was unloaded; its entry points are gone");
    }
    return module_->entry();
}

std::vector<sItem> readAllItems(const sEntryPoints& entry, std::int32_t& status)
{
    // A failed open reaches the caller only through `status`, so a test can expect it.
    const nFinder::sListing listing = nFinder::listDevices(entry, "<null>");
    status = listing.openStatus;
    // ADD_FAILURE does not return, so the devices in the listing are still copied.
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
