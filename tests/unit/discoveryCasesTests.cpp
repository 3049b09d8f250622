// What a host finds on a given machine: order, matching and the leave-out rules, through the
// module loaded by path. The same cases run natively and under Wine.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/loadedModule.h"
#include "toolkit/deviceTree/deviceTree.h"

using nCommon::kPxieInterfaceClass;
using nDeviceTree::addSupportedDevice;
using nDeviceTree::kUnrelatedInterfaceClass;
using nDeviceTree::tDeviceTree;
using nSupport::sItem;
using nValues::rawValue;
using nValues::stringValue;

namespace {

constexpr const char* k9731 = "VO PXIe-9731";
constexpr const char* k9742 = "VO PXIe-9742";
// The part number is never stored on a device. The expected items contain it because the module
// derives it from the model, so each of these belongs to the model constant with the same digits.
constexpr const char* kPart9731 = "350412-01";
constexpr const char* kPart9742 = "350413-01";

// `build` fills an empty tree and `expected` is the full listing in order. `name` becomes part of
// the test's name, so it must be unique and consist of letters, digits and underscores.
struct sDiscoveryCase {
    const char* name;
    std::function<void(tDeviceTree&)> build;
    std::vector<sItem> expected;
};

// A device with the supported interface whose values are set by `values`.
int deviceWithValues(tDeviceTree& tree, const std::function<void(tDeviceTree&, int)>& values)
{
    const int device = tree.addDevice();
    tree.addInterface(device, kPxieInterfaceClass, true, "");
    values(tree, device);
    return device;
}

// Writes the three values as proper strings. Several cases call this first and then set one value
// again in a raw form; the later setProperty replaces the earlier value.
void setStrings(tDeviceTree& tree, int device, const std::string& model, const std::string& manufacturer,
                const std::string& serial)
{
    tree.setProperty(device, "modelName", stringValue(model));
    tree.setProperty(device, "manufacturerName", stringValue(manufacturer));
    tree.setProperty(device, "serialNumber", stringValue(serial));
}

// With its NUL this takes 128 bytes, the longest value that is still read.
const std::string k127(127, 's');
// "Vöpxi Ïnstruments" and "Ω-01" in UTF-8.
const std::string kUtf8Manufacturer = "V\xC3\xB6pxi \xC3\x8Fnstruments";
// The hyphen is no hex digit, so the escape \xA9 ends where it should.
const std::string kUtf8Serial = "\xCE\xA9-01";
// One character more than k127: 129 bytes with its NUL, too long to be read, and exactly 128
// without one.
const std::string k128(128, 's');

std::vector<sDiscoveryCase> cases()
{
    return {
        {"EmptyMachine", [](tDeviceTree&) {}, {}},
        {"OneDevice",
         [](tDeviceTree& t) { addSupportedDevice(t, k9731, "Vendor", "S1"); },
         {{k9731, "Vendor", "S1", kPart9731}}},
        {"FirstModelBeforeSecondEachInEnumerationOrder",
         [](tDeviceTree& t) {
             addSupportedDevice(t, k9742, "Vendor", "A");
             addSupportedDevice(t, k9731, "Vendor", "B");
             addSupportedDevice(t, k9731, "Vendor", "C");
             addSupportedDevice(t, k9742, "Vendor", "D");
         },
         {{k9731, "Vendor", "B", kPart9731},
          {k9731, "Vendor", "C", kPart9731},
          {k9742, "Vendor", "A", kPart9742},
          {k9742, "Vendor", "D", kPart9742}}},
        {"ModelMatchIsExact",
         [](tDeviceTree& t) {
             addSupportedDevice(t, "vo pxie-9731", "Vendor", "lower");
             addSupportedDevice(t, "VO PXIe-9731 ", "Vendor", "trailing blank");
             addSupportedDevice(t, "VO PXIe-973", "Vendor", "prefix");
             addSupportedDevice(t, "VO PXIe-97311", "Vendor", "longer");
             addSupportedDevice(t, k9742, "Vendor", "kept");
         },
         {{k9742, "Vendor", "kept", kPart9742}}},
        {"TwoInterfacesGiveTwoItems",
         [](tDeviceTree& t) {
             const int device = addSupportedDevice(t, k9731, "Vendor", "twin");
             t.addInterface(device, kPxieInterfaceClass, true, "second");
         },
         {{k9731, "Vendor", "twin", kPart9731}, {k9731, "Vendor", "twin", kPart9731}}},
        {"AbsentInterfacesAndOtherClassesAreNotSeen",
         [](tDeviceTree& t) {
             const int absent = t.addDevice();
             t.addInterface(absent, kPxieInterfaceClass, false, "");
             setStrings(t, absent, k9731, "Vendor", "absent");
             const int other = t.addDevice();
             t.addInterface(other, kUnrelatedInterfaceClass, true, "");
             setStrings(t, other, k9731, "Vendor", "other class");
             addSupportedDevice(t, k9731, "Vendor", "present");
         },
         {{k9731, "Vendor", "present", kPart9731}}},
        {"UnreadableDevicesAreLeftOut",
         [](tDeviceTree& t) {
             const int noKey = t.addDevice();
             t.addInterface(noKey, kPxieInterfaceClass, true, "");
             const int noProperties = t.addDevice();
             t.addInterface(noProperties, kPxieInterfaceClass, true, "");
             t.addHardwareKey(noProperties);
             deviceWithValues(t, [](tDeviceTree& tree, int d) { tree.addDevicePropertiesKey(d); });
             deviceWithValues(t, [](tDeviceTree& tree, int d) {
                 tree.setProperty(d, "manufacturerName", stringValue("Vendor"));
                 tree.setProperty(d, "serialNumber", stringValue("no model"));
             });
             deviceWithValues(t, [](tDeviceTree& tree, int d) {
                 tree.setProperty(d, "modelName", stringValue(k9731));
                 tree.setProperty(d, "serialNumber", stringValue("no manufacturer"));
             });
             deviceWithValues(t, [](tDeviceTree& tree, int d) {
                 tree.setProperty(d, "modelName", stringValue(k9731));
                 tree.setProperty(d, "manufacturerName", stringValue("no serial"));
             });
             addSupportedDevice(t, k9731, "Vendor", "readable");
         },
         {{k9731, "Vendor", "readable", kPart9731}}},
        {"ValueLengths",
         [](tDeviceTree& t) {
             addSupportedDevice(t, k9731, "Vendor", k127);
             addSupportedDevice(t, k9731, "Vendor", k128);
             // 128 bytes with no NUL fit the query but are no terminated string: refused.
             deviceWithValues(t, [](tDeviceTree& tree, int d) {
                 setStrings(tree, d, k9731, "Vendor", "");
                 tree.setProperty(d, "serialNumber", rawValue(REG_SZ, k128));
             });
             deviceWithValues(t,
                              [](tDeviceTree& tree, int d) { setStrings(tree, d, k9731, "", "empty manufacturer"); });
             deviceWithValues(t, [](tDeviceTree& tree, int d) { setStrings(tree, d, k9731, "Vendor", ""); });
         },
         {{k9731, "Vendor", k127, kPart9731},
          {k9731, "", "empty manufacturer", kPart9731},
          {k9731, "Vendor", "", kPart9731}}},
        {"ValueTypeIsNotExamined",
         [](tDeviceTree& t) {
             deviceWithValues(t, [](tDeviceTree& tree, int d) {
                 setStrings(tree, d, k9731, "Vendor", "unterminated model");
                 tree.setProperty(d, "modelName", rawValue(REG_SZ, k9731));
             });
             deviceWithValues(t, [](tDeviceTree& tree, int d) {
                 setStrings(tree, d, k9742, "Vendor", "binary model");
                 tree.setProperty(d, "modelName", rawValue(REG_BINARY, std::string(k9742) + '\0'));
             });
             deviceWithValues(t, [](tDeviceTree& tree, int d) {
                 setStrings(tree, d, k9731, "Vendor", "text after the NUL");
                 tree.setProperty(d, "serialNumber", rawValue(REG_BINARY, std::string("S9\0tail", 7)));
             });
         },
         {{k9731, "Vendor", "unterminated model", kPart9731},
          {k9731, "Vendor", "S9", kPart9731},
          {k9742, "Vendor", "binary model", kPart9742}}},
        // The keys of a device are only readable by an ordinary user (under Wine: an access list
        // that grants only reads), so the module must ask for no more than to read them.
        {"KeysThatGrantOnlyReads",
         [](tDeviceTree& t) {
             const int device = addSupportedDevice(t, k9731, "Vendor", "read only");
             t.grantOnlyReadsOfDeviceProperties(device);
         },
         {{k9731, "Vendor", "read only", kPart9731}}},
        // Bytes outside ASCII (UTF-8 here) come back exactly as stored: nothing converts them.
        // They are stored as REG_BINARY, which Windows' ANSI reads hand over unconverted too.
        {"BytesComeBackAsStored",
         [](tDeviceTree& t) {
             deviceWithValues(t, [](tDeviceTree& tree, int d) {
                 setStrings(tree, d, k9731, "", "");
                 tree.setProperty(d, "manufacturerName", rawValue(REG_BINARY, kUtf8Manufacturer + '\0'));
                 tree.setProperty(d, "serialNumber", rawValue(REG_BINARY, kUtf8Serial + '\0'));
             });
         },
         {{k9731, kUtf8Manufacturer, kUtf8Serial, kPart9731}}},
        // A short value without its NUL, read after a longer one of the device before it: each
        // value is read into a buffer of its own device, so none of the longer value's bytes
        // follow the short one. The model read before is longer than the supported name (and so
        // not listed); a stale tail would make the unterminated exact name miss.
        {"ShortUnterminatedModelAfterALongerOne",
         [](tDeviceTree& t) {
             addSupportedDevice(t, "VO PXIe-9731 rev B", "Vendor", "longer model");
             deviceWithValues(t, [](tDeviceTree& tree, int d) {
                 setStrings(tree, d, k9731, "Vendor", "exact model");
                 tree.setProperty(d, "modelName", rawValue(REG_BINARY, k9731));
             });
         },
         {{k9731, "Vendor", "exact model", kPart9731}}},
        {"ShortUnterminatedManufacturerAfterALongerOne",
         [](tDeviceTree& t) {
             addSupportedDevice(t, k9731, "Vendor of the longer name", "A");
             deviceWithValues(t, [](tDeviceTree& tree, int d) {
                 setStrings(tree, d, k9731, "", "B");
                 tree.setProperty(d, "manufacturerName", rawValue(REG_BINARY, "XY"));
             });
         },
         {{k9731, "Vendor of the longer name", "A", kPart9731}, {k9731, "XY", "B", kPart9731}}},
        {"ShortUnterminatedSerialAfterALongerOne",
         [](tDeviceTree& t) {
             addSupportedDevice(t, k9731, "Vendor", "ABCDEFGHIJKL");
             deviceWithValues(t, [](tDeviceTree& tree, int d) {
                 setStrings(tree, d, k9731, "Vendor", "");
                 tree.setProperty(d, "serialNumber", rawValue(REG_BINARY, "XY"));
             });
         },
         {{k9731, "Vendor", "ABCDEFGHIJKL", kPart9731}, {k9731, "Vendor", "XY", kPart9731}}},
    };
}

class DiscoveryCases : public ::testing::TestWithParam<sDiscoveryCase> {
protected:
    void SetUp() override { tree_ = nDeviceTree::makeDeviceTree(); }
    void TearDown() override { tree_->clear(); }

    std::unique_ptr<tDeviceTree> tree_;
};

TEST_P(DiscoveryCases, HostFindsExactlyTheExpectedItems)
{
    GetParam().build(*tree_);
    const nSupport::tLoadedModule module;
    std::int32_t status = -1;
    const std::vector<sItem> items = nSupport::readAllItems(module.entry(), status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(items, GetParam().expected);
}

// Uses the case's name in place of a running number, so a failing test shows which machine it was
// and can be selected by that name.
INSTANTIATE_TEST_SUITE_P(Machines, DiscoveryCases, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<sDiscoveryCase>& param) { return param.param.name; });

TEST(DiscoveryEmptyResult, GivesSuccessCountZeroAndNullHandle)
{
    auto tree = nDeviceTree::makeDeviceTree();
    const nSupport::tLoadedModule module;
    std::uint32_t count = 77;
    auto list = reinterpret_cast<nVOPXIFINDER100_tListHandle>(&count);
    EXPECT_EQ(module.entry().openList(&count, &list), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(list, nullptr);
}

}  // namespace
