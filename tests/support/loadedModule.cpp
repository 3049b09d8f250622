#include "loadedModule.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace nTestSupport {

namespace {

void* openLibrary(const std::string& path)
{
#if defined(_WIN32)
    return reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
#else
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
}

void* findSymbol(void* library, const char* name)
{
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
    return dlsym(library, name);
#endif
}

void closeLibrary(void* library)
{
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(library));
#else
    dlclose(library);
#endif
}

template <typename tFunction>
void resolve(void* library, const char* name, tFunction& function)
{
    function = reinterpret_cast<tFunction>(findSymbol(library, name));
    if (function == nullptr) {
        ADD_FAILURE() << "entry point " << name << " not found";
    }
}

}  // namespace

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

tLoadedModule::tLoadedModule() : tLoadedModule(builtModulePath()) {}

tLoadedModule::tLoadedModule(const std::string& path) : handle_(openLibrary(path))
{
    if (handle_ == nullptr) {
        ADD_FAILURE() << "cannot load " << path;
        return;
    }
    resolve(handle_, "nVOPXIFINDER100_openList", entry_.openList);
    resolve(handle_, "nVOPXIFINDER100_closeList", entry_.closeList);
    resolve(handle_, "nVOPXIFINDER100_getNthItem", entry_.getNthItem);
    resolve(handle_, "nVOPXIFINDER100_getU32Attribute", entry_.getU32Attribute);
    resolve(handle_, "nVOPXIFINDER100_getStringAttribute", entry_.getStringAttribute);
    resolve(handle_, "nVOPXIFINDER100_getControllerIDSELMap", entry_.getControllerIDSELMap);
}

tLoadedModule::~tLoadedModule()
{
    unload();
}

void tLoadedModule::unload()
{
    if (handle_ != nullptr) {
        closeLibrary(handle_);
        handle_ = nullptr;
        entry_ = sEntryPoints{};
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
