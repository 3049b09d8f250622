#include "toolkit/host/moduleLoader.h"

#include <type_traits>
#include <vector>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <winver.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace nHost {

// The header's function types are the entry points' own.
static_assert(std::is_same<nVOPXIFINDER100_tOpenListFunction, decltype(&nVOPXIFINDER100_openList)>::value);
static_assert(std::is_same<nVOPXIFINDER100_tCloseListFunction, decltype(&nVOPXIFINDER100_closeList)>::value);
static_assert(std::is_same<nVOPXIFINDER100_tGetNthItemFunction, decltype(&nVOPXIFINDER100_getNthItem)>::value);
static_assert(
    std::is_same<nVOPXIFINDER100_tGetU32AttributeFunction, decltype(&nVOPXIFINDER100_getU32Attribute)>::value);
static_assert(
    std::is_same<nVOPXIFINDER100_tGetStringAttributeFunction, decltype(&nVOPXIFINDER100_getStringAttribute)>::value);
static_assert(std::is_same<nVOPXIFINDER100_tGetControllerIDSELMapFunction,
                           decltype(&nVOPXIFINDER100_getControllerIDSELMap)>::value);

namespace {

#if defined(_WIN32)
constexpr const char* kModuleFileName = "vopxilur.dll";
constexpr char kSeparator = '\\';

std::string windowsErrorText(DWORD error)
{
    char text[512] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                        text, sizeof text, nullptr);
    std::string message = "Windows error " + std::to_string(error);
    std::string detail(text, length);
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r' || detail.back() == ' ')) {
        detail.pop_back();
    }
    if (!detail.empty()) {
        message += ": " + detail;
    }
    return message;
}

void* openLibrary(const std::string& path)
{
    // A module that fails to load is reported here, not in a dialog box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE library = LoadLibraryA(path.c_str());
    if (library == nullptr) {
        throw tLoadError("cannot load the module " + path + " (" + windowsErrorText(GetLastError()) + ")");
    }
    return reinterpret_cast<void*>(library);
}

void* findSymbol(void* library, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeLibrary(void* library)
{
    FreeLibrary(static_cast<HMODULE>(library));
}

// The file of a loaded image (null: the program's own).
std::string fileOfImage(HMODULE image)
{
    char path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameA(image, path, sizeof path);
    return length > 0 && length < sizeof path ? std::string(path, length) : std::string();
}

std::string programPath()
{
    return fileOfImage(nullptr);
}

// FileVersion of the version resource of the file at `path`, "a.b.c.d"; empty without one.
std::string fileVersionOf(const std::string& path)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) {
        return std::string();
    }
    std::vector<char> block(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (GetFileVersionInfoA(path.c_str(), 0, size, block.data()) == FALSE ||
        VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&info), &length) == FALSE || info == nullptr ||
        length < sizeof *info || info->dwSignature != VS_FFI_SIGNATURE) {
        return std::string();
    }
    return std::to_string(HIWORD(info->dwFileVersionMS)) + "." + std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(info->dwFileVersionLS)) + "." + std::to_string(LOWORD(info->dwFileVersionLS));
}
#else
constexpr const char* kModuleFileName = "libvopxilur.so";
constexpr char kSeparator = '/';

void* openLibrary(const std::string& path)
{
    // A name without a slash would be searched for on the library path, not taken as a file.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        throw tLoadError("cannot load the module " + path + " (" + (why != nullptr ? why : "unknown reason") + ")");
    }
    return library;
}

void* findSymbol(void* library, const char* name)
{
    return dlsym(library, name);
}

void closeLibrary(void* library)
{
    dlclose(library);
}

std::string programPath()
{
    std::vector<char> path(4096);
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    return length > 0 && static_cast<std::size_t>(length) < path.size()
               ? std::string(path.data(), static_cast<std::size_t>(length))
               : std::string();
}

bool isFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The file the dynamic loader mapped for `library`, as an absolute path.
std::string fileOfLibrary(void* library)
{
    struct link_map* map = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) {
        return std::string();
    }
    char resolved[PATH_MAX];
    return realpath(map->l_name, resolved) != nullptr ? std::string(resolved) : std::string(map->l_name);
}
#endif

template <typename tFunction>
void resolve(void* library, const char* name, tFunction& function, std::string& missing)
{
    function = reinterpret_cast<tFunction>(findSymbol(library, name));
    if (function == nullptr) {
        missing += (missing.empty() ? "" : ", ") + std::string(name);
    }
}

}  // namespace

tModule::tModule(const std::string& path) : library_(openLibrary(path))
{
    std::string missing;
    resolve(library_, "nVOPXIFINDER100_openList", entry_.openList, missing);
    resolve(library_, "nVOPXIFINDER100_closeList", entry_.closeList, missing);
    resolve(library_, "nVOPXIFINDER100_getNthItem", entry_.getNthItem, missing);
    resolve(library_, "nVOPXIFINDER100_getU32Attribute", entry_.getU32Attribute, missing);
    resolve(library_, "nVOPXIFINDER100_getStringAttribute", entry_.getStringAttribute, missing);
    resolve(library_, "nVOPXIFINDER100_getControllerIDSELMap", entry_.getControllerIDSELMap, missing);
    if (!missing.empty()) {
        closeLibrary(library_);
        library_ = nullptr;
        throw tLoadError(path + " is not a vopxilur finder module: missing entry points " + missing);
    }
}

tModule::~tModule()
{
    if (library_ != nullptr) {
        closeLibrary(library_);
    }
}

std::string tModule::loadedPath() const
{
#if defined(_WIN32)
    return fileOfImage(static_cast<HMODULE>(library_));
#else
    return fileOfLibrary(library_);
#endif
}

std::string tModule::fileVersion() const
{
#if defined(_WIN32)
    return fileVersionOf(loadedPath());
#else
    return std::string();
#endif
}

std::string defaultModulePath()
{
    const std::string program = programPath();
    const std::size_t slash = program.find_last_of(kSeparator);
    const std::string folder = slash == std::string::npos ? std::string(".") : program.substr(0, slash);
    std::string beside = folder + kSeparator + kModuleFileName;
#if !defined(_WIN32)
    std::string installed = folder + "/../lib/" + kModuleFileName;
    if (!isFile(beside) && isFile(installed)) {
        return installed;
    }
#endif
    return beside;
}

bool printVersions(const std::string& program, const std::string& modulePath, std::ostream& out, std::ostream& err)
{
    out << program << ' ' << VOPXILUR_VERSION << '\n';
    try {
        const tModule module(modulePath);
        out << "module " << module.loadedPath() << ": ";
#if defined(_WIN32)
        const std::string version = module.fileVersion();
        out << (version.empty() ? std::string("no version resource") : "version " + version) << '\n';
#else
        out << "no version resource (the Linux build of the module records no version)\n";
#endif
    } catch (const tLoadError& error) {
        err << program << ": " << error.what() << '\n';
        return false;
    }
    return true;
}

}  // namespace nHost
