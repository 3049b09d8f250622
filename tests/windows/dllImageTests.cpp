// The built DLL as a host sees it: exactly the six entry points at ordinals 301..306, the same
// functions by name and by ordinal, nothing imported but system DLLs and of them exactly the
// functions README.md lists, the hardening of a release build, and the version resource.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include <vopxilur/vopxilur.h>

#include "source/platform/startUp/stackCookie.h"
#include "tests/support/importHook.h"
#include "tests/support/loadedModule.h"
#include "toolkit/deviceTree/deviceTree.h"
#include "toolkit/host/hostPath.h"
#include "toolkit/peImage/peImage.h"
#include "values/text.h"

namespace {

const char* const kEntryPoints[] = {
    "nVOPXIFINDER100_openList",        "nVOPXIFINDER100_closeList",          "nVOPXIFINDER100_getNthItem",
    "nVOPXIFINDER100_getU32Attribute", "nVOPXIFINDER100_getStringAttribute", "nVOPXIFINDER100_getControllerIDSELMap",
};

class DllImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        module_ = LoadLibraryA(nHost::moduleUnderTest().c_str());
        ASSERT_NE(module_, nullptr) << nHost::moduleUnderTest();
        base_ = reinterpret_cast<const unsigned char*>(module_);
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base_);
        ASSERT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
        nt_ = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base_ + dos->e_lfanew);
        ASSERT_EQ(nt_->Signature, IMAGE_NT_SIGNATURE);
        ASSERT_EQ(nt_->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    }
    void TearDown() override
    {
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
    }
    const IMAGE_DATA_DIRECTORY& directory(int which) const { return nt_->OptionalHeader.DataDirectory[which]; }
    template <typename tField>
    const tField* at(DWORD rva) const
    {
        return reinterpret_cast<const tField*>(base_ + rva);
    }
    std::vector<const IMAGE_SECTION_HEADER*> sections() const
    {
        std::vector<const IMAGE_SECTION_HEADER*> all;
        const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt_);
        for (WORD i = 0; i < nt_->FileHeader.NumberOfSections; ++i) {
            all.push_back(section + i);
        }
        return all;
    }

    HMODULE module_ = nullptr;
    const unsigned char* base_ = nullptr;
    const IMAGE_NT_HEADERS64* nt_ = nullptr;
};

TEST_F(DllImage, ExportsExactlyTheSixEntryPointsAtTheirOrdinals)
{
    const IMAGE_DATA_DIRECTORY& exportsDirectory = directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    ASSERT_NE(exportsDirectory.VirtualAddress, 0u);
    const auto* exports = at<IMAGE_EXPORT_DIRECTORY>(exportsDirectory.VirtualAddress);
    // lld starts the address table at ordinal 0 and leaves the slots below 301 empty (GNU ld
    // starts it at 301): either way exactly the ordinals 301..306 are filled.
    const auto* functions = at<DWORD>(exports->AddressOfFunctions);
    std::vector<DWORD> filled;
    for (DWORD slot = 0; slot < exports->NumberOfFunctions; ++slot) {
        if (functions[slot] != 0) {
            filled.push_back(exports->Base + slot);
        }
    }
    EXPECT_EQ(filled, (std::vector<DWORD>{301, 302, 303, 304, 305, 306}));
    ASSERT_EQ(exports->NumberOfNames, 6u);
    const auto* names = at<DWORD>(exports->AddressOfNames);
    const auto* nameOrdinals = at<WORD>(exports->AddressOfNameOrdinals);
    std::set<std::string> seen;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        const std::string name = at<char>(names[i]);
        const DWORD ordinal = exports->Base + nameOrdinals[i];
        const auto expected = std::find(std::begin(kEntryPoints), std::end(kEntryPoints), name);
        ASSERT_NE(expected, std::end(kEntryPoints)) << "unexpected export " << name;
        EXPECT_EQ(ordinal, 301u + static_cast<DWORD>(expected - std::begin(kEntryPoints))) << name;
        seen.insert(name);
    }
    EXPECT_EQ(seen.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        const FARPROC byName = GetProcAddress(module_, kEntryPoints[i]);
        const FARPROC byOrdinal = GetProcAddress(module_, MAKEINTRESOURCEA(301 + i));
        EXPECT_NE(byName, nullptr) << kEntryPoints[i];
        EXPECT_EQ(byName, byOrdinal) << kEntryPoints[i];
    }
    EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(300)), nullptr);
    EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(307)), nullptr);
}

// Only DLLs on Windows' KnownDLLs list, which are always loaded from the system folder: no DLL
// of these names placed beside a host can be loaded in their stead.
TEST_F(DllImage, ImportsOnlyKnownSystemDlls)
{
    const std::set<std::string> allowed = {"advapi32.dll", "kernel32.dll", "msvcrt.dll", "setupapi.dll"};
    const IMAGE_DATA_DIRECTORY& importsDirectory = directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
    ASSERT_NE(importsDirectory.VirtualAddress, 0u);
    std::set<std::string> imported;
    for (const auto* entry = at<IMAGE_IMPORT_DESCRIPTOR>(importsDirectory.VirtualAddress); entry->Name != 0; ++entry) {
        imported.insert(nValues::asciiLower(std::string(at<char>(entry->Name))));
    }
    EXPECT_EQ(imported, allowed);
    const IMAGE_DATA_DIRECTORY& delayed = directory(IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT);
    EXPECT_EQ(delayed.VirtualAddress, 0u) << "delay-loaded imports";
}

// Each imported function by DLL, from the table under "What the DLL imports" in README.md: rows
// `| \`DLL\` | \`function\` \`function\` ... | reason |`. A function listed twice is a failure.
std::map<std::string, std::set<std::string>> importsTheReadmeLists()
{
    std::ifstream readme(nHost::testData("README.md"));
    EXPECT_TRUE(readme.good()) << nHost::testData("README.md");
    std::map<std::string, std::set<std::string>> listed;
    std::string line;
    while (std::getline(readme, line) && line.rfind("**What the DLL imports**", 0) != 0) {
    }
    while (std::getline(readme, line) && line.rfind('|', 0) != 0) {
    }
    // The backticked names of one cell.
    auto namesIn = [](const std::string& cell) {
        std::vector<std::string> names;
        for (std::size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open + 1)) {
            const std::size_t close = cell.find('`', open + 1);
            if (close == std::string::npos) {
                break;
            }
            names.push_back(cell.substr(open + 1, close - open - 1));
            open = close;
        }
        return names;
    };
    for (; readme && line.rfind('|', 0) == 0; std::getline(readme, line)) {
        const std::size_t second = line.find('|', 1);
        const std::size_t third = second == std::string::npos ? second : line.find('|', second + 1);
        if (third == std::string::npos) {
            ADD_FAILURE() << "not a row of three cells: " << line;
            continue;
        }
        const std::vector<std::string> dll = namesIn(line.substr(1, second - 1));
        if (dll.empty()) {
            continue;  // the header and its rule
        }
        EXPECT_EQ(dll.size(), 1u) << line;
        for (const std::string& function : namesIn(line.substr(second + 1, third - second - 1))) {
            EXPECT_TRUE(listed[dll[0]].insert(function).second) << function << " is listed twice";
        }
    }
    EXPECT_FALSE(listed.empty()) << "README.md lists no imports";
    return listed;
}

// Every function the image imports by name, by DLL, and nothing it would import by ordinal only.
TEST_F(DllImage, ImportsExactlyTheFunctionsTheReadmeLists)
{
    std::map<std::string, std::set<std::string>> imported;
    for (const nSupport::sImportSlot& import : nSupport::importsOf(module_)) {
        ASSERT_NE(import.function, nullptr) << "an import by ordinal from " << import.dll;
        imported[import.dll].insert(import.function);
    }
    ASSERT_FALSE(imported.empty());
    const std::map<std::string, std::set<std::string>> listed = importsTheReadmeLists();
    // What one side has and the other has not, as "DLL!function".
    auto missingFrom = [](const std::map<std::string, std::set<std::string>>& side,
                          const std::map<std::string, std::set<std::string>>& other) {
        std::vector<std::string> missing;
        for (const auto& dll : side) {
            const auto found = other.find(dll.first);
            for (const std::string& function : dll.second) {
                if (found == other.end() || found->second.count(function) == 0) {
                    missing.push_back(dll.first + "!" + function);
                }
            }
        }
        return missing;
    };
    EXPECT_EQ(missingFrom(imported, listed), std::vector<std::string>{}) << "imported but not listed in README.md";
    EXPECT_EQ(missingFrom(listed, imported), std::vector<std::string>{}) << "listed in README.md but not imported";
    for (const char* unwanted : {"SuspendThread", "GetThreadContext", "SetThreadContext", "OpenProcess",
                                 "DuplicateHandle", "CryptGenRandom", "printf"}) {
        for (const auto& dll : imported) {
            EXPECT_EQ(dll.second.count(unwanted), 0u) << dll.first << " " << unwanted;
        }
    }
}

// What a Visual Studio release build of a DLL gets by default: ASLR with high entropy (and the
// relocations it needs), DEP, and no section that is both writable and executable.
TEST_F(DllImage, IsRelocatableWithHighEntropyAslrAndDep)
{
    const WORD characteristics = nt_->OptionalHeader.DllCharacteristics;
    EXPECT_NE(characteristics & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE, 0) << std::hex << characteristics;
    EXPECT_NE(characteristics & IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA, 0) << std::hex << characteristics;
    EXPECT_NE(characteristics & IMAGE_DLLCHARACTERISTICS_NX_COMPAT, 0) << std::hex << characteristics;
    EXPECT_EQ(nt_->FileHeader.Characteristics & IMAGE_FILE_RELOCS_STRIPPED, 0);
    EXPECT_GT(directory(IMAGE_DIRECTORY_ENTRY_BASERELOC).Size, 0u);
    for (const IMAGE_SECTION_HEADER* section : sections()) {
        const std::string name(reinterpret_cast<const char*>(section->Name),
                               strnlen(reinterpret_cast<const char*>(section->Name), IMAGE_SIZEOF_SHORT_NAME));
        const DWORD writeExecute = IMAGE_SCN_MEM_WRITE | IMAGE_SCN_MEM_EXECUTE;
        EXPECT_NE(section->Characteristics & writeExecute, writeExecute) << name << " is writable and executable";
    }
}

// Stack cookies: an entry point that keeps a status record (which holds an array) or takes the
// address of a local saves the stack guard in its prologue, read through the C runtime's
// pointer to it (mov reg, [rip+slot], the slot holding the guard's address), and checks it
// before it returns. Every such entry point reads the same guard, which lies in the image's
// writable data; the one entry point without locals has no cookie. The image's
// load-configuration directory, in read-only data, names that guard, so that the loader seeds it
// when it maps the image; the file gives it the value loaders recognise as still to be seeded,
// and loading seeded it.
TEST_F(DllImage, EntryPointsWithLocalArraysCheckTheGuardTheLoaderSeeds)
{
    auto sectionOf = [this](std::uintptr_t address) -> const IMAGE_SECTION_HEADER* {
        for (const IMAGE_SECTION_HEADER* section : sections()) {
            const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(base_) + section->VirtualAddress;
            if (address >= start && address < start + section->Misc.VirtualSize) {
                return section;
            }
        }
        return nullptr;
    };
    // The guard's address as the function's first instructions read it, or 0.
    auto guardReadBy = [&](const char* entryPoint) -> std::uintptr_t {
        const auto* code = reinterpret_cast<const unsigned char*>(GetProcAddress(module_, entryPoint));
        EXPECT_NE(code, nullptr) << entryPoint;
        if (code == nullptr) {
            return 0;
        }
        // The prologue ends, at the latest, at the first ret (0xC3, which no push, frame size
        // or guard load of a prologue contains); a function without a cookie may be shorter
        // than the bytes looked at, and the next function's prologue must not count for it.
        constexpr int kPrologueBytes = 32;
        for (int i = 0; i < kPrologueBytes && code[i] != 0xC3; ++i) {
            // REX.W (any register), MOV r64, r/m64 with ModRM mod 00, r/m 101: [rip + disp32].
            const bool rexW = (code[i] & 0xF8) == 0x48;
            if (!rexW || code[i + 1] != 0x8B || (code[i + 2] & 0xC7) != 0x05) {
                continue;
            }
            std::int32_t displacement = 0;
            std::memcpy(&displacement, code + i + 3, sizeof displacement);
            const std::uintptr_t slot = reinterpret_cast<std::uintptr_t>(code + i + 7) + displacement;
            const IMAGE_SECTION_HEADER* slotSection = sectionOf(slot);
            if (slotSection == nullptr || (slotSection->Characteristics & IMAGE_SCN_MEM_EXECUTE) != 0) {
                continue;
            }
            std::uintptr_t guard = 0;
            // An address inside the loaded image, read as the loader would. NOLINTNEXTLINE(performance-no-int-to-ptr)
            std::memcpy(&guard, reinterpret_cast<const void*>(slot), sizeof guard);
            const IMAGE_SECTION_HEADER* guardSection = sectionOf(guard);
            if (guardSection != nullptr && (guardSection->Characteristics & IMAGE_SCN_MEM_WRITE) != 0 &&
                (guardSection->Characteristics & IMAGE_SCN_MEM_EXECUTE) == 0) {
                return guard;
            }
        }
        return 0;
    };

    const char* const protectedEntryPoints[] = {"nVOPXIFINDER100_openList", "nVOPXIFINDER100_closeList",
                                                "nVOPXIFINDER100_getNthItem", "nVOPXIFINDER100_getU32Attribute",
                                                "nVOPXIFINDER100_getStringAttribute"};
    const std::uintptr_t guard = guardReadBy(protectedEntryPoints[0]);
    EXPECT_NE(guard, 0u) << protectedEntryPoints[0] << " reads no stack guard";
    for (const char* entryPoint : protectedEntryPoints) {
        EXPECT_EQ(guardReadBy(entryPoint), guard) << entryPoint;
    }
    EXPECT_EQ(guardReadBy("nVOPXIFINDER100_getControllerIDSELMap"), 0u);
    if (guard == 0) {
        return;
    }

    std::uintptr_t seeded = 0;
    // The guard's address inside the loaded image. NOLINTNEXTLINE(performance-no-int-to-ptr)
    std::memcpy(&seeded, reinterpret_cast<const void*>(guard), sizeof seeded);
    const DWORD guardRva = static_cast<DWORD>(guard - reinterpret_cast<std::uintptr_t>(base_));
    const std::vector<char> file = nPeImage::fileBytes(nHost::moduleUnderTest());
    std::string error;
    const std::optional<nPeImage::sPeImage> image = nPeImage::readPeImage(file, error);
    ASSERT_TRUE(image.has_value()) << error;
    const std::size_t offset = nPeImage::fileOffsetOf(*image, guardRva, sizeof(std::uintptr_t));
    const bool inFile = offset < file.size();
    std::uintptr_t asBuilt = 0;
    if (inFile) {
        std::memcpy(&asBuilt, file.data() + offset, sizeof asBuilt);
    }
    ASSERT_TRUE(inFile) << "the guard has no initial value in the file";
    EXPECT_EQ(asBuilt, nPlatform::kUnseededStackGuard) << std::hex << asBuilt;
    EXPECT_NE(seeded, asBuilt) << "the guard was not seeded at load: 0x" << std::hex << seeded;

    const IMAGE_DATA_DIRECTORY& loadConfiguration = directory(IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG);
    ASSERT_NE(loadConfiguration.VirtualAddress, 0u) << "no load-configuration directory";
    const auto* record = at<IMAGE_LOAD_CONFIG_DIRECTORY64>(loadConfiguration.VirtualAddress);
    EXPECT_EQ(loadConfiguration.Size, record->Size);
    EXPECT_GE(record->Size, offsetof(IMAGE_LOAD_CONFIG_DIRECTORY64, SecurityCookie) + sizeof record->SecurityCookie);
    EXPECT_EQ(record->SecurityCookie, guard) << "the directory names another guard than the entry points check";
    // It asks for nothing else: no lock prefixes, edit list or exception-handler table.
    EXPECT_EQ(record->LockPrefixTable, 0u);
    EXPECT_EQ(record->EditList, 0u);
    EXPECT_EQ(record->SEHandlerTable, 0u);
    EXPECT_EQ(record->SEHandlerCount, 0u);
    const IMAGE_SECTION_HEADER* recordSection =
        sectionOf(reinterpret_cast<std::uintptr_t>(base_) + loadConfiguration.VirtualAddress);
    ASSERT_NE(recordSection, nullptr);
    EXPECT_EQ(recordSection->Characteristics & (IMAGE_SCN_MEM_WRITE | IMAGE_SCN_MEM_EXECUTE), 0u)
        << "the load-configuration directory is writable or executable";
}

// The version resource of each shipped image, as installers and Explorer read it, and the PE
// header's image version: both the version the public header gives its hosts.
struct sShippedImage {
    std::string path;
    const char* originalFilename;
    const char* internalName;
};

std::string versionString(const std::vector<char>& data, const std::string& block, const char* name)
{
    void* value = nullptr;
    UINT length = 0;
    const std::string query = "\\StringFileInfo\\" + block + "\\" + name;
    if (VerQueryValueA(data.data(), query.c_str(), &value, &length) == FALSE || length == 0) {
        return "<missing " + query + ">";
    }
    return static_cast<const char*>(value);
}

TEST(ShippedImages, CarryTheProjectVersionInTheirResourceAndHeader)
{
    const std::string version = std::to_string(VOPXILUR_VERSION_MAJOR) + "." + std::to_string(VOPXILUR_VERSION_MINOR) +
                                "." + std::to_string(VOPXILUR_VERSION_PATCH) + ".0";
    const sShippedImage images[] = {
        {nHost::moduleUnderTest(), "vopxilur.dll", "vopxilur"},
        {nHost::toolPath("vopxi-find.exe"), "vopxi-find.exe", "vopxi-find"},
        {nHost::toolPath("vopxi-devsim.exe"), "vopxi-devsim.exe", "vopxi-devsim"},
    };
    for (const sShippedImage& image : images) {
        SCOPED_TRACE(image.path);
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(image.path.c_str(), &ignored);
        ASSERT_GT(size, 0u) << "no version resource (error " << GetLastError() << ")";
        std::vector<char> data(size);
        ASSERT_TRUE(GetFileVersionInfoA(image.path.c_str(), 0, size, data.data()));

        void* value = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueA(data.data(), "\\", &value, &length));
        ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
        const DWORD high = MAKELONG(VOPXILUR_VERSION_MINOR, VOPXILUR_VERSION_MAJOR);
        const DWORD low = MAKELONG(0, VOPXILUR_VERSION_PATCH);
        EXPECT_EQ(fixed->dwFileVersionMS, high);
        EXPECT_EQ(fixed->dwFileVersionLS, low);
        EXPECT_EQ(fixed->dwProductVersionMS, high);
        EXPECT_EQ(fixed->dwProductVersionLS, low);

        // The string table named by the first translation.
        ASSERT_TRUE(VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &value, &length));
        ASSERT_GE(length, 4u);
        WORD translation[2] = {};
        std::memcpy(translation, value, sizeof translation);
        char block[9] = {};
        static_cast<void>(std::snprintf(block, sizeof block, "%04x%04x", translation[0], translation[1]));
        EXPECT_EQ(versionString(data, block, "FileVersion"), version);
        EXPECT_EQ(versionString(data, block, "FileVersion"), VOPXILUR_VERSION ".0");
        EXPECT_EQ(versionString(data, block, "ProductVersion"), version);
        EXPECT_EQ(versionString(data, block, "ProductName"), "vopxilur");
        EXPECT_EQ(versionString(data, block, "CompanyName"), VOPXILUR_BUILD_VENDOR);
        EXPECT_EQ(versionString(data, block, "OriginalFilename"), image.originalFilename);
        EXPECT_EQ(versionString(data, block, "InternalName"), image.internalName);
        EXPECT_EQ(versionString(data, block, "FileDescription").rfind("vopxilur ", 0), 0u);
        EXPECT_EQ(versionString(data, block, "LegalCopyright").rfind("Copyright ", 0), 0u);

        std::string error;
        const std::optional<nPeImage::sPeImage> header = nPeImage::readPeImage(nPeImage::fileBytes(image.path), error);
        ASSERT_TRUE(header.has_value()) << error;
        EXPECT_EQ(header->imageVersion[0], VOPXILUR_VERSION_MAJOR);
        EXPECT_EQ(header->imageVersion[1], VOPXILUR_VERSION_MINOR);
    }
}

TEST(DllEntryPoints, ResolveAndAnswerAsALoadedHost)
{
    const nSupport::tLoadedModule module;
    EXPECT_EQ(module.entry().getControllerIDSELMap(), kStatusFeatureNotSupported);
    std::uint32_t count = 0;
    EXPECT_EQ(module.entry().openList(nullptr, nullptr), kStatusInvalidParameter);
    EXPECT_EQ(module.entry().getU32Attribute(nullptr, 0, &count), kStatusInvalidParameter);
}

// A host that binds the entry points by ordinal reads the same chassis, item by item, as one
// that binds them by name.
TEST(DllEntryPoints, ByOrdinalReadTheSameChassisAsByName)
{
    auto tree = nDeviceTree::makeDeviceTree();
    nDeviceTree::addSupportedDevice(*tree, "VO PXIe-9742", "Vendor", "slot 2");
    nDeviceTree::addSupportedDevice(*tree, "VO PXIe-9731", "Vendor", "slot 3");
    nDeviceTree::addSupportedDevice(*tree, "VO PXIe-9731", "Other Vendor", "slot 5", 2);

    const nSupport::tLoadedModule byName;
    const HMODULE module = GetModuleHandleA(nHost::moduleUnderTest().c_str());
    ASSERT_NE(module, nullptr);
    nHost::sEntryPoints byOrdinal;
    auto bind = [module](int ordinal, auto& function) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
            reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal))));
        ASSERT_NE(function, nullptr) << ordinal;
    };
    bind(301, byOrdinal.openList);
    bind(302, byOrdinal.closeList);
    bind(303, byOrdinal.getNthItem);
    bind(304, byOrdinal.getU32Attribute);
    bind(305, byOrdinal.getStringAttribute);
    bind(306, byOrdinal.getControllerIDSELMap);

    std::int32_t status = -1;
    const std::vector<nSupport::sItem> viaOrdinals = nSupport::readAllItems(byOrdinal, status);
    EXPECT_EQ(status, 0);
    const std::vector<nSupport::sItem> expected = {{"VO PXIe-9731", "Vendor", "slot 3", "350412-01"},
                                                   {"VO PXIe-9731", "Other Vendor", "slot 5", "350412-01"},
                                                   {"VO PXIe-9731", "Other Vendor", "slot 5", "350412-01"},
                                                   {"VO PXIe-9742", "Vendor", "slot 2", "350413-01"}};
    EXPECT_EQ(viaOrdinals, expected);
    EXPECT_EQ(nSupport::readAllItems(byName.entry(), status), viaOrdinals);
    EXPECT_EQ(byOrdinal.getControllerIDSELMap(), kStatusFeatureNotSupported);
    tree->clear();
}

}  // namespace
