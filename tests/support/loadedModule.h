// The module loaded by path, as a host loads it, with its six entry points resolved by name.
#ifndef VOPXILUR_TESTS_SUPPORT_LOADEDMODULE_H
#define VOPXILUR_TESTS_SUPPORT_LOADEDMODULE_H

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "find/listing.h"
#include "find/moduleLoader.h"
#include "hostPath.h"
#include "vopxilur/vopxilur.h"

namespace nTestSupport {

using sEntryPoints = nFinder::sEntryPoints;

// The finder host's loader, reporting a module that does not load as a test failure.
class tLoadedModule {
public:
    // Loads the module built with the tests (or the one at `path`).
    tLoadedModule();
    explicit tLoadedModule(const std::string& path);

    bool loaded() const { return module_ != nullptr; }
    const sEntryPoints& entry() const { return module_ != nullptr ? module_->entry() : kNoEntryPoints; }
    // Unloads now (the destructor does it otherwise).
    void unload() { module_.reset(); }

private:
    static const sEntryPoints kNoEntryPoints;
    std::unique_ptr<nFinder::tModule> module_;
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

// The finder host's walk: opens a list, reads every item's four strings (a null string reads
// "<null>"), closes the list. `status` receives the open's result; the items are empty when it
// failed or found nothing. A failing item or string read is a test failure.
std::vector<sItem> readAllItems(const sEntryPoints& entry, std::int32_t& status);

}  // namespace nTestSupport

#endif
