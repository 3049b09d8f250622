// The built DLL as a host sees it: exactly the six entry points at ordinals 301..306, the same
// functions by name and by ordinal, and nothing imported but system DLLs.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "deviceTree/deviceTree.h"
#include "loadedModule.h"

namespace {

const char* const kEntryPoints[] = {
    "nVOPXIFINDER100_openList",        "nVOPXIFINDER100_closeList",          "nVOPXIFINDER100_getNthItem",
    "nVOPXIFINDER100_getU32Attribute", "nVOPXIFINDER100_getStringAttribute", "nVOPXIFINDER100_getControllerIDSELMap",
};

class DllImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        module_ = LoadLibraryA(nTestSupport::builtModulePath().c_str());
        ASSERT_NE(module_, nullptr) << nTestSupport::builtModulePath();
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
    template <typename T>
    const T* at(DWORD rva) const
    {
        return reinterpret_cast<const T*>(base_ + rva);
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
    EXPECT_EQ(exports->Base, 301u);
    ASSERT_EQ(exports->NumberOfFunctions, 6u);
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
}

TEST_F(DllImage, ImportsOnlySystemDlls)
{
    const std::set<std::string> allowed = {"kernel32.dll", "advapi32.dll", "setupapi.dll",
                                           "msvcrt.dll",   "ntdll.dll",    "user32.dll"};
    const IMAGE_DATA_DIRECTORY& importsDirectory = directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
    ASSERT_NE(importsDirectory.VirtualAddress, 0u);
    std::vector<std::string> imported;
    for (const auto* entry = at<IMAGE_IMPORT_DESCRIPTOR>(importsDirectory.VirtualAddress); entry->Name != 0; ++entry) {
        std::string name = at<char>(entry->Name);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        imported.push_back(name);
    }
    EXPECT_FALSE(imported.empty());
    for (const std::string& name : imported) {
        EXPECT_TRUE(allowed.count(name) == 1 || name.rfind("api-ms-win-", 0) == 0) << "imports " << name;
    }
    EXPECT_NE(std::find(imported.begin(), imported.end(), "setupapi.dll"), imported.end());
}

TEST(DllEntryPoints, ResolveAndAnswerAsALoadedHost)
{
    const nTestSupport::tLoadedModule module;
    ASSERT_TRUE(module.loaded());
    EXPECT_EQ(module.entry().getControllerIDSELMap(), kStatusFeatureNotSupported);
    std::uint32_t count = 0;
    EXPECT_EQ(module.entry().openList(nullptr, nullptr), kStatusInvalidParameter);
    EXPECT_EQ(module.entry().getU32Attribute(nullptr, 0, &count), kStatusInvalidParameter);
}

// A host that binds the entry points by ordinal reads the same chassis, item by item, as one
// that binds them by name.
TEST(DllEntryPoints, ByOrdinalReadTheSameChassisAsByName)
{
    auto tree = nSimulation::makeDeviceTree();
    nSimulation::addSupportedDevice(*tree, "VO PXIe-9742", "Vendor", "slot 2");
    nSimulation::addSupportedDevice(*tree, "VO PXIe-9731", "Vendor", "slot 3");
    nSimulation::addSupportedDevice(*tree, "VO PXIe-9731", "Other Vendor", "slot 5", 2);

    const nTestSupport::tLoadedModule byName;
    ASSERT_TRUE(byName.loaded());
    const HMODULE module = GetModuleHandleA(nTestSupport::builtModulePath().c_str());
    ASSERT_NE(module, nullptr);
    nTestSupport::sEntryPoints byOrdinal;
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
    const std::vector<nTestSupport::sItem> viaOrdinals = nTestSupport::readAllItems(byOrdinal, status);
    EXPECT_EQ(status, 0);
    const std::vector<nTestSupport::sItem> expected = {{"VO PXIe-9731", "Vendor", "slot 3", "350412-01"},
                                                       {"VO PXIe-9731", "Other Vendor", "slot 5", "350412-01"},
                                                       {"VO PXIe-9731", "Other Vendor", "slot 5", "350412-01"},
                                                       {"VO PXIe-9742", "Vendor", "slot 2", "350413-01"}};
    EXPECT_EQ(viaOrdinals, expected);
    EXPECT_EQ(nTestSupport::readAllItems(byName.entry(), status), viaOrdinals);
    EXPECT_EQ(byOrdinal.getControllerIDSELMap(), kStatusFeatureNotSupported);
    tree->clear();
}

}  // namespace
