// A PE image file as read from disk, without loading it: its bytes, its headers, and where an
// address of the loaded image lies in the file. Windows only.
#ifndef VOPXILUR_TESTS_SUPPORT_IMAGEFILE_H
#define VOPXILUR_TESTS_SUPPORT_IMAGEFILE_H

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace nSupport {

inline std::vector<char> fileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The image's headers, or null when `file` is no 64-bit PE image.
inline const IMAGE_NT_HEADERS64* ntHeadersOf(const std::vector<char>& file)
{
    if (file.size() < sizeof(IMAGE_DOS_HEADER)) {
        return nullptr;
    }
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(file.data());
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew < 0 ||
        file.size() < static_cast<std::size_t>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS64)) {
        return nullptr;
    }
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(file.data() + dos->e_lfanew);
    return nt->Signature == IMAGE_NT_SIGNATURE ? nt : nullptr;
}

// The file offset of the `size` bytes at `rva` of the loaded image, or file.size() when the
// file does not hold them all.
inline std::size_t fileOffsetOf(const std::vector<char>& file, DWORD rva, std::size_t size)
{
    const IMAGE_NT_HEADERS64* nt = ntHeadersOf(file);
    if (nt == nullptr) {
        return file.size();
    }
    const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
        const IMAGE_SECTION_HEADER& section = sections[i];
        if (rva >= section.VirtualAddress && rva - section.VirtualAddress + size <= section.SizeOfRawData) {
            const std::size_t offset = section.PointerToRawData + (rva - section.VirtualAddress);
            return offset + size <= file.size() ? offset : file.size();
        }
    }
    return file.size();
}

// The DLLs the image file at `path` imports, as it spells them, read from its import directory;
// empty when the file cannot be read or its import directory runs past it.
inline std::set<std::string> importedDllsOf(const std::string& path)
{
    const std::vector<char> file = fileBytes(path);
    const IMAGE_NT_HEADERS64* nt = ntHeadersOf(file);
    std::set<std::string> dlls;
    if (nt == nullptr) {
        return dlls;
    }
    const DWORD importsRva = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    for (DWORD entryRva = importsRva;; entryRva += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const std::size_t at = fileOffsetOf(file, entryRva, sizeof(IMAGE_IMPORT_DESCRIPTOR));
        if (at >= file.size()) {
            return {};
        }
        IMAGE_IMPORT_DESCRIPTOR entry;
        std::memcpy(&entry, file.data() + at, sizeof entry);
        const std::size_t name = fileOffsetOf(file, entry.Name, 1);
        if (entry.Name == 0 || name >= file.size()) {
            return dlls;
        }
        dlls.insert(std::string(file.data() + name, strnlen(file.data() + name, file.size() - name)));
    }
}

}  // namespace nSupport

#endif
