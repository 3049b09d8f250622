// The module loaded by path, as a host loads it, with its six entry points resolved by name.
#ifndef VOPXILUR_TESTS_SUPPORT_LOADEDMODULE_H
#define VOPXILUR_TESTS_SUPPORT_LOADEDMODULE_H

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <vopxilur/vopxilur.h>
#include "toolkit/host/hostPath.h"
#include "toolkit/host/listing.h"
#include "toolkit/host/moduleLoader.h"

namespace nSupport {

// The host's module loader (toolkit/host). A module that does not load throws nHost::tLoadError from the
// constructor, which ends the test there with the loader's message: no test ever calls
// through entry points that were not resolved.
class tLoadedModule {
public:
    // Loads the module built with the tests (or the one at `path`).
    tLoadedModule();
    explicit tLoadedModule(const std::string& path);

    // The entry points; after unload(), a std::logic_error instead.
    const nHost::sEntryPoints& entry() const;
    // Unloads now (the destructor does it otherwise).
    void unload() { module_.reset(); }

private:
    std::unique_ptr<nHost::tModule> module_;
};

// What a host reads of one item.
struct sItem {
    std::string model;
    std::string manufacturer;
    std::string serial;
    std::string partNumber;
    bool operator==(const sItem& other) const
    {
        return model == other.model && manufacturer == other.manufacturer && serial == other.serial &&
               partNumber == other.partNumber;
    }
};

// Printed by gtest when a comparison fails.
inline void PrintTo(const sItem& item, std::ostream* out)
{
    *out << "{" << item.model << " | " << item.manufacturer << " | " << item.serial << " | " << item.partNumber << "}";
}

// A host's listing (toolkit/host): opens a list, reads every item's four strings (a null string reads
// "<null>"), closes the list. `status` receives the open's result; the items are empty when it
// failed or found nothing. A failing item or string read is a test failure.
std::vector<sItem> readAllItems(const nHost::sEntryPoints& entry, std::int32_t& status);

}  // namespace nSupport

#endif
