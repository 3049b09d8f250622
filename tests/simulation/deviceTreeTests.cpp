// Machines described through the device tree, as the module's walk sees them: the same
// expectations hold for the native stand-in and for real device nodes under Wine. The table's
// walk (walk()) takes the module's steps (toolkit/moduleWalk, held to the module's calls by
// tests/native/callSequenceTests.cpp) and records the outcome of each.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/openedDevice.h"
#include "toolkit/deviceTree/deviceTree.h"
#include "toolkit/moduleWalk/moduleWalk.h"
#include "values/text.h"

using namespace std::string_literals;
using nCommon::kPxieInterfaceClass;
using nDeviceTree::kUnrelatedInterfaceClass;
using nDeviceTree::tDeviceTree;
using nValues::rawValue;
using nValues::stringValue;

namespace {

// What one enumerated interface shows: the outcome of each step of a property read. Type and
// size count only when the query succeeded or reported ERROR_MORE_DATA.
struct sObservation {
    // GetLastError() of a failed SetupDiOpenDevRegKey. When this is not ERROR_SUCCESS, the later
    // steps were not tried and keep their initial values.
    DWORD openDevRegKeyError;
    // ERROR_SUCCESS also stands for "not reached", so read it together with openDevRegKeyError.
    LSTATUS openPropertiesResult;
    // Means something only when both opens before it succeeded; otherwise it keeps the initial
    // ERROR_SUCCESS.
    LSTATUS queryResult;
    DWORD type;
    DWORD size;
    std::string buffer;  // the bytes the query left, before the zero fill
};

// Lets EXPECT_EQ compare whole vectors of observations. The buffer is a std::string, so its
// comparison goes by length and covers bytes after an embedded NUL. A new field must be added here
// too, or differences in it go unnoticed.
bool operator==(const sObservation& left, const sObservation& right)
{
    return left.openDevRegKeyError == right.openDevRegKeyError &&
           left.openPropertiesResult == right.openPropertiesResult && left.queryResult == right.queryResult &&
           left.type == right.type && left.size == right.size && left.buffer == right.buffer;
}

// GoogleTest finds this by argument-dependent lookup when it prints a mismatch, so it has to stay
// in the namespace of sObservation.
std::ostream& operator<<(std::ostream& out, const sObservation& seen)
{
    out << "{openDevRegKey " << seen.openDevRegKeyError << ", open DeviceProperties " << seen.openPropertiesResult
        << ", query " << seen.queryResult << ", type " << seen.type << ", size " << seen.size << ", bytes \"";
    for (const char c : seen.buffer) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first comparison;
        // where it is unsigned they fail the second. Either way they are printed as hex.
        if (c >= 0x20 && c < 0x7f) {
            out << c;
        } else {
            // The mask removes the sign extension: a signed 0xee widens to 0xffffffee and prints
            // as \xee. std::dec restores the stream for the numbers of the next observation.
            out << "\\x" << std::hex << (static_cast<unsigned>(c) & 0xffU) << std::dec;
        }
    }
    return out << "\"}";
}

// The size is taken from the bytes, so a terminating NUL has to be part of them: kModel + '\0' is
// 12 characters and a NUL, and gives size 13.
sObservation found(DWORD type, const std::string& bytes)
{
    return {ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, type, static_cast<DWORD>(bytes.size()), bytes};
}
// size is what the value needs, not what the buffer holds. The empty buffer states that a query
// ending in ERROR_MORE_DATA leaves no non-zero byte behind.
sObservation tooLarge(DWORD type, DWORD size)
{
    return {ERROR_SUCCESS, ERROR_SUCCESS, ERROR_MORE_DATA, type, size, ""};
}
// Type and size are 0 because walk() does not copy them after this result, whatever the query did
// to its output variables.
sObservation noValue()
{
    return {ERROR_SUCCESS, ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, 0, 0, ""};
}
// The third ERROR_SUCCESS is the untouched initial value of queryResult: without the subkey there
// is nothing to query.
sObservation noDeviceProperties()
{
    return {ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_SUCCESS, 0, 0, ""};
}
// Only the first step has an outcome here; walk() records it and moves on to the next interface.
sObservation noHardwareKey()
{
    return {static_cast<DWORD>(ERROR_KEY_DOES_NOT_EXIST), ERROR_SUCCESS, ERROR_SUCCESS, 0, 0, ""};
}

struct sWalk {
    // In enumeration order, one entry for each interface, including those whose keys could not be
    // opened.
    std::vector<sObservation> interfaces;
    std::vector<std::string> problems;  // steps that went otherwise than the module expects
};

// The module's walk (toolkit/moduleWalk): the present interfaces of the supported class by
// member index, and for each one property read into a zero-filled 128-byte buffer.
sWalk walk(const char* valueName)
{
    sWalk result;
    nModuleWalk::tInterfaceWalk interfaces(kPxieInterfaceClass);
    if (!interfaces.opened()) {
        result.problems.push_back("SetupDiGetClassDevsA failed with " + std::to_string(interfaces.openError()));
        return result;
    }
    while (interfaces.next()) {
        const std::string where = "interface " + std::to_string(interfaces.index()) + ": ";
        if (!IsEqualGUID(interfaces.interfaceData().InterfaceClassGuid, kPxieInterfaceClass)) {
            result.problems.push_back(where + "another interface class");
        }
        const nModuleWalk::sPropertyRead read = interfaces.read(valueName, true);
        if (read.detailResult != FALSE || read.detailError != ERROR_INSUFFICIENT_BUFFER) {
            result.problems.push_back(where + "detail call without a buffer did not ask for one");
        }
        sObservation seen{read.openDevRegKeyError, read.openPropertiesResult, read.queryResult, 0, 0, ""};
        if (read.queryResult == ERROR_SUCCESS || read.queryResult == ERROR_MORE_DATA) {
            seen.type = read.type;
            seen.size = read.size;
        }
        if (read.openDevRegKeyError == ERROR_SUCCESS && read.openPropertiesResult == ERROR_SUCCESS) {
            std::size_t used = sizeof read.buffer;
            while (used > 0 && read.buffer[used - 1] == 0) {
                --used;
            }
            // A value's own trailing NULs belong to it; only the zero fill beyond is dropped.
            if (read.queryResult == ERROR_SUCCESS && read.size <= sizeof read.buffer && used < read.size) {
                used = read.size;
            }
            seen.buffer.assign(reinterpret_cast<const char*>(read.buffer), used);
            if (read.closePropertiesResult != ERROR_SUCCESS) {
                result.problems.push_back(where + "RegCloseKey of DeviceProperties failed");
            }
        }
        if (read.closeHardwareKeyResult != ERROR_SUCCESS) {
            result.problems.push_back(where + "RegCloseKey of the hardware key failed");
        }
        result.interfaces.push_back(seen);
    }
    if (GetLastError() != ERROR_NO_MORE_ITEMS) {
        result.problems.push_back("enumeration ended with " + std::to_string(GetLastError()));
    }
    if (interfaces.destroy() == FALSE) {
        result.problems.push_back("SetupDiDestroyDeviceInfoList failed with " + std::to_string(GetLastError()));
    }
    return result;
}

// Declared before kTreeCases, whose initializers use it; within one source file these objects are
// initialised in the order they are written.
const std::string kModel = "VO PXIe-9731";

void oneDeviceWithValue(tDeviceTree& tree, const nValues::sRegistryValue& value)
{
    const int device = tree.addDevice();
    tree.addInterface(device, kPxieInterfaceClass, true, "");
    tree.setProperty(device, "modelName", value);
}

struct sTreeCase {
    // Becomes part of the GoogleTest name, so it must be unique in the table and made of letters,
    // digits and underscores.
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything and work on
    // the tree they are given.
    void (*build)(tDeviceTree& tree);
    const char* valueName;
    std::vector<sObservation> expected;
};

const sTreeCase kTreeCases[] = {
    {"EmptyMachine", [](tDeviceTree&) {}, "modelName", {}},
    {"OneSupportedDevice",
     [](tDeviceTree& tree) { nDeviceTree::addSupportedDevice(tree, kModel, "Vendor", "S0001"); },
     "modelName",
     {found(REG_SZ, kModel + '\0')}},
    {"AbsentInterfaceIsNotSeen",
     [](tDeviceTree& tree) {
         const int device = tree.addDevice();
         tree.addInterface(device, kPxieInterfaceClass, false, "");
         tree.setProperty(device, "modelName", stringValue(kModel));
     },
     "modelName",
     {}},
    {"OnlyThePresentOfTwoInterfaces",
     [](tDeviceTree& tree) {
         const int device = tree.addDevice();
         tree.addInterface(device, kPxieInterfaceClass, false, "first");
         tree.addInterface(device, kPxieInterfaceClass, true, "second");
         tree.setProperty(device, "modelName", stringValue(kModel));
     },
     "modelName",
     {found(REG_SZ, kModel + '\0')}},
    {"DeviceWithTwoInterfaces",
     [](tDeviceTree& tree) { nDeviceTree::addSupportedDevice(tree, kModel, "Vendor", "S0002", 2); },
     "serialNumber",
     {found(REG_SZ, "S0002\0"s), found(REG_SZ, "S0002\0"s)}},
    {"NoHardwareKey",
     [](tDeviceTree& tree) { tree.addInterface(tree.addDevice(), kPxieInterfaceClass, true, ""); },
     "modelName",
     {noHardwareKey()}},
    {"HardwareKeyWithoutDeviceProperties",
     [](tDeviceTree& tree) {
         const int device = tree.addDevice();
         tree.addInterface(device, kPxieInterfaceClass, true, "");
         tree.addHardwareKey(device);
     },
     "modelName",
     {noDeviceProperties()}},
    {"DevicePropertiesWithoutTheValue",
     [](tDeviceTree& tree) {
         const int device = tree.addDevice();
         tree.addInterface(device, kPxieInterfaceClass, true, "");
         tree.addDevicePropertiesKey(device);
         tree.setProperty(device, "serialNumber", stringValue("S0003"));
     },
     "modelName",
     {noValue()}},
    {"ValueNamesIgnoreLetterCase",
     [](tDeviceTree& tree) {
         const int device = tree.addDevice();
         tree.addInterface(device, kPxieInterfaceClass, true, "");
         tree.setProperty(device, "MODELNAME", stringValue(kModel));
     },
     "modelName",
     {found(REG_SZ, kModel + '\0')}},
    {"StringWithoutNul",
     [](tDeviceTree& tree) { oneDeviceWithValue(tree, rawValue(REG_SZ, kModel)); },
     "modelName",
     {found(REG_SZ, kModel)}},
    {"EmptyStringWithoutNul",
     [](tDeviceTree& tree) { oneDeviceWithValue(tree, rawValue(REG_SZ, "")); },
     "modelName",
     {found(REG_SZ, "")}},
    {"EmptyString",
     [](tDeviceTree& tree) { oneDeviceWithValue(tree, stringValue("")); },
     "modelName",
     {found(REG_SZ, "\0"s)}},
    {"StringWithBytesAfterItsNul",
     [](tDeviceTree& tree) { oneDeviceWithValue(tree, rawValue(REG_SZ, "ab\0cd"s)); },
     "modelName",
     {found(REG_SZ, "ab\0cd"s)}},
    {"String127CharactersFits",
     [](tDeviceTree& tree) { oneDeviceWithValue(tree, stringValue(std::string(127, 'x'))); },
     "modelName",
     {found(REG_SZ, std::string(127, 'x') + '\0')}},
    {"String128CharactersDoesNotFit",
     [](tDeviceTree& tree) { oneDeviceWithValue(tree, stringValue(std::string(128, 'y'))); },
     "modelName",
     {tooLarge(REG_SZ, 129)}},
    {"String128CharactersWithoutNulFitsExactly",
     [](tDeviceTree& tree) { oneDeviceWithValue(tree, rawValue(REG_SZ, std::string(128, 'z'))); },
     "modelName",
     {found(REG_SZ, std::string(128, 'z'))}},
    {"ExpandStringWithoutNul",
     [](tDeviceTree& tree) { oneDeviceWithValue(tree, rawValue(REG_EXPAND_SZ, "%name%")); },
     "modelName",
     {found(REG_EXPAND_SZ, "%name%")}},
    {"MultiString",
     [](tDeviceTree& tree) { oneDeviceWithValue(tree, rawValue(REG_MULTI_SZ, "ab\0cd\0\0"s)); },
     "modelName",
     {found(REG_MULTI_SZ, "ab\0cd\0\0"s)}},
    {"BinaryValueSpellingTheModel",
     [](tDeviceTree& tree) { oneDeviceWithValue(tree, rawValue(REG_BINARY, kModel + '\0')); },
     "modelName",
     {found(REG_BINARY, kModel + '\0')}},
    {"BinaryValueTooLarge",
     [](tDeviceTree& tree) { oneDeviceWithValue(tree, rawValue(REG_BINARY, std::string(200, '\x5a'))); },
     "modelName",
     {tooLarge(REG_BINARY, 200)}},
    {"DwordValue",
     [](tDeviceTree& tree) { oneDeviceWithValue(tree, rawValue(REG_DWORD, "\x01\x02\x03\x04")); },
     "modelName",
     {found(REG_DWORD, "\x01\x02\x03\x04")}},
    {"UnrelatedInterfaceClassIsNotSeen",
     [](tDeviceTree& tree) {
         const int device = tree.addDevice();
         tree.addInterface(device, kUnrelatedInterfaceClass, true, "");
         tree.setProperty(device, "modelName", stringValue(kModel));
     },
     "modelName",
     {}},
    {"SupportedBesideUnrelatedInterface",
     [](tDeviceTree& tree) {
         const int device = tree.addDevice();
         tree.addInterface(device, kUnrelatedInterfaceClass, true, "other");
         tree.addInterface(device, kPxieInterfaceClass, true, "");
         tree.setProperty(device, "modelName", stringValue(kModel));
     },
     "modelName",
     {found(REG_SZ, kModel + '\0')}},
    {"SeveralDevicesInCreationOrder",
     [](tDeviceTree& tree) {
         nDeviceTree::addSupportedDevice(tree, kModel, "Vendor", "first");
         const int hidden = tree.addDevice();
         tree.addInterface(hidden, kPxieInterfaceClass, false, "");
         tree.setProperty(hidden, "serialNumber", stringValue("absent"));
         nDeviceTree::addSupportedDevice(tree, "VO PXIe-9742", "Vendor", "second");
         tree.addInterface(tree.addDevice(), kPxieInterfaceClass, true, "");
         nDeviceTree::addSupportedDevice(tree, kModel, "Vendor", "third");
     },
     "serialNumber",
     {found(REG_SZ, "first\0"s), found(REG_SZ, "second\0"s), noHardwareKey(), found(REG_SZ, "third\0"s)}},
};

class DeviceTreeAsTheWalkSeesIt : public ::testing::TestWithParam<sTreeCase> {};

TEST_P(DeviceTreeAsTheWalkSeesIt, MatchesTheTable)
{
    const sTreeCase& treeCase = GetParam();
    const std::unique_ptr<tDeviceTree> tree = nDeviceTree::makeDeviceTree();
    treeCase.build(*tree);
    const sWalk seen = walk(treeCase.valueName);
    EXPECT_EQ(seen.problems, std::vector<std::string>{});
    EXPECT_EQ(seen.interfaces, treeCase.expected);
    tree->clear();
    EXPECT_EQ(walk(treeCase.valueName).interfaces, std::vector<sObservation>{}) << "clear() left devices behind";
}

INSTANTIATE_TEST_SUITE_P(Machines, DeviceTreeAsTheWalkSeesIt, ::testing::ValuesIn(kTreeCases),
                         [](const ::testing::TestParamInfo<sTreeCase>& param) {
                             return std::string(param.param.name);
                         });

// A new tree starts from an empty machine even when an earlier one was not cleared, as after
// a crashed run.
TEST(DeviceTree, MakingOneRemovesWhatAnEarlierTreeLeft)
{
    {
        const std::unique_ptr<tDeviceTree> earlier = nDeviceTree::makeDeviceTree();
        nDeviceTree::addSupportedDevice(*earlier, kModel, "Vendor", "left behind");
    }
    ASSERT_EQ(walk("serialNumber").interfaces.size(), 1U) << "the earlier tree's device should outlive it";
    const std::unique_ptr<tDeviceTree> tree = nDeviceTree::makeDeviceTree();
    EXPECT_EQ(walk("serialNumber").interfaces, std::vector<sObservation>{});
    nDeviceTree::addSupportedDevice(*tree, kModel, "Vendor", "new");
    EXPECT_EQ(walk("serialNumber").interfaces, std::vector<sObservation>{found(REG_SZ, "new\0"s)});
    tree->clear();
}

// What the tree reads back is what was made: devices in creation order with their simulated
// instance ids, interfaces of both known classes, keys and every value with type and bytes.
TEST(DeviceTree, ReadsBackTheSimulatedDevices)
{
    const std::unique_ptr<tDeviceTree> tree = nDeviceTree::makeDeviceTree();
    const int first = tree->addDevice();
    tree->addInterface(first, kPxieInterfaceClass, false, "");
    tree->addInterface(first, kUnrelatedInterfaceClass, true, "");
    tree->setProperty(first, "modelName", rawValue(REG_BINARY, "VO\x01"s));
    tree->setProperty(first, "serialNumber", stringValue("S1"));
    const int second = tree->addDevice();
    tree->addHardwareKey(second);

    const std::vector<nValues::sDevice> devices = nDeviceTree::simulatedDevices();
    ASSERT_EQ(devices.size(), 2U);
    EXPECT_EQ(nValues::asciiLower(devices[0].name), "root\\vopxisim\\0000");
    EXPECT_EQ(nValues::asciiLower(devices[1].name), "root\\vopxisim\\0001");
    ASSERT_EQ(devices[0].interfaces.size(), 2U);
    EXPECT_TRUE(devices[0].interfaces[0].interfaceClass == kPxieInterfaceClass);
    EXPECT_FALSE(devices[0].interfaces[0].present);
    EXPECT_TRUE(devices[0].interfaces[1].interfaceClass == kUnrelatedInterfaceClass);
    EXPECT_TRUE(devices[0].interfaces[1].present);
    EXPECT_EQ(nValues::asciiLower(devices[0].interfaces[1].path).rfind("\\\\?\\root#vopxisim#0000#{", 0), 0U)
        << devices[0].interfaces[1].path;
    EXPECT_TRUE(devices[0].devicePropertiesKey);
    ASSERT_EQ(devices[0].properties.size(), 2U);
    EXPECT_EQ(devices[0].properties[0].name, "modelName");
    EXPECT_EQ(devices[0].properties[0].value.type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(devices[0].properties[0].value.bytes, (std::vector<std::uint8_t>{'V', 'O', 1}));
    EXPECT_EQ(devices[0].properties[1].value.bytes, (std::vector<std::uint8_t>{'S', '1', 0}));
    EXPECT_TRUE(devices[1].interfaces.empty());
    EXPECT_TRUE(devices[1].hardwareKey);
    EXPECT_FALSE(devices[1].devicePropertiesKey);
    tree->clear();
    EXPECT_TRUE(nDeviceTree::simulatedDevices().empty());
}

// Where a value that fits leaves the end of a buffer that was not zero-filled: a string type
// gains a NUL only when it lacks one and there is room; the size never counts it.
struct sTerminationCase {
    const char* name;
    nValues::sRegistryValue value;
    DWORD bufferSize;
    // What the query reports, which leaves out a NUL it added itself: "abc" stored without one
    // gives 3 even when the buffer then holds four written bytes.
    DWORD expectedSize;
    std::string expectedBuffer;  // the whole buffer after the query
};

// The 0xee bytes in the expected buffers are the test's own fill, so they mark what the query must
// leave alone. With "abc" and 6 bytes, three are copied, one NUL is added and two stay 0xee; with
// 3 bytes there is no room for a NUL, and the query still succeeds.
const sTerminationCase kTerminationCases[] = {
    {"StringWithoutNulGainsOne", rawValue(REG_SZ, "abc"), 6, 3, "abc\0\xee\xee"s},
    {"StringWithoutNulFillingTheBufferStaysOpen", rawValue(REG_SZ, "abc"), 3, 3, "abc"},
    {"StringWithNulGainsNoSecond", stringValue("abc"), 6, 4, "abc\0\xee\xee"s},
    {"ExpandStringWithoutNulGainsOne", rawValue(REG_EXPAND_SZ, "abc"), 5, 3, "abc\0\xee"s},
    {"MultiStringWithoutFinalNulGainsOne", rawValue(REG_MULTI_SZ, "a\0b"s), 5, 3, "a\0b\0\xee"s},
    {"BinaryGainsNothing", rawValue(REG_BINARY, "abc"), 6, 3, "abc\xee\xee\xee"},
};

class ValueTermination : public ::testing::TestWithParam<sTerminationCase> {};

TEST_P(ValueTermination, AsTheTableSays)
{
    const sTerminationCase& termination = GetParam();
    const std::unique_ptr<tDeviceTree> tree = nDeviceTree::makeDeviceTree();
    oneDeviceWithValue(*tree, termination.value);

    {
        const nSupport::tOpenedDevice opened;
        ASSERT_TRUE(opened.opened()) << opened.failure();
        HKEY properties = opened.propertiesKey();

        std::vector<BYTE> buffer(termination.bufferSize, 0xee);
        DWORD type = 0;
        DWORD size = termination.bufferSize;
        EXPECT_EQ(RegQueryValueExA(properties, "modelName", nullptr, &type, buffer.data(), &size), ERROR_SUCCESS);
        EXPECT_EQ(type, termination.value.type);
        EXPECT_EQ(size, termination.expectedSize);
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), termination.expectedBuffer);

        // Without a buffer the query only reports the size.
        size = 0;
        EXPECT_EQ(RegQueryValueExA(properties, "modelName", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(size, termination.value.bytes.size());
    }
    tree->clear();
}

INSTANTIATE_TEST_SUITE_P(Values, ValueTermination, ::testing::ValuesIn(kTerminationCases),
                         [](const ::testing::TestParamInfo<sTerminationCase>& param) {
                             return std::string(param.param.name);
                         });

// One device's interfaces come by reference string, letter case aside, whatever the order they
// were made in; the device path is \\?\<instance id with # for \>#{class}[\<reference string>]
// in lower case, and the detail call reports its size.
TEST(DeviceTree, InterfacesOfOneDeviceAndTheirPaths)
{
    const std::unique_ptr<tDeviceTree> tree = nDeviceTree::makeDeviceTree();
    const int device = tree->addDevice();
    for (const char* reference : {"b", "a", "C", ""}) {
        tree->addInterface(device, kPxieInterfaceClass, true, reference);
    }
    std::vector<std::string> paths;
    {
        const nSupport::tOpenedDevice opened(nSupport::tOpenedDevice::tDepth::set);
        ASSERT_TRUE(opened.opened()) << opened.failure();
        HDEVINFO set = opened.set();
        SP_DEVICE_INTERFACE_DATA interfaceData{};
        interfaceData.cbSize = sizeof interfaceData;
        for (DWORD index = 0;
             SetupDiEnumDeviceInterfaces(set, nullptr, &kPxieInterfaceClass, index, &interfaceData) != FALSE; ++index) {
            EXPECT_EQ(interfaceData.Flags, static_cast<DWORD>(SPINT_ACTIVE));
            DWORD required = 0;
            EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(set, &interfaceData, nullptr, 0, &required, nullptr));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
            // Exactly the size asked for: natively, a byte written past it is an AddressSanitizer error.
            ASSERT_GE(required, sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A));
            std::vector<char> storage(required);
            auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(storage.data());
            detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
            EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(set, &interfaceData, detail, required - 1, nullptr, nullptr));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
            ASSERT_TRUE(SetupDiGetDeviceInterfaceDetailA(set, &interfaceData, detail, required, nullptr, nullptr));
            paths.emplace_back(detail->DevicePath);
            EXPECT_EQ(required, offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + paths.back().size() + 1);
        }
    }
    const std::string base = "\\\\?\\root#vopxisim#0000#{7d5fbccc-02cc-439c-a98d-ccded9360d4e}";
    EXPECT_EQ(paths, (std::vector<std::string>{base, base + "\\a", base + "\\b", base + "\\c"}));
    tree->clear();
}

// The rights and scope a device's keys are opened with, on a device whose DeviceProperties key
// grants only reads. Natively the stand-in is as strict as Windows is for an ordinary user; Wine
// agrees where an access list can show it (the DeviceProperties key), and differs where Wine
// cannot be strict: it grants its processes every right on a key whose access list it was not
// given, and hands back the global hardware key for either scope.
struct sKeyRightsCase {
    const char* name;
    DWORD scope;
    REGSAM hardwareAccess;
    REGSAM propertiesAccess;  // 0: DeviceProperties is not opened
    DWORD hardwareResult;     // the last error of SetupDiOpenDevRegKey, 0 when it opened
    LSTATUS propertiesResult;
    DWORD hardwareResultUnderWine;
    LSTATUS propertiesResultUnderWine;
};

constexpr REGSAM kReadAndSet = KEY_READ | KEY_SET_VALUE;

const sKeyRightsCase kKeyRightsCases[] = {
    {"ReadingAsTheModuleDoes", DICS_FLAG_GLOBAL, KEY_READ, KEY_READ, 0, ERROR_SUCCESS, 0, ERROR_SUCCESS},
    {"PropertiesWithTheRightToSetValues", DICS_FLAG_GLOBAL, KEY_READ, kReadAndSet, 0, ERROR_ACCESS_DENIED, 0,
     ERROR_ACCESS_DENIED},
    {"PropertiesWithAllAccess", DICS_FLAG_GLOBAL, KEY_READ, KEY_ALL_ACCESS, 0, ERROR_ACCESS_DENIED, 0,
     ERROR_ACCESS_DENIED},
    {"PropertiesInThe64BitView", DICS_FLAG_GLOBAL, KEY_READ, KEY_READ | KEY_WOW64_64KEY, 0, ERROR_SUCCESS, 0,
     ERROR_SUCCESS},
    {"HardwareKeyWithAllAccess", DICS_FLAG_GLOBAL, KEY_ALL_ACCESS, 0, ERROR_ACCESS_DENIED, ERROR_SUCCESS, 0,
     ERROR_SUCCESS},
    {"HardwareKeyWithTheRightToSetValues", DICS_FLAG_GLOBAL, kReadAndSet, 0, ERROR_ACCESS_DENIED, ERROR_SUCCESS, 0,
     ERROR_SUCCESS},
    {"ConfigurationSpecificKeyIsAnotherKey", DICS_FLAG_CONFIGSPECIFIC, KEY_READ, KEY_READ, 0, ERROR_FILE_NOT_FOUND, 0,
     ERROR_SUCCESS},
};

class KeyRights : public ::testing::TestWithParam<sKeyRightsCase> {};

TEST_P(KeyRights, AsAnOrdinaryUserIsGranted)
{
    const sKeyRightsCase& rights = GetParam();
    const std::unique_ptr<tDeviceTree> tree = nDeviceTree::makeDeviceTree();
    tree->grantOnlyReadsOfDeviceProperties(nDeviceTree::addSupportedDevice(*tree, kModel, "Vendor", "S0005"));
    {
        const nSupport::tOpenedDevice opened(nSupport::tOpenedDevice::tDepth::interface);
        ASSERT_TRUE(opened.opened()) << opened.failure();
        SP_DEVINFO_DATA device = opened.device();
        const nCommon::tRegistryKey hardware(
            SetupDiOpenDevRegKey(opened.set(), &device, rights.scope, 0, DIREG_DEV, rights.hardwareAccess));
        const DWORD hardwareResult = hardware.valid() ? 0 : GetLastError();
        LSTATUS propertiesResult = ERROR_SUCCESS;
        if (hardware.valid() && rights.propertiesAccess != 0) {
            nCommon::tRegistryKey properties;
            propertiesResult =
                RegOpenKeyExA(hardware.get(), "DeviceProperties", 0, rights.propertiesAccess, properties.out());
        }
        // The simulated machine of a Windows program is as strict as the stand-in.
        if (nDeviceTree::systemAnswers()) {
            EXPECT_EQ(hardwareResult, rights.hardwareResultUnderWine);
            EXPECT_EQ(propertiesResult, rights.propertiesResultUnderWine);
        } else {
            EXPECT_EQ(hardwareResult, rights.hardwareResult);
            EXPECT_EQ(propertiesResult, rights.propertiesResult);
        }
    }
    tree->clear();
}

INSTANTIATE_TEST_SUITE_P(Opens, KeyRights, ::testing::ValuesIn(kKeyRightsCases),
                         [](const ::testing::TestParamInfo<sKeyRightsCase>& param) {
                             return std::string(param.param.name);
                         });

// On the simulated device source a Windows program writes nothing to the system: the calls that
// would make devices or registry keys are refused, whatever they name, and the machine's
// devices are still there to read.
TEST(DeviceTree, TheSimulatedSourceWritesNothingToTheSystem)
{
#if defined(_WIN32)
    if (nDeviceTree::systemAnswers()) {
        GTEST_SKIP() << "the system's own device source writes device nodes; this is the simulated source's rule";
    }
    const std::unique_ptr<tDeviceTree> tree = nDeviceTree::makeDeviceTree();
    nDeviceTree::addSupportedDevice(*tree, kModel, "Vendor", "S0007");
    const char* const probe = "Software\\vopxilur-simulated-source-probe";
    HKEY created = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, probe, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr),
              ERROR_ACCESS_DENIED);
    nCommon::tRegistryKey opened;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, probe, 0, KEY_READ, opened.out()), ERROR_FILE_NOT_FOUND)
        << "the refused key is in the system's registry";
    const DWORD one = 1;
    EXPECT_EQ(RegSetValueExA(HKEY_CURRENT_USER, "vopxilur-simulated-source-probe", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&one), sizeof one),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, probe), ERROR_ACCESS_DENIED);
    SetLastError(0);
    EXPECT_EQ(SetupDiCreateDeviceInfoList(nullptr, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    const nSupport::tOpenedDevice device(nSupport::tOpenedDevice::tDepth::interface);
    ASSERT_TRUE(device.opened()) << device.failure();
    SP_DEVINFO_DATA data = device.device();
    SetLastError(0);
    EXPECT_FALSE(SetupDiRemoveDevice(device.set(), &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    tree->clear();
#else
    GTEST_SKIP() << "natively every device is the stand-in's, in the process";
#endif
}

// Values of the configuration-specific hardware key are read through that scope only; a Windows
// tree refuses them, since under Wine that key is the global one.
TEST(DeviceTree, ConfigurationSpecificValuesAreTheirKeysOwn)
{
    const std::unique_ptr<tDeviceTree> tree = nDeviceTree::makeDeviceTree();
    const int device = nDeviceTree::addSupportedDevice(*tree, kModel, "Vendor", "S0006");
    if (nDeviceTree::systemAnswers()) {
        EXPECT_THROW(tree->setProfileProperty(device, "modelName", stringValue("profile")), std::runtime_error);
        EXPECT_THROW(tree->addProfileDevicePropertiesKey(device), std::runtime_error);
        tree->clear();
        return;
    }
    tree->setProfileProperty(device, "modelName", stringValue("profile"));
    for (const DWORD scope : {static_cast<DWORD>(DICS_FLAG_GLOBAL), static_cast<DWORD>(DICS_FLAG_CONFIGSPECIFIC)}) {
        const nSupport::tOpenedDevice opened(nSupport::tOpenedDevice::tDepth::interface);
        SP_DEVINFO_DATA info = opened.device();
        const nCommon::tRegistryKey hardware(SetupDiOpenDevRegKey(opened.set(), &info, scope, 0, DIREG_DEV, KEY_READ));
        nCommon::tRegistryKey properties;
        ASSERT_EQ(RegOpenKeyExA(hardware.get(), "DeviceProperties", 0, KEY_READ, properties.out()), ERROR_SUCCESS);
        char buffer[nCommon::kPropertyBufferSize] = {};
        DWORD size = sizeof buffer;
        ASSERT_EQ(
            RegQueryValueExA(properties.get(), "modelName", nullptr, nullptr, reinterpret_cast<LPBYTE>(buffer), &size),
            ERROR_SUCCESS);
        EXPECT_EQ(std::string(buffer), scope == DICS_FLAG_GLOBAL ? kModel : "profile");
    }
    tree->clear();
}

// How malformed arguments fail, on one supported device.
struct sArgumentCase {
    const char* name;
    // The structures are passed by value, so a row may damage its own copy without affecting
    // anything else. Failures come back as a DWORD, whichever way the API reports them.
    DWORD (*call)(HDEVINFO set, SP_DEVICE_INTERFACE_DATA interfaceData, SP_DEVINFO_DATA device, HKEY properties);
    DWORD expected;
};

// For rows that check several things at once: their expected value is ERROR_SUCCESS, and
// ERROR_GEN_FAILURE means that a condition did not hold, not that an API call returned it.
DWORD verdict(bool asExpected)
{
    return asExpected ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
}
// The call under test runs while the argument is evaluated, so GetLastError() here reads the error
// of that call. The overload below does the same for calls that return a key.
DWORD lastErrorOf(BOOL result)
{
    return result != FALSE ? ERROR_SUCCESS : GetLastError();
}
// Closes a key that was opened, so a row does not leak it when the call succeeds. The error is
// read before anything else is called.
DWORD lastErrorOf(HKEY key)
{
    if (key == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    RegCloseKey(key);
    return ERROR_SUCCESS;
}

const sArgumentCase kArgumentCases[] = {
    {"EnumWithShortInterfaceData",
     [](HDEVINFO set, SP_DEVICE_INTERFACE_DATA interfaceData, SP_DEVINFO_DATA, HKEY) {
         interfaceData.cbSize = sizeof interfaceData - 1;
         return lastErrorOf(SetupDiEnumDeviceInterfaces(set, nullptr, &kPxieInterfaceClass, 0, &interfaceData));
     },
     ERROR_INVALID_PARAMETER},
    {"EnumPastTheEnd",
     [](HDEVINFO set, SP_DEVICE_INTERFACE_DATA interfaceData, SP_DEVINFO_DATA, HKEY) {
         return lastErrorOf(SetupDiEnumDeviceInterfaces(set, nullptr, &kPxieInterfaceClass, 1, &interfaceData));
     },
     ERROR_NO_MORE_ITEMS},
    {"EnumOfOneDevice",
     [](HDEVINFO set, SP_DEVICE_INTERFACE_DATA interfaceData, SP_DEVINFO_DATA device, HKEY) {
         return lastErrorOf(SetupDiEnumDeviceInterfaces(set, &device, &kPxieInterfaceClass, 0, &interfaceData));
     },
     ERROR_SUCCESS},
    {"EnumOfADeviceNotInTheSet",
     [](HDEVINFO set, SP_DEVICE_INTERFACE_DATA interfaceData, SP_DEVINFO_DATA, HKEY) {
         SP_DEVINFO_DATA stranger{};
         stranger.cbSize = sizeof stranger;
         return lastErrorOf(SetupDiEnumDeviceInterfaces(set, &stranger, &kPxieInterfaceClass, 0, &interfaceData));
     },
     ERROR_INVALID_PARAMETER},
    {"DetailWithShortInterfaceData",
     [](HDEVINFO set, SP_DEVICE_INTERFACE_DATA interfaceData, SP_DEVINFO_DATA, HKEY) {
         interfaceData.cbSize = 0;
         return lastErrorOf(SetupDiGetDeviceInterfaceDetailA(set, &interfaceData, nullptr, 0, nullptr, nullptr));
     },
     ERROR_INVALID_PARAMETER},
    {"DetailWithoutBufferButASize",
     [](HDEVINFO set, SP_DEVICE_INTERFACE_DATA interfaceData, SP_DEVINFO_DATA, HKEY) {
         // A null buffer is valid only together with size 0; the contradiction is reported as
         // ERROR_INVALID_USER_BUFFER, not ERROR_INSUFFICIENT_BUFFER.
         return lastErrorOf(SetupDiGetDeviceInterfaceDetailA(set, &interfaceData, nullptr, 8, nullptr, nullptr));
     },
     ERROR_INVALID_USER_BUFFER},
    {"DetailWithWrongDetailSize",
     [](HDEVINFO set, SP_DEVICE_INTERFACE_DATA interfaceData, SP_DEVINFO_DATA, HKEY) {
         // Aligned because the detail structure is laid over raw characters.
         alignas(8) char storage[256] = {};
         auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(storage);
         // The mistake under test: cbSize holds the 256 bytes of the buffer instead of the size of
         // the structure.
         detail->cbSize = sizeof storage;
         return lastErrorOf(
             SetupDiGetDeviceInterfaceDetailA(set, &interfaceData, detail, sizeof storage, nullptr, nullptr));
     },
     ERROR_INVALID_USER_BUFFER},
    {"DetailIgnoresDeviceDataOfTheWrongSize",
     [](HDEVINFO set, SP_DEVICE_INTERFACE_DATA interfaceData, SP_DEVINFO_DATA, HKEY) {
         alignas(8) char storage[256] = {};
         auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(storage);
         detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
         // cbSize stays 0. Unlike a wrong interface or detail size, this does not fail the call;
         // the structure is left unfilled, which the zero DevInst shows.
         SP_DEVINFO_DATA device{};
         const BOOL done =
             SetupDiGetDeviceInterfaceDetailA(set, &interfaceData, detail, sizeof storage, nullptr, &device);
         return verdict(done != FALSE && device.DevInst == 0);
     },
     ERROR_SUCCESS},
    {"OpenDevRegKeyWithShortDeviceData",
     [](HDEVINFO set, SP_DEVICE_INTERFACE_DATA, SP_DEVINFO_DATA device, HKEY) {
         device.cbSize = 0;
         return lastErrorOf(SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ));
     },
     ERROR_INVALID_PARAMETER},
    {"OpenDevRegKeyWithUnknownScope",
     [](HDEVINFO set, SP_DEVICE_INTERFACE_DATA, SP_DEVINFO_DATA device, HKEY) {
         return lastErrorOf(SetupDiOpenDevRegKey(set, &device, 3, 0, DIREG_DEV, KEY_READ));
     },
     ERROR_INVALID_FLAGS},
    {"OpenDevRegKeyWithUnknownKeyType",
     [](HDEVINFO set, SP_DEVICE_INTERFACE_DATA, SP_DEVINFO_DATA device, HKEY) {
         return lastErrorOf(SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, 3, KEY_READ));
     },
     ERROR_INVALID_FLAGS},
    {"OpenDevRegKeyOfAMissingDriverKey",
     [](HDEVINFO set, SP_DEVICE_INTERFACE_DATA, SP_DEVINFO_DATA device, HKEY) {
         // DIREG_DRV asks for the driver key, which the simulated device lacks although its
         // hardware key exists.
         return lastErrorOf(SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DRV, KEY_READ));
     },
     static_cast<DWORD>(ERROR_KEY_DOES_NOT_EXIST)},
    {"OpenSubkeyIgnoresLetterCase",
     [](HDEVINFO set, SP_DEVICE_INTERFACE_DATA, SP_DEVINFO_DATA device, HKEY) {
         HKEY hardware = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
         HKEY opened = nullptr;
         const LSTATUS result = RegOpenKeyExA(hardware, "deviceproperties", 0, KEY_READ, &opened);
         if (result == ERROR_SUCCESS) {
             RegCloseKey(opened);
         }
         // Closed on both paths, after the subkey; the result was saved before, so the closes
         // cannot replace it.
         RegCloseKey(hardware);
         return static_cast<DWORD>(result);
     },
     ERROR_SUCCESS},
    {"FailedOpenLeavesANullKey",
     [](HDEVINFO, SP_DEVICE_INTERFACE_DATA, SP_DEVINFO_DATA, HKEY properties) {
         // A made-up value the call must overwrite. NOLINTNEXTLINE(performance-no-int-to-ptr)
         HKEY opened = reinterpret_cast<HKEY>(std::uintptr_t{1});
         // Two conditions in one row: the error code, and that the output handle was reset to null
         // rather than left as it was.
         const LSTATUS result = RegOpenKeyExA(properties, "Missing", 0, KEY_READ, &opened);
         return verdict(result == ERROR_FILE_NOT_FOUND && opened == nullptr);
     },
     ERROR_SUCCESS},
    {"QueryWithReservedArgument",
     [](HDEVINFO, SP_DEVICE_INTERFACE_DATA, SP_DEVINFO_DATA, HKEY properties) {
         // The value is irrelevant: the reserved argument must be a null pointer, so passing any
         // address is the mistake.
         DWORD reserved = 0;
         BYTE buffer[8];
         DWORD size = sizeof buffer;
         return static_cast<DWORD>(RegQueryValueExA(properties, "modelName", &reserved, nullptr, buffer, &size));
     },
     ERROR_INVALID_PARAMETER},
    {"QueryWithBufferButNoSize",
     [](HDEVINFO, SP_DEVICE_INTERFACE_DATA, SP_DEVINFO_DATA, HKEY properties) {
         BYTE buffer[8];
         return static_cast<DWORD>(RegQueryValueExA(properties, "modelName", nullptr, nullptr, buffer, nullptr));
     },
     ERROR_INVALID_PARAMETER},
    {"QueryOfAMissingValueReportsNoType",
     [](HDEVINFO, SP_DEVICE_INTERFACE_DATA, SP_DEVINFO_DATA, HKEY properties) {
         BYTE buffer[8];
         DWORD size = sizeof buffer;
         // Preset to a type other than REG_NONE, so the check proves that the query reset it. The
         // size must keep its 8 even though the call failed.
         DWORD type = REG_BINARY;
         const LSTATUS result = RegQueryValueExA(properties, "absent", nullptr, &type, buffer, &size);
         return verdict(result == ERROR_FILE_NOT_FOUND && type == REG_NONE && size == sizeof buffer);
     },
     ERROR_SUCCESS},
};

class ArgumentChecks : public ::testing::TestWithParam<sArgumentCase> {};

TEST_P(ArgumentChecks, FailAsTheTableSays)
{
    const std::unique_ptr<tDeviceTree> tree = nDeviceTree::makeDeviceTree();
    nDeviceTree::addSupportedDevice(*tree, kModel, "Vendor", "S0004");
    {
        const nSupport::tOpenedDevice opened;
        ASSERT_TRUE(opened.opened()) << opened.failure();

        SetLastError(0);
        EXPECT_EQ(GetParam().call(opened.set(), opened.interfaceData(), opened.device(), opened.propertiesKey()),
                  GetParam().expected);
    }
    tree->clear();
}

INSTANTIATE_TEST_SUITE_P(Calls, ArgumentChecks, ::testing::ValuesIn(kArgumentCases),
                         [](const ::testing::TestParamInfo<sArgumentCase>& param) {
                             return std::string(param.param.name);
                         });

// A device's own registry properties, as SetupDiGetDeviceRegistryPropertyA gives them: the
// bytes stored, the type and the size needed also when the buffer is too small or absent (the
// buffer then untouched), ERROR_INVALID_DATA for a property the device does not have, and (as
// Wine 8 answers) for a size given without a buffer.
struct sRegistryPropertyCase {
    const char* name;
    DWORD property;
    bool withBuffer;  // false: no buffer, with bufferSize as the size
    DWORD bufferSize;
    DWORD error;     // 0: the call succeeds
    DWORD type;      // reported (REG_NONE: not asserted)
    DWORD required;  // reported (0: not asserted)
    std::string buffer;
};

const sRegistryPropertyCase kRegistryPropertyCases[] = {
    {"Fits", SPDRP_LOCATION_INFORMATION, true, 10, 0, REG_SZ, 7, "slot 2\0\xee\xee\xee"s},
    {"FitsExactly", SPDRP_LOCATION_INFORMATION, true, 7, 0, REG_SZ, 7, "slot 2\0"s},
    {"TooSmall", SPDRP_LOCATION_INFORMATION, true, 6, ERROR_INSUFFICIENT_BUFFER, REG_SZ, 7, "\xee\xee\xee\xee\xee\xee"},
    {"NoBuffer", SPDRP_LOCATION_INFORMATION, false, 0, ERROR_INSUFFICIENT_BUFFER, REG_SZ, 7, ""},
    {"SizeWithoutBuffer", SPDRP_LOCATION_INFORMATION, false, 16, ERROR_INVALID_DATA, REG_NONE, 0, ""},
    {"StoredWithoutNul", SPDRP_DEVICEDESC, true, 3, 0, REG_SZ, 3, "abc"},
    {"NotThere", SPDRP_FRIENDLYNAME, true, 16, ERROR_INVALID_DATA, REG_NONE, 0, std::string(16, '\xee')},
};

class RegistryProperties : public ::testing::TestWithParam<sRegistryPropertyCase> {};

TEST_P(RegistryProperties, AsTheTableSays)
{
    const sRegistryPropertyCase& expected = GetParam();
    const std::unique_ptr<tDeviceTree> tree = nDeviceTree::makeDeviceTree();
    const int device = nDeviceTree::addSupportedDevice(*tree, kModel, "Vendor", "S0005");
    tree->setRegistryProperty(device, SPDRP_LOCATION_INFORMATION, stringValue("slot 2"));
    tree->setRegistryProperty(device, SPDRP_DEVICEDESC, rawValue(REG_SZ, "abc"));
    {
        const nSupport::tOpenedDevice opened(nSupport::tOpenedDevice::tDepth::interface);
        ASSERT_TRUE(opened.opened()) << opened.failure();
        SP_DEVINFO_DATA deviceData = opened.device();
        std::vector<BYTE> buffer(expected.withBuffer ? expected.bufferSize : 0, 0xee);
        DWORD type = REG_NONE;
        DWORD required = 0;
        SetLastError(0);
        const BOOL done = SetupDiGetDeviceRegistryPropertyA(opened.set(), &deviceData, expected.property, &type,
                                                            expected.withBuffer ? buffer.data() : nullptr,
                                                            expected.bufferSize, &required);
        EXPECT_EQ(done != FALSE ? 0 : GetLastError(), expected.error);
        if (expected.type != REG_NONE) {
            EXPECT_EQ(type, expected.type);
        }
        if (expected.required != 0) {
            EXPECT_EQ(required, expected.required);
        }
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), expected.buffer);
    }
    // Read whole, as the tools read it; nothing of another device's.
    const std::vector<nValues::sDevice> devices = nDeviceTree::simulatedDevices();
    ASSERT_EQ(devices.size(), 1U);
    ASSERT_EQ(devices[0].registryProperties.size(), 2U);
    for (const nValues::sRegistryProperty& read : devices[0].registryProperties) {
        EXPECT_TRUE(read.value == (read.property == SPDRP_DEVICEDESC ? rawValue(REG_SZ, "abc") : stringValue("slot 2")))
            << read.property;
    }
    tree->clear();
}

INSTANTIATE_TEST_SUITE_P(Calls, RegistryProperties, ::testing::ValuesIn(kRegistryPropertyCases),
                         [](const ::testing::TestParamInfo<sRegistryPropertyCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
