#include "loadedModule.h"

#include <gtest/gtest.h>

namespace nTestSupport {

std::string builtModulePath()
{
    std::string path = VOPXILUR_MODULE_PATH;
#if defined(_WIN32)
    // The build tree is a Unix path; Wine shows the Unix root as drive Z:.
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    path = "Z:" + path;
#endif
    return path;
}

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
    std::vector<sItem> items;
    std::uint32_t count = 0;
    nVOPXIFINDER100_tListHandle list = nullptr;
    status = entry.openList(&count, &list);
    if (status != 0 || list == nullptr) {
        return items;
    }
    for (std::uint32_t index = 0; index < count; ++index) {
        nVOPXIFINDER100_tItemHandle item = nullptr;
        EXPECT_EQ(entry.getNthItem(list, index, &item), 0) << "item " << index;
        const char* model = nullptr;
        const char* manufacturer = nullptr;
        const char* serial = nullptr;
        const char* part = nullptr;
        EXPECT_EQ(entry.getStringAttribute(item, kAttrModelName, &model), 0);
        EXPECT_EQ(entry.getStringAttribute(item, kAttrManufacturerName, &manufacturer), 0);
        EXPECT_EQ(entry.getStringAttribute(item, kAttrSerialNumber, &serial), 0);
        EXPECT_EQ(entry.getStringAttribute(item, kAttrPartNumber, &part), 0);
        items.push_back({model != nullptr ? model : "<null>", manufacturer != nullptr ? manufacturer : "<null>",
                         serial != nullptr ? serial : "<null>", part != nullptr ? part : "<null>"});
    }
    entry.closeList(list);
    return items;
}

}  // namespace nTestSupport
