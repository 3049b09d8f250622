// A loaded image's import address table: every entry with the DLL and function it names, and
// one entry written. What the tests' import hooks (tests/support/importHook.h) and the simulated
// device source (toolkit/deviceTree/simulatedImports.h) point elsewhere. Header only, so that an
// image built with either C++ runtime can use it. Windows only.
#ifndef VOPXILUR_TOOLKIT_COMMON_IMPORTTABLE_H
#define VOPXILUR_TOOLKIT_COMMON_IMPORTTABLE_H

#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace nCommon {

// One entry of a loaded image's import address table.
struct sImportSlot {
    const char* dll;       // as the image spells it
    const char* function;  // null for an import by ordinal
    void** slot;           // what the image's calls go through
};

// Every import of the loaded `image`, in the order of its import directory. Throws
// std::runtime_error for an image that is no 64-bit PE image or lacks an import lookup table.
inline std::vector<sImportSlot> importsOf(HMODULE image)
{
    auto* base = reinterpret_cast<unsigned char*>(image);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (base == nullptr || dos->e_magic != IMAGE_DOS_SIGNATURE) {
        throw std::runtime_error("not a loaded image");
    }
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        throw std::runtime_error("not a loaded 64-bit image");
    }
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::vector<sImportSlot> slots;
    if (directory.VirtualAddress == 0) {
        return slots;
    }
    for (const auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         entry->Name != 0; ++entry) {
        const auto* dll = reinterpret_cast<const char*>(base + entry->Name);
        if (entry->OriginalFirstThunk == 0) {
            throw std::runtime_error(std::string("no import lookup table for ") + dll);
        }
        const auto* lookup = reinterpret_cast<const IMAGE_THUNK_DATA64*>(base + entry->OriginalFirstThunk);
        auto* bound = reinterpret_cast<IMAGE_THUNK_DATA64*>(base + entry->FirstThunk);
        for (; lookup->u1.AddressOfData != 0; ++lookup, ++bound) {
            const char* function = nullptr;
            if (!IMAGE_SNAP_BY_ORDINAL64(lookup->u1.Ordinal)) {
                function =
                    reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + static_cast<DWORD>(lookup->u1.AddressOfData))
                        ->Name;
            }
            slots.push_back({dll, function, reinterpret_cast<void**>(&bound->u1.Function)});
        }
    }
    return slots;
}

// Writes one import address table entry, whose page the loader may have left read-only; false
// when the page cannot be made writable.
inline bool writeImportSlot(void** slot, void* target)
{
    DWORD protection = 0;
    if (VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection) == FALSE) {
        return false;
    }
    *slot = target;
    DWORD unused = 0;
    VirtualProtect(slot, sizeof *slot, protection, &unused);
    return true;
}

}  // namespace nCommon

#endif
