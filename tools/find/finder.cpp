/*
 * Runs the vopxi-find command: it reads the arguments, on native builds may first build a
 * simulated machine, loads the module, lists its devices and prints them or passes them on to be
 * explained. The platform half at the top gives openLibrary, findSymbol, closeLibrary and
 * programPath the same signatures on Windows and elsewhere, so the code after it is shared.
 * tModule owns the loaded library and resolves the table of entry points that listDevices works
 * through. A failed load travels as tLoadError, a failed module call as a negative status;
 * runFinder turns both into an exit code.
 */
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>

#include "find/explain.h"
#include "find/finder.h"
#include "find/listingJson.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include "winstandin/control.h"
#endif

namespace nFinder {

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

// When the system has no text for the code, FormatMessageA returns 0, detail is empty and the
// message is just the number, as in "Windows error 126". Inserts are ignored because no arguments
// are passed for placeholders such as %1 in a system message.
std::string windowsErrorText(DWORD error)
{
    char text[512] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                        text, sizeof text, nullptr);
    std::string message = "Windows error " + std::to_string(error);
    std::string detail(text, length);
    // System messages usually end in a line break, which would split the one-line load error.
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

std::string programPath()
{
    char path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    // GetModuleFileNameA returns the buffer size when the path was cut, so a length that is not
    // below it counts as failure. The empty result makes defaultModulePath fall back to the
    // current folder.
    return length > 0 && length < sizeof path ? std::string(path, length) : std::string();
}
#else
constexpr const char* kModuleFileName = "libvopxilur.so";
constexpr char kSeparator = '/';

void* openLibrary(const std::string& path)
{
    // A name without a slash would be searched for on the library path, not taken as a file.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes a module with unresolved functions fail here, where it can be reported, and
    // not at a later call. RTLD_LOCAL keeps its symbols from satisfying references of libraries
    // loaded afterwards.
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
    // readlink neither adds a NUL nor reports a cut, so the length is passed on explicitly and a
    // result that fills all 4096 bytes is taken as cut.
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
#endif

// tFunction is deduced from the sEntryPoints member, so the cast takes the type that belongs to
// that slot. A name that is not found is added to missing instead of throwing at once, which lets
// the error name all absent entry points, separated by commas.
template <typename tFunction>
void resolve(void* library, const char* name, tFunction& function, std::string& missing)
{
    function = reinterpret_cast<tFunction>(findSymbol(library, name));
    if (function == nullptr) {
        missing += (missing.empty() ? "" : ", ") + std::string(name);
    }
}

const char* const kUsage =
    "Usage: vopxi-find [--module PATH] [--json] [--explain]"
#if !defined(_WIN32)
    " [--machine FILE]"
#endif
    "\n"
    "Loads the vopxilur finder module and lists the PXI Express devices it finds.\n"
    "\n"
    "  --module PATH   the module to load (default: the module beside this program)\n"
    "  --json          print the devices as JSON instead of a table\n"
    "  --explain       then say for each interface of the supported class why it is listed or not\n"
#if !defined(_WIN32)
    "  --machine FILE  first build the simulated machine described in FILE\n"
#endif
    "  --help          print this help\n"
    "\n"
    "Exit status: 0 listed, 1 the module did not load, returned an error or differs from the\n"
    "explanation, 2 bad usage or machine description.\n";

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
    // The destructor does not run for an object whose constructor throws, so the library has to be
    // closed here by hand. If openLibrary itself throws, there is nothing to close.
    if (!missing.empty()) {
        closeLibrary(library_);
        library_ = nullptr;
        throw tLoadError(path + " is not a vopxilur finder module: missing entry points " + missing);
    }
}

// The pointers in entry_ lead into the library, so a copy of them must not be called once this
// object is gone.
tModule::~tModule()
{
    if (library_ != nullptr) {
        closeLibrary(library_);
    }
}

sListing listDevices(const sEntryPoints& entry, const char* nullText)
{
    sListing listing;
    std::uint32_t count = 0;
    nVOPXIFINDER100_tListHandle list = nullptr;
    listing.status = entry.openList(&count, &list);
    if (listing.status < 0) {
        listing.failedCall = "nVOPXIFINDER100_openList";
        return listing;
    }
    if (list == nullptr) {
        return listing;  // nothing found: the module has closed the empty list itself
    }
    struct sAttribute {
        std::uint32_t id;
        const char* name;
        std::string sFoundDevice::*field;
    };
    static const sAttribute kAttributes[] = {
        {kAttrModelName, "model name", &sFoundDevice::model},
        {kAttrManufacturerName, "manufacturer name", &sFoundDevice::manufacturer},
        {kAttrSerialNumber, "serial number", &sFoundDevice::serialNumber},
        {kAttrPartNumber, "part number", &sFoundDevice::partNumber},
    };
    // The break in the attribute loop leaves only that loop, so the status test here is what ends
    // the walk after a failed string.
    for (std::uint32_t index = 0; index < count && listing.status >= 0; ++index) {
        nVOPXIFINDER100_tItemHandle item = nullptr;
        std::int32_t status = entry.getNthItem(list, index, &item);
        if (status < 0) {
            listing.status = status;
            listing.failedCall = "nVOPXIFINDER100_getNthItem (item " + std::to_string(index) + ")";
            break;
        }
        sFoundDevice device;
        device.index = index;
        for (const sAttribute& attribute : kAttributes) {
            const char* value = nullptr;
            status = entry.getStringAttribute(item, attribute.id, &value);
            if (status < 0) {
                listing.status = status;
                listing.failedCall =
                    "nVOPXIFINDER100_getStringAttribute (item " + std::to_string(index) + ", " + attribute.name + ")";
                break;
            }
            // Assigning to the std::string copies the characters, so the listing does not depend
            // on the module's memory once the list is closed. nullText itself must not be null.
            device.*attribute.field = value != nullptr ? value : nullText;
        }
        listing.devices.push_back(std::move(device));
    }
    entry.closeList(list);
    if (listing.status < 0) {
        // The device at which a string failed was still pushed with part of its fields; clearing
        // keeps such a half-read entry, and the complete ones before it, from the caller.
        listing.devices.clear();
    }
    return listing;
}

std::string statusText(std::int32_t code)
{
    const char* name = nVOPXIFINDER100_statusName(code);
    return std::string(name != nullptr ? name : "unknown status") + " (" + std::to_string(code) + ")";
}

void printTable(const std::vector<sFoundDevice>& devices, std::ostream& out)
{
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"Index", "Model", "Manufacturer", "Serial number", "Part number"});
    for (const sFoundDevice& device : devices) {
        rows.push_back(
            {std::to_string(device.index), device.model, device.manufacturer, device.serialNumber, device.partNumber});
    }
    // The heading is one of the rows, so a column is at least as wide as its title. Widths are
    // counted in bytes.
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows) {
        for (std::size_t column = 0; column < row.size(); ++column) {
            widths[column] = std::max(widths[column], row[column].size());
        }
    }
    auto printRow = [&](const std::vector<std::string>& row) {
        std::string line;
        for (std::size_t column = 0; column < row.size(); ++column) {
            line += row[column];
            // Two blanks separate columns: under "Index", width 5, the value "0" gets 5 - 1 + 2 =
            // 6 blanks. The last column is not padded, so no filler trails the line.
            if (column + 1 < row.size()) {
                line += std::string(widths[column] - row[column].size() + 2, ' ');
            }
        }
        out << line << '\n';
    };
    printRow(rows.front());
    std::vector<std::string> rule;
    for (std::size_t width : widths) {
        rule.emplace_back(width, '-');
    }
    printRow(rule);
    for (std::size_t row = 1; row < rows.size(); ++row) {
        printRow(rows[row]);
    }
    out << devices.size() << (devices.size() == 1 ? " device" : " devices") << " found\n";
}

nlohmann::ordered_json listingJson(const std::vector<sFoundDevice>& devices)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const sFoundDevice& device : devices) {
        // Each inner pair starts with a string, which is why nlohmann::json reads the braces as an
        // object rather than an array; ordered_json keeps the keys in this order.
        list.push_back({{"index", device.index},
                        {"model", device.model},
                        {"manufacturer", device.manufacturer},
                        {"serialNumber", device.serialNumber},
                        {"partNumber", device.partNumber}});
    }
    return {{"count", devices.size()}, {"devices", list}};
}

void printJson(const std::vector<sFoundDevice>& devices, std::ostream& out)
{
    // Registry strings need not be UTF-8; such bytes are printed as U+FFFD.
    out << listingJson(devices).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

// A program at /opt/tool/bin/vopxi-find gives the folder /opt/tool/bin, so the first choice is
// /opt/tool/bin/libvopxilur.so and the second /opt/tool/bin/../lib/libvopxilur.so. When neither
// exists the first is returned, and the load error then names that path.
std::string defaultModulePath()
{
    const std::string program = programPath();
    const std::size_t slash = program.find_last_of(kSeparator);
    const std::string folder = slash == std::string::npos ? std::string(".") : program.substr(0, slash);
    const std::string beside = folder + kSeparator + kModuleFileName;
#if !defined(_WIN32)
    const std::string installed = folder + "/../lib/" + kModuleFileName;
    if (!isFile(beside) && isFile(installed)) {
        return installed;
    }
#endif
    return beside;
}

int runFinder(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    std::string modulePath;
    std::string machinePath;
    bool json = false;
    bool explain = false;
    // Arguments are taken from left to right: --help returns as soon as it is met, even with a bad
    // argument behind it, and a repeated path option keeps its last value. The loop finishes
    // before anything is built or loaded, so an argument error leaves the machine alone.
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        if (argument == "--help" || argument == "-h") {
            out << kUsage;
            return kExitSuccess;
        }
        if (argument == "--json") {
            json = true;
        } else if (argument == "--explain") {
            explain = true;
        } else if (argument == "--module" || argument == "--machine") {
            // An empty path is refused because an empty modulePath or machinePath below means that
            // the option was not given.
            if (at + 1 == arguments.size() || arguments[at + 1].empty()) {
                err << "vopxi-find: " << argument << " needs a path\n" << kUsage;
                return kExitUsage;
            }
            (argument == "--module" ? modulePath : machinePath) = arguments[++at];
        } else {
            err << "vopxi-find: unknown argument '" << argument << "'\n" << kUsage;
            return kExitUsage;
        }
    }

    if (!machinePath.empty()) {
#if defined(_WIN32)
        err << "vopxi-find: --machine is for the native build; on Windows load the machine with "
               "'vopxi-devsim load FILE'\n";
        return kExitUsage;
#else
        // The stand-in builds the machine as it does for vopxi-sim: the whole description is
        // read before the machine changes, and the machine is built before the module loads.
        const std::string error = winstandin::loadMachineFile(machinePath);
        if (!error.empty()) {
            err << "vopxi-find: " << error << '\n';
            return kExitUsage;
        }
#endif
    }

    try {
        const tModule module(modulePath.empty() ? defaultModulePath() : modulePath);
        const sListing listing = listDevices(module.entry());
        // Finding no devices is not a failure: the status is then not negative, and without
        // --explain an empty table or JSON list is printed with exit code 0.
        if (listing.status < 0) {
            err << "vopxi-find: " << listing.failedCall << " failed: " << statusText(listing.status) << '\n';
            return kExitFailure;
        }
        if (explain) {
            return explainListing(listing.devices, json, out);
        }
        if (json) {
            printJson(listing.devices, out);
        } else {
            printTable(listing.devices, out);
        }
    } catch (const tLoadError& error) {
        err << "vopxi-find: " << error.what() << '\n';
        return kExitFailure;
    }
    return kExitSuccess;
}

}  // namespace nFinder
