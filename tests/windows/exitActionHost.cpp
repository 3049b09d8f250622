// A host's DLL that calls the module from its own exit action, as a plug-in host's library may:
// it is loaded before the module (it loads the module itself, in prepareModule), so at process
// exit the system detaches it after the module, and its exit action reaches the module after the
// module's unload step has run. Before it calls, every import of the module except the C
// runtime's memory and string operations is pointed at a trap that names the import and ends
// the process: a lock taken, a block allocated or any Windows function called by the module then
// shows. While the process ends, the large blocks the module gives back are counted.
#include <windows.h>

#include <malloc.h>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <vopxilur/vopxilur.h>

#include "tests/support/importHook.h"
#include "toolkit/host/moduleLoader.h"

namespace {

// The process's exit code when the module called a trapped import.
constexpr UINT kTrappedExitCode = 0x7A;

// Text straight to the process's standard output: the C runtime's streams are already flushed
// and closed for good when the exit actions of DLLs run.
void say(const char* text)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

// The module as this DLL loaded it (never unloaded: the process ends with it loaded), the list it
// opened and the first item of that list.
struct sModule {
    const nHost::tModule* loaded = nullptr;
    HMODULE image = nullptr;
    nVOPXIFINDER100_tListHandle list = nullptr;
    nVOPXIFINDER100_tItemHandle item = nullptr;
};
sModule gModule;

// The blocks of more than 1 KB that the module gives back while the process ends: the C++
// runtime's exception pool would be one (about 73 KB); the C runtime's table of exit actions
// (256 bytes), which it frees in any case, is not.
constexpr std::size_t kLargeBlock = 1024;
decltype(&free) gFree = nullptr;
volatile LONG gLargeFrees = 0;
void countingFree(void* block)
{
    if (block != nullptr && _msize(block) > kLargeBlock) {
        InterlockedIncrement(&gLargeFrees);
    }
    gFree(block);
}

// One trap per import slot, each knowing the name of the import it stands for.
constexpr std::size_t kTrapCount = 160;
std::array<std::string, kTrapCount> gTrappedNames;

template <std::size_t tIndex>
void trap()
{
    char line[200];
    (void)std::snprintf(line, sizeof line, "the module called %s after its unload step\n",
                        gTrappedNames[tIndex].c_str());
    say(line);
    TerminateProcess(GetCurrentProcess(), kTrappedExitCode);
}

template <std::size_t... tIndexes>
constexpr std::array<void (*)(), sizeof...(tIndexes)> makeTraps(std::index_sequence<tIndexes...>)
{
    return {&trap<tIndexes>...};
}
constexpr std::array<void (*)(), kTrapCount> kTraps = makeTraps(std::make_index_sequence<kTrapCount>());

// Every import of the module but msvcrt's memory and string operations (which the status record
// uses) goes to a trap; false if the module has more imports than traps.
bool trapTheModulesImports()
{
    static const char* const kLeftAlone[] = {"memchr", "memcmp", "memcpy", "memmove",
                                             "memset", "strcmp", "strlen", "strncmp"};
    const std::vector<nSupport::sImportSlot> imports = nSupport::importsOf(gModule.image);
    if (imports.size() > kTrapCount) {
        return false;
    }
    for (std::size_t i = 0; i < imports.size(); ++i) {
        const nSupport::sImportSlot& import = imports[i];
        const std::string function = import.function != nullptr ? import.function : "(by ordinal)";
        bool leftAlone = false;
        for (const char* name : kLeftAlone) {
            leftAlone = leftAlone || (lstrcmpiA(import.dll, "msvcrt.dll") == 0 && function == name);
        }
        if (!leftAlone) {
            gTrappedNames[i] = std::string(import.dll) + "!" + function;
            nSupport::writeImportSlot(import.slot, reinterpret_cast<void*>(kTraps[i]));
        }
    }
    return true;
}

// Traps the module's imports, then calls every entry point that takes an argument.
void callTheModule()
{
    char line[200];
    (void)std::snprintf(line, sizeof line, "blocks over 1 KB given back while the process ended: %ld\n",
                        static_cast<long>(gLargeFrees));
    say(line);
    if (!trapTheModulesImports()) {
        say("too many imports to trap\n");
        return;
    }
    std::uint32_t count = 77;
    int sentinel = 0;
    auto list = reinterpret_cast<nVOPXIFINDER100_tListHandle>(&sentinel);
    const nHost::sEntryPoints& entry = gModule.loaded->entry();
    const std::int32_t opened = entry.openList(&count, &list);
    (void)std::snprintf(line, sizeof line, "openList %d, handle %s, count %u\n", static_cast<int>(opened),
                        list == nullptr ? "null" : "set", static_cast<unsigned>(count));
    say(line);
    entry.closeList(gModule.list);
    say("closeList returned\n");
    nVOPXIFINDER100_tItemHandle item = nullptr;
    const std::int32_t nth = entry.getNthItem(gModule.list, 0, &item);
    const char* text = nullptr;
    const std::int32_t string = entry.getStringAttribute(gModule.item, 0, &text);
    std::uint32_t number = 0;
    const std::int32_t u32 = entry.getU32Attribute(gModule.item, 0, &number);
    (void)std::snprintf(line, sizeof line, "getNthItem %d, getStringAttribute %d, getU32Attribute %d, outputs %s\n",
                        static_cast<int>(nth), static_cast<int>(string), static_cast<int>(u32),
                        item == nullptr && text == nullptr && number == 0 ? "untouched" : "written");
    say(line);
}

// The exit action: runs when this DLL is detached at process exit, after the module's unload.
class tCallTheModuleAtExit {
public:
    tCallTheModuleAtExit() = default;
    tCallTheModuleAtExit(const tCallTheModuleAtExit&) = delete;
    tCallTheModuleAtExit& operator=(const tCallTheModuleAtExit&) = delete;
    ~tCallTheModuleAtExit()
    {
        if (gModule.image == nullptr) {
            return;
        }
        try {
            callTheModule();
        } catch (const std::exception& error) {
            say("cannot trap the module's imports: ");
            say(error.what());
            say("\n");
        }
    }
};
tCallTheModuleAtExit gCallTheModuleAtExit;

}  // namespace

extern "C" {

// Loads the module, opens a list and reads its first item, and counts the large blocks the
// module gives back from now on. Returns the list's item count, or -1.
__declspec(dllexport) int prepareModule(const char* path)
{
    try {
        gModule.loaded = new nHost::tModule(path);
    } catch (const nHost::tLoadError& error) {
        say(error.what());
        say("\n");
        return -1;
    }
    gModule.image = GetModuleHandleA(path);
    std::uint32_t count = 0;
    const nHost::sEntryPoints& entry = gModule.loaded->entry();
    if (gModule.image == nullptr || entry.openList(&count, &gModule.list) != 0 || count == 0 ||
        entry.getNthItem(gModule.list, 0, &gModule.item) != 0) {
        return -1;
    }
    // Left so: the process ends with the module loaded.
    for (const nSupport::sImportSlot& import : nSupport::importsOf(gModule.image)) {
        if (import.function != nullptr && lstrcmpiA(import.dll, "msvcrt.dll") == 0 &&
            std::strcmp(import.function, "free") == 0) {
            gFree = reinterpret_cast<decltype(&free)>(*import.slot);
            if (!nSupport::writeImportSlot(import.slot, reinterpret_cast<void*>(&countingFree))) {
                return -1;
            }
        }
    }
    if (gFree == nullptr) {
        return -1;
    }
    return static_cast<int>(count);
}

}  // extern "C"
