// The PE image reader (toolkit/peImage: what vopxi-peinfo prints for the tests' and the release's
// scripts) against Windows' own reading of the same files: the loader's mapping of the built DLL,
// and the version API's view of each shipped image; and what it says of a file that is no image
// or whose tables are broken.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/host/hostPath.h"
#include "toolkit/peImage/peImage.h"

namespace {

using nPeImage::sPeImage;

sPeImage readOrFail(const std::vector<char>& file)
{
    std::string error;
    const std::optional<sPeImage> image = nPeImage::readPeImage(file, error);
    EXPECT_TRUE(image.has_value()) << error;
    return image.value_or(sPeImage{});
}

std::string loadedName(const unsigned char* base, DWORD rva)
{
    return reinterpret_cast<const char*>(base + rva);
}

TEST(PeImageReader, ReadsTheDllAsTheLoaderMapsIt)
{
    const std::string path = nHost::moduleUnderTest();
    const sPeImage image = readOrFail(nPeImage::fileBytes(path));
    const HMODULE module = LoadLibraryA(path.c_str());
    ASSERT_NE(module, nullptr) << path;
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* nt =
        reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_OPTIONAL_HEADER64& optional = nt->OptionalHeader;

    EXPECT_EQ(image.machine, nt->FileHeader.Machine);
    EXPECT_EQ(image.timeDateStamp, nt->FileHeader.TimeDateStamp);
    EXPECT_EQ(image.characteristics, nt->FileHeader.Characteristics);
    EXPECT_EQ(image.entryPoint, optional.AddressOfEntryPoint);
    EXPECT_EQ(image.imageVersion[0], optional.MajorImageVersion);
    EXPECT_EQ(image.imageVersion[1], optional.MinorImageVersion);
    EXPECT_EQ(image.sizeOfImage, optional.SizeOfImage);
    EXPECT_EQ(image.checkSum, optional.CheckSum);
    EXPECT_EQ(image.subsystem, optional.Subsystem);
    EXPECT_EQ(image.dllCharacteristics, optional.DllCharacteristics);

    std::vector<std::pair<std::string, DWORD>> loadedSections;
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
        const auto* name = reinterpret_cast<const char*>(section[i].Name);
        loadedSections.emplace_back(std::string(name, strnlen(name, IMAGE_SIZEOF_SHORT_NAME)),
                                    section[i].VirtualAddress);
    }
    std::vector<std::pair<std::string, DWORD>> readSections;
    for (const nPeImage::sSection& read : image.sections) {
        readSections.emplace_back(read.name, read.virtualAddress);
    }
    EXPECT_EQ(readSections, loadedSections);

    // Exports: ordinal, name and address of each filled slot.
    const auto& exportsDirectory = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + exportsDirectory.VirtualAddress);
    const auto* functions = reinterpret_cast<const DWORD*>(base + exports->AddressOfFunctions);
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    const auto* nameOrdinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
    std::vector<std::string> loadedExports;
    for (DWORD slot = 0; slot < exports->NumberOfFunctions; ++slot) {
        std::string name;
        for (DWORD n = 0; n < exports->NumberOfNames; ++n) {
            if (nameOrdinals[n] == slot) {
                name = loadedName(base, names[n]);
            }
        }
        if (functions[slot] != 0) {
            loadedExports.push_back(std::to_string(exports->Base + slot) + " " + name + " " +
                                    std::to_string(functions[slot]));
        }
    }
    std::vector<std::string> readExports;
    for (const nPeImage::sExport& entry : image.exports) {
        readExports.push_back(std::to_string(entry.ordinal) + " " + entry.name + " " + std::to_string(entry.rva));
    }
    EXPECT_EQ(readExports, loadedExports);
    EXPECT_EQ(readExports.size(), 6u);

    // Imports: each DLL and each function by name, in the table's order.
    std::vector<std::string> loadedDlls;
    std::vector<std::string> loadedImports;
    const auto& importsDirectory = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (const auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + importsDirectory.VirtualAddress);
         entry->Name != 0; ++entry) {
        loadedDlls.push_back(loadedName(base, entry->Name));
        for (const auto* thunk = reinterpret_cast<const IMAGE_THUNK_DATA64*>(base + entry->OriginalFirstThunk);
             thunk->u1.AddressOfData != 0; ++thunk) {
            loadedImports.push_back(
                loadedDlls.back() + "!" +
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + thunk->u1.AddressOfData)->Name);
        }
    }
    std::vector<std::string> readImports;
    for (const nPeImage::sImport& import : image.imports) {
        readImports.push_back(import.dll + "!" + import.function);
    }
    EXPECT_EQ(image.importedDlls, loadedDlls);
    EXPECT_EQ(readImports, loadedImports);
    EXPECT_TRUE(image.delayImportedDlls.empty());

    // The debug directory and its CodeView record, as the loaded image holds them.
    const auto& debugDirectory = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_DEBUG];
    const auto* debug = reinterpret_cast<const IMAGE_DEBUG_DIRECTORY*>(base + debugDirectory.VirtualAddress);
    std::vector<std::uint32_t> loadedTypes;
    const unsigned char* codeView = nullptr;
    for (DWORD i = 0; i < debugDirectory.Size / sizeof(IMAGE_DEBUG_DIRECTORY); ++i) {
        loadedTypes.push_back(debug[i].Type);
        if (debug[i].Type == IMAGE_DEBUG_TYPE_CODEVIEW) {
            codeView = base + debug[i].AddressOfRawData;
        }
    }
    EXPECT_EQ(image.debugTypes, loadedTypes);
    ASSERT_NE(codeView, nullptr);
    ASSERT_TRUE(image.codeView.has_value());
    EXPECT_EQ(std::memcmp(codeView, "RSDS", 4), 0);
    EXPECT_EQ(std::memcmp(image.codeView->guid, codeView + 4, 16), 0);
    std::uint32_t age = 0;
    std::memcpy(&age, codeView + 20, sizeof age);
    EXPECT_EQ(image.codeView->age, age);
    EXPECT_EQ(image.codeView->pdbName, reinterpret_cast<const char*>(codeView + 24));
    EXPECT_EQ(image.codeView->pdbName, "vopxilur.pdb");

    // Where an address of the loaded image lies in the file: the export names' bytes.
    const std::vector<char> file = nPeImage::fileBytes(path);
    for (DWORD n = 0; n < exports->NumberOfNames; ++n) {
        const std::string name = loadedName(base, names[n]);
        const std::size_t at = nPeImage::fileOffsetOf(image, names[n], name.size() + 1);
        ASSERT_LT(at, file.size()) << name;
        EXPECT_EQ(std::string(file.data() + at), name);
    }
    EXPECT_EQ(nPeImage::fileOffsetOf(image, image.sizeOfImage, 1), file.size());
    FreeLibrary(module);
}

// Each shipped image's version resource, as Explorer and installers read it.
TEST(PeImageReader, ReadsEachImagesVersionResourceAsTheVersionApiDoes)
{
    for (const std::string& path :
         {nHost::moduleUnderTest(), nHost::toolPath("vopxi-find.exe"), nHost::toolPath("vopxi-devsim.exe")}) {
        SCOPED_TRACE(path);
        const sPeImage image = readOrFail(nPeImage::fileBytes(path));
        ASSERT_TRUE(image.version.has_value());
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
        ASSERT_GT(size, 0u);
        std::vector<char> data(size);
        ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, data.data()));
        void* value = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueA(data.data(), "\\", &value, &length));
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
        const std::uint16_t fileVersion[4] = {HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                                              HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)};
        const std::uint16_t productVersion[4] = {HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
                                                 HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS)};
        EXPECT_EQ(std::memcmp(image.version->fileVersion, fileVersion, sizeof fileVersion), 0);
        EXPECT_EQ(std::memcmp(image.version->productVersion, productVersion, sizeof productVersion), 0);

        ASSERT_TRUE(VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &value, &length));
        std::vector<std::uint32_t> translations(length / 4);
        std::memcpy(translations.data(), value, translations.size() * 4);
        EXPECT_EQ(image.version->translations, translations);
        ASSERT_FALSE(translations.empty());
        char block[9] = {};
        static_cast<void>(
            std::snprintf(block, sizeof block, "%04x%04x", LOWORD(translations[0]), HIWORD(translations[0])));
        EXPECT_GE(image.version->strings.size(), 8u);
        for (const auto& string : image.version->strings) {
            const std::string query = std::string("\\StringFileInfo\\") + block + "\\" + string.first;
            ASSERT_TRUE(VerQueryValueA(data.data(), query.c_str(), &value, &length)) << query;
            EXPECT_EQ(string.second, static_cast<const char*>(value)) << query;
        }
    }
}

// The offset of the little-endian 32-bit `value` in `file` (the first place), or file.size().
std::size_t find32(const std::vector<char>& file, std::uint32_t value)
{
    for (std::size_t at = 0; at + 4 <= file.size(); ++at) {
        std::uint32_t here = 0;
        std::memcpy(&here, file.data() + at, sizeof here);
        if (here == value) {
            return at;
        }
    }
    return file.size();
}

void put32(std::vector<char>& file, std::size_t at, std::uint32_t value)
{
    ASSERT_LE(at + 4, file.size());
    std::memcpy(file.data() + at, &value, sizeof value);
}

// A file that is no 64-bit image, or an image with one table broken, is refused whole, with a
// message that says what is wrong.
TEST(PeImageReader, RefusesABrokenImageSayingWhatIsBroken)
{
    const std::vector<char> dll = nPeImage::fileBytes(nHost::moduleUnderTest());
    ASSERT_GT(dll.size(), 4096u);
    std::uint32_t pe = 0;
    std::memcpy(&pe, dll.data() + 0x3C, sizeof pe);
    const std::size_t optional = pe + 24;
    const std::size_t directories = optional + 112;
    struct sCase {
        const char* what;
        std::function<void(std::vector<char>&)> breakIt;
        const char* error;
    };
    const sCase cases[] = {
        {"empty", [](std::vector<char>& f) { f.clear(); }, "not a PE image (no MZ header)"},
        {"text", [](std::vector<char>& f) { f.assign(100, 'x'); }, "not a PE image (no MZ header)"},
        {"PE header past the end", [](std::vector<char>& f) { put32(f, 0x3C, 0x7FFFFFF0); },
         "not a PE image (no PE signature)"},
        {"32-bit optional header", [&](std::vector<char>& f) { f[optional] = 0x0B, f[optional + 1] = 0x01; },
         "not a 64-bit PE image (no PE32+ optional header)"},
        {"cut after the headers", [](std::vector<char>& f) { f.resize(1024); },
         "the export directory lies outside the file's sections"},
        {"exports outside every section", [&](std::vector<char>& f) { put32(f, directories, 0x7FFF0000); },
         "the export directory lies outside the file's sections"},
        {"imports outside every section", [&](std::vector<char>& f) { put32(f, directories + 8, 0x7FFF0000); },
         "the import directory lies outside the file's sections"},
        {"CodeView record without its signature",
         [](std::vector<char>& f) { put32(f, find32(f, 0x53445352u), 0x58585858u); },
         "the CodeView record is no RSDS record inside the file"},
        {"version resource without its fixed information",
         [](std::vector<char>& f) { put32(f, find32(f, 0xFEEF04BDu), 0); },
         "the version resource has no fixed file information"},
        {"certificate table past the end",
         [&](std::vector<char>& f) {
             const std::size_t certificates = directories + 32;  // the fifth entry
             put32(f, certificates, static_cast<std::uint32_t>(f.size() - 8));
             put32(f, certificates + 4, 64);
         },
         "the certificate table runs past the end of the file"},
    };
    for (const sCase& c : cases) {
        std::vector<char> file = dll;
        c.breakIt(file);
        std::string error;
        EXPECT_FALSE(nPeImage::readPeImage(file, error).has_value()) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
    std::string error;
    EXPECT_TRUE(nPeImage::readPeImage(dll, error).has_value()) << error;
}

}  // namespace
