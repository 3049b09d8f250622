#include "toolkit/deviceTree/simulatedImports.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "toolkit/common/importTable.h"
#include "toolkit/deviceTree/simulatedCalls.h"

namespace nDeviceTree {

namespace {

HMODULE WINAPI loadLibraryA(LPCSTR name);
HMODULE WINAPI loadLibraryW(LPCWSTR name);
HMODULE WINAPI loadLibraryExA(LPCSTR name, HANDLE file, DWORD flags);
HMODULE WINAPI loadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags);

struct sLoader {
    const char* function;
    void* replacement;
};
const sLoader kLoaders[] = {
    {"LoadLibraryA", reinterpret_cast<void*>(&loadLibraryA)},
    {"LoadLibraryW", reinterpret_cast<void*>(&loadLibraryW)},
    {"LoadLibraryExA", reinterpret_cast<void*>(&loadLibraryExA)},
    {"LoadLibraryExW", reinterpret_cast<void*>(&loadLibraryExW)},
};

// What writes devices or registry keys is refused on the simulated source, whatever key or set
// it names: the program writes nothing to the system. A registry call answers
// ERROR_ACCESS_DENIED; a SetupAPI call fails with it as its last error.
template <typename tFunction>
struct tRefusal;
template <typename tResult, typename... tArguments>
struct tRefusal<tResult(WINAPI*)(tArguments...)> {
    static tResult WINAPI refuse(tArguments... /*arguments*/)
    {
        if constexpr (std::is_same_v<tResult, LSTATUS>) {
            return ERROR_ACCESS_DENIED;
        } else if constexpr (std::is_same_v<tResult, BOOL>) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        } else {
            SetLastError(ERROR_ACCESS_DENIED);
            return reinterpret_cast<tResult>(INVALID_HANDLE_VALUE);  // NOLINT(performance-no-int-to-ptr)
        }
    }
};

template <typename tFunction>
constexpr sSimulatedCall refusal(const char* dll, const char* function, tFunction /*system*/)
{
    return {dll, function, reinterpret_cast<void*>(&tRefusal<tFunction>::refuse)};
}

const sSimulatedCall kRefusedWrites[] = {
    refusal("ADVAPI32.dll", "RegCreateKeyExA", &RegCreateKeyExA),
    refusal("ADVAPI32.dll", "RegSetValueExA", &RegSetValueExA),
    refusal("ADVAPI32.dll", "RegDeleteKeyA", &RegDeleteKeyA),
    refusal("ADVAPI32.dll", "RegDeleteTreeA", &RegDeleteTreeA),
    refusal("ADVAPI32.dll", "RegSetKeySecurity", &RegSetKeySecurity),
    refusal("SETUPAPI.dll", "SetupDiCreateDeviceInfoList", &SetupDiCreateDeviceInfoList),
    refusal("SETUPAPI.dll", "SetupDiCreateDeviceInfoA", &SetupDiCreateDeviceInfoA),
    refusal("SETUPAPI.dll", "SetupDiRegisterDeviceInfo", &SetupDiRegisterDeviceInfo),
    refusal("SETUPAPI.dll", "SetupDiRemoveDevice", &SetupDiRemoveDevice),
    refusal("SETUPAPI.dll", "SetupDiCreateDeviceInterfaceA", &SetupDiCreateDeviceInterfaceA),
    refusal("SETUPAPI.dll", "SetupDiCreateDevRegKeyA", &SetupDiCreateDevRegKeyA),
    refusal("SETUPAPI.dll", "SetupDiSetDeviceRegistryPropertyA", &SetupDiSetDeviceRegistryPropertyA),
};

template <typename tFunction>
tFunction kernelFunction(const char* name)
{
    auto* function =
        reinterpret_cast<tFunction>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name)));
    if (function == nullptr) {
        std::abort();
    }
    return function;
}

// A mapping that is no image to run (a data file, a resource) keeps its imports unbound.
constexpr DWORD kNotRun = DONT_RESOLVE_DLL_REFERENCES | LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE |
                          LOAD_LIBRARY_AS_IMAGE_RESOURCE;

HMODULE pointed(HMODULE image, DWORD flags)
{
    if (image != nullptr && (flags & kNotRun) == 0) {
        const DWORD error = GetLastError();
        pointImportsAtSimulatedMachine(image);
        SetLastError(error);
    }
    return image;
}

HMODULE WINAPI loadLibraryA(LPCSTR name)
{
    static const auto system = kernelFunction<decltype(&LoadLibraryA)>("LoadLibraryA");
    return pointed(system(name), 0);
}
HMODULE WINAPI loadLibraryW(LPCWSTR name)
{
    static const auto system = kernelFunction<decltype(&LoadLibraryW)>("LoadLibraryW");
    return pointed(system(name), 0);
}
HMODULE WINAPI loadLibraryExA(LPCSTR name, HANDLE file, DWORD flags)
{
    static const auto system = kernelFunction<decltype(&LoadLibraryExA)>("LoadLibraryExA");
    return pointed(system(name, file, flags), flags);
}
HMODULE WINAPI loadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags)
{
    static const auto system = kernelFunction<decltype(&LoadLibraryExW)>("LoadLibraryExW");
    return pointed(system(name, file, flags), flags);
}

std::string lowered(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Whether the image is one of the system's (its folder is the Windows folder or below).
bool isSystemImage(HMODULE image)
{
    char path[MAX_PATH] = {};
    char windows[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(image, path, sizeof path);
    const UINT windowsLength = GetWindowsDirectoryA(windows, sizeof windows);
    if (length == 0 || length >= sizeof path || windowsLength == 0 || windowsLength >= sizeof windows) {
        return false;
    }
    return lowered(path).rfind(lowered(windows) + "\\", 0) == 0;
}

void point(const nCommon::sImportSlot& import, void* replacement)
{
    if (*import.slot != replacement && !nCommon::writeImportSlot(import.slot, replacement)) {
        throw std::runtime_error(std::string("cannot point the import of ") + import.function +
                                 " at the simulated machine, error " + std::to_string(GetLastError()));
    }
}

}  // namespace

void pointImportsAtSimulatedMachine(HMODULE image)
{
    if (isSystemImage(image)) {
        return;
    }
    for (const nCommon::sImportSlot& import : nCommon::importsOf(image)) {
        if (import.function == nullptr) {
            continue;
        }
        for (const sSimulatedCall& call : simulatedCalls()) {
            if (lstrcmpiA(import.dll, call.dll) == 0 && std::string(import.function) == call.function) {
                point(import, call.replacement);
            }
        }
        for (const sSimulatedCall& refused : kRefusedWrites) {
            if (lstrcmpiA(import.dll, refused.dll) == 0 && std::string(import.function) == refused.function) {
                point(import, refused.replacement);
            }
        }
        for (const sLoader& loader : kLoaders) {
            if (lstrcmpiA(import.dll, "KERNEL32.dll") == 0 && std::string(import.function) == loader.function) {
                point(import, loader.replacement);
            }
        }
    }
}

void useSimulatedDeviceSource()
{
    pointImportsAtSimulatedMachine(GetModuleHandleA(nullptr));
    noteSimulatedCallsInstalled();
}

}  // namespace nDeviceTree
