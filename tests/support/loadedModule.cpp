#include "tests/support/loadedModule.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace nSupport {

tLoadedModule::tLoadedModule() : tLoadedModule(nHost::moduleUnderTest()) {}

tLoadedModule::tLoadedModule(const std::string& path) : module_(std::make_unique<nHost::tModule>(path)) {}

const nHost::sEntryPoints& tLoadedModule::entry() const
{
    if (module_ == nullptr) {
        throw std::logic_error("the module was unloaded; its entry points are gone");
    }
    return module_->entry();
}

std::vector<sItem> readAllItems(const nHost::sEntryPoints& entry, std::int32_t& status)
{
    const nHost::sListing listing = nHost::listDevices(entry, "<null>");
    status = listing.openStatus;
    if (listing.readFailure.failed()) {
        ADD_FAILURE() << listing.readFailure.callText() << " failed: " << nHost::statusText(listing.readFailure.status);
    }
    std::vector<sItem> items;
    for (const nHost::sFoundDevice& device : listing.devices) {
        items.push_back({device.model, device.manufacturer, device.serialNumber, device.partNumber});
    }
    return items;
}

}  // namespace nSupport
