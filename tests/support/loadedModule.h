// The module loaded by path, as a host loads it, with its six entry points resolved by name.
#ifndef VOPXILUR_TESTS_SUPPORT_LOADEDMODULE_H
#define VOPXILUR_TESTS_SUPPORT_LOADEDMODULE_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "vopxilur/vopxilur.h"

namespace nTestSupport {

struct sEntryPoints {
    decltype(&nVOPXIFINDER100_openList) openList = nullptr;
    decltype(&nVOPXIFINDER100_closeList) closeList = nullptr;
    decltype(&nVOPXIFINDER100_getNthItem) getNthItem = nullptr;
    decltype(&nVOPXIFINDER100_getU32Attribute) getU32Attribute = nullptr;
    decltype(&nVOPXIFINDER100_getStringAttribute) getStringAttribute = nullptr;
    decltype(&nVOPXIFINDER100_getControllerIDSELMap) getControllerIDSELMap = nullptr;
};

class tLoadedModule {
public:
    // Loads the module built with the tests (or the one at `path`); fails the test on error.
    tLoadedModule();
    explicit tLoadedModule(const std::string& path);
    ~tLoadedModule();
    tLoadedModule(const tLoadedModule&) = delete;
    tLoadedModule& operator=(const tLoadedModule&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    const sEntryPoints& entry() const { return entry_; }
    // Unloads now (the destructor does it otherwise).
    void unload();

private:
    void* handle_ = nullptr;
    sEntryPoints entry_;
};

// The path of the module built with the tests, in the platform's own form.
std::string builtModulePath();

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

// Opens a list, reads every item's four strings, closes the list. `status` receives the open's
// result; the items are empty when it failed or found nothing.
std::vector<sItem> readAllItems(const sEntryPoints& entry, std::int32_t& status);

}  // namespace nTestSupport

#endif
