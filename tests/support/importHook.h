// A loaded image's own imports pointed at other functions, for tests that make a Windows or C
// runtime call of one image fail or count it: only that image's import address table changes,
// nothing else of the process (the test's own calls and other DLLs' go where they went).
// Header only, so that an image built with either C++ runtime can use it. Windows only.
#ifndef VOPXILUR_TESTS_SUPPORT_IMPORTHOOK_H
#define VOPXILUR_TESTS_SUPPORT_IMPORTHOOK_H

#include <windows.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace nSupport {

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

// While it lives, the calls `image` makes to `function` of `dll` (the DLL's name in any letter
// case) go to `replacement`; original() is where they went before, for a replacement that
// passes calls on. The destructor gives every entry its original back, so it must run before
// the image is unloaded. Throws std::runtime_error when the image does not import the function
// by name. tFunction is the function's pointer type, e.g. decltype(&malloc).
template <typename tFunction>
class tImportHook {
    static_assert(std::is_pointer<tFunction>::value && std::is_function<std::remove_pointer_t<tFunction>>::value,
                  "tImportHook takes a function pointer type");

public:
    tImportHook(HMODULE image, const char* dll, const char* function, tFunction replacement)
    {
        for (const sImportSlot& import : importsOf(image)) {
            if (import.function != nullptr && lstrcmpiA(import.dll, dll) == 0 &&
                std::string(import.function) == function) {
                replaced_.emplace_back(import.slot, *import.slot);
            }
        }
        if (replaced_.empty()) {
            throw std::runtime_error(std::string("the image does not import ") + dll + "!" + function);
        }
        original_ = reinterpret_cast<tFunction>(replaced_.front().second);
        for (const auto& entry : replaced_) {
            if (!writeImportSlot(entry.first, reinterpret_cast<void*>(replacement))) {
                restore();
                throw std::runtime_error(std::string("cannot write the import address table entry of ") + function +
                                         ", error " + std::to_string(GetLastError()));
            }
        }
    }
    ~tImportHook() { restore(); }
    tImportHook(const tImportHook&) = delete;
    tImportHook& operator=(const tImportHook&) = delete;

    tFunction original() const { return original_; }

private:
    void restore() noexcept
    {
        for (const auto& entry : replaced_) {
            writeImportSlot(entry.first, entry.second);
        }
    }

    // Each entry changed, with what it held before.
    std::vector<std::pair<void**, void*>> replaced_;
    tFunction original_ = nullptr;
};

}  // namespace nSupport

#endif
