// Capturing a machine: what a description states comes back the same from the registry, the
// module lists the same from the original and from its capture, and a second capture is the
// same text. Natively on the stand-in, and under Wine in one prefix (a fresh prefix is the
// captureRoundTrip test's).
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/loadedModule.h"
#include "tests/tools/toolRun.h"
#include "toolkit/deviceTree/deviceTree.h"
#include "toolkit/host/hostPath.h"
#include "toolkit/machine/machine.h"
#include "tools/devsim/devsim.h"
#include "tools/find/command.h"

#if !defined(_WIN32)
#include "simulation/winstandin/control.h"
#endif

namespace {

using nTools::devsim;
using nTools::sRun;

// What the module lists, one line per item.
std::string listing()
{
    std::string text;
    for (const nSupport::sItem& item : nTools::listedByModule()) {
        text += item.model + " | " + item.manufacturer + " | " + item.serial + "\n";
    }
    return text;
}

class Capture : public nTools::tMachineTest {
protected:
    // Replaces the machine by a new one, as a fresh machine would start.
    void load(const nMachine::sMachine& machine)
    {
        tree_->clear();
#if !defined(_WIN32)
        nWinstandin::reset();
#endif
        nMachine::applyMachine(machine, *tree_);
    }
};

struct sRoundTripCase {
    const char* name;
    const char* path;
    const char* expectedListing;
};

const sRoundTripCase kRoundTripCases[] = {
    {"chassis", "examples/chassis.json",
     "VO PXIe-9731 | Vopxi Instruments | 01D4A7F2\n"
     "VO PXIe-9731 | Vopxi Instruments | 01D4A80C\n"
     "VO PXIe-9742 | Vopxi Instruments | 01D4B015\n"},
    {"everyVerdict", "examples/every-verdict.json",
     "VO PXIe-9731 | Vopxi Instruments | 01D4A7F2\n"
     "VO PXIe-9742 | Vopxi Instruments | 01D4B2F7\n"},
};

class RoundTrip : public Capture, public ::testing::WithParamInterface<sRoundTripCase> {};

TEST_P(RoundTrip, TheCaptureListsTheSameAndCapturesTheSame)
{
    const nMachine::sMachine described = nMachine::loadMachine(nHost::testData(GetParam().path));
    load(described);
    const std::string original = listing();
    EXPECT_EQ(original, GetParam().expectedListing);
    const nMachine::sMachine captured = nMachine::captureMachine();
    const std::string first = nMachine::writeMachine(captured);

    // Each device with an interface of the supported class keeps its location, description and
    // friendly name, type and bytes.
    std::vector<std::vector<nValues::sRegistryProperty>> stated;
    for (const nMachine::sDevice& device : described.devices) {
        for (const nMachine::sInterface& deviceInterface : device.interfaces) {
            if (deviceInterface.interfaceClass == nCommon::kPxieInterfaceClass) {
                stated.push_back(device.registryProperties);
                break;
            }
        }
    }
    ASSERT_EQ(captured.devices.size(), stated.size());
    for (std::size_t device = 0; device < stated.size(); ++device) {
        const auto& kept = captured.devices[device].registryProperties;
        ASSERT_EQ(kept.size(), stated[device].size()) << "device " << device;
        EXPECT_FALSE(kept.empty()) << "device " << device;
        for (std::size_t at = 0; at < kept.size(); ++at) {
            EXPECT_EQ(kept[at].property, stated[device][at].property) << "device " << device;
            EXPECT_TRUE(kept[at].value == stated[device][at].value) << "device " << device;
        }
    }

    load(nMachine::parseMachine(first, "first capture"));
    EXPECT_EQ(listing(), original);
    EXPECT_EQ(nMachine::writeMachine(nMachine::captureMachine()), first);
}

INSTANTIATE_TEST_SUITE_P(Machines, RoundTrip, ::testing::ValuesIn(kRoundTripCases),
                         [](const ::testing::TestParamInfo<sRoundTripCase>& each) { return each.param.name; });

// Each of the three values keeps its exact type and bytes, a value without its NUL included;
// other values and interfaces of other classes are not captured.
TEST_F(Capture, KeepsExactTypesAndBytesOfTheThreeValuesOnly)
{
    const int device = tree_->addDevice();
    tree_->addInterface(device, nCommon::kPxieInterfaceClass, false, "port1");
    tree_->addInterface(device, nDeviceTree::kUnrelatedInterfaceClass, true, "");
    tree_->setProperty(device, "modelName", nValues::rawValue(REG_SZ, "VO PXIe-9731"));
    tree_->setProperty(device, "serialNumber", nValues::rawValue(REG_BINARY, std::string("\x00\xff", 2)));
    tree_->setProperty(device, "firmware", nValues::stringValue("1.2"));
    tree_->setRegistryProperty(device, SPDRP_LOCATION_INFORMATION, nValues::rawValue(REG_SZ, "slot 9"));
    tree_->setRegistryProperty(device, SPDRP_FRIENDLYNAME, nValues::stringValue("Card \"9\""));
    const int unrelated = tree_->addDevice();
    tree_->addInterface(unrelated, nDeviceTree::kUnrelatedInterfaceClass, true, "");

    const nMachine::sMachine machine = nMachine::captureMachine();
    ASSERT_EQ(machine.devices.size(), 1U);
    const nMachine::sDevice& captured = machine.devices[0];
    ASSERT_EQ(captured.interfaces.size(), 1U);
    EXPECT_FALSE(captured.interfaces[0].present);
    EXPECT_EQ(captured.interfaces[0].reference, "port1");
    EXPECT_TRUE(captured.hardwareKey);
    EXPECT_TRUE(captured.devicePropertiesKey);
    ASSERT_EQ(captured.properties.size(), 2U);
    EXPECT_EQ(captured.properties[0].name, "modelName");
    EXPECT_EQ(captured.properties[0].value.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(captured.properties[0].value.bytes.size(), 12U) << "no NUL was stored, none may be captured";
    EXPECT_EQ(captured.properties[1].name, "serialNumber");
    EXPECT_EQ(captured.properties[1].value.type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(captured.properties[1].value.bytes, (std::vector<std::uint8_t>{0x00, 0xff}));
    // The device's own registry properties likewise, in the table's order, those it has only.
    ASSERT_EQ(captured.registryProperties.size(), 2U);
    EXPECT_EQ(captured.registryProperties[0].property, static_cast<DWORD>(SPDRP_LOCATION_INFORMATION));
    EXPECT_TRUE(captured.registryProperties[0].value == nValues::rawValue(REG_SZ, "slot 9"));
    EXPECT_EQ(captured.registryProperties[1].property, static_cast<DWORD>(SPDRP_FRIENDLYNAME));
    EXPECT_TRUE(captured.registryProperties[1].value == nValues::stringValue("Card \"9\""));
    const std::string text = nMachine::writeMachine(machine);
    EXPECT_NE(text.find(R"("location": {
        "type": "REG_SZ",
        "bytes": "73 6c 6f 74 20 39"
      },
      "friendlyName": "Card \"9\"",)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(R"("modelName": {
          "type": "REG_SZ",
          "bytes": "56 4f 20 50 58 49 65 2d 39 37 33 31"
        })"),
              std::string::npos)
        << text;
}

// The same serial number gets the same placeholder, of the same length and type, with its NUL
// where it was; another serial number another placeholder. Nothing else changes.
TEST_F(Capture, AnonymizedSerialNumbersKeepLengthTypeAndSameness)
{
    const nMachine::sMachine machine = nMachine::parseMachine(R"({"devices": [
      {"name": "PCI\\VEN_1\\SN-77", "interfaces": ["supported"], "location": "PXI chassis 1, slot 2",
       "description": "VO PXIe-9731 digitizer", "friendlyName": "Digitizer SN-77",
       "properties": {"modelName": "VO PXIe-9731", "serialNumber": "SN-77"}},
      {"interfaces": ["supported"], "properties": {"serialNumber": {"type": "REG_BINARY", "bytes": "41 00 42"}}},
      {"interfaces": ["supported"], "properties": {"serialNumber": "SN-77"}}]})",
                                                              "serials");
    nMachine::sMachine anonymous = machine;
    nMachine::anonymizeSerialNumbers(anonymous);
    const auto serial = [](const nMachine::sMachine& m, std::size_t device) {
        return m.devices[device].properties.back().value;
    };
    EXPECT_EQ(serial(anonymous, 0).bytes, (std::vector<std::uint8_t>{'0', '0', '0', '0', '1', 0}));
    EXPECT_EQ(serial(anonymous, 0).type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(serial(anonymous, 1).bytes, (std::vector<std::uint8_t>{'0', 0, '2'}));
    EXPECT_EQ(serial(anonymous, 1).type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(serial(anonymous, 2).bytes, serial(anonymous, 0).bytes);
    EXPECT_EQ(anonymous.devices[0].name, "PCI\\VEN_1\\00001");
    // Location and description name no customer and stay; a serial number in them does not.
    const auto& named = anonymous.devices[0].registryProperties;
    ASSERT_EQ(named.size(), 3U);
    EXPECT_TRUE(named[0].value == nValues::stringValue("PXI chassis 1, slot 2"));
    EXPECT_TRUE(named[1].value == nValues::stringValue("VO PXIe-9731 digitizer"));
    EXPECT_TRUE(named[2].value == nValues::stringValue("Digitizer 00001"));
    EXPECT_EQ(anonymous.devices[0].properties[0].value.bytes, machine.devices[0].properties[0].value.bytes);
}

// An empty machine is a valid description with no devices.
TEST_F(Capture, AnEmptyMachineIsADescriptionWithoutDevices)
{
    const sRun run = devsim({"capture"});
    ASSERT_EQ(run.exit, nDevsim::kExitSuccess) << run.err;
    EXPECT_TRUE(nMachine::parseMachine(run.out, "empty capture").devices.empty()) << run.out;
    EXPECT_NE(run.out.find("\"devices\": []"), std::string::npos) << run.out;
}

TEST_F(Capture, WritesTheFileItIsGiven)
{
    nDeviceTree::addSupportedDevice(*tree_, "VO PXIe-9742", "Vopxi Instruments", "B-1");
    const std::string path = testing::TempDir() + "captureTests-capture.json";
    const sRun run = devsim({"capture", "--anonymize", path});
    ASSERT_EQ(run.exit, nDevsim::kExitSuccess) << run.err;
    EXPECT_EQ(run.out, "");
    const nMachine::sMachine read = nMachine::loadMachine(path);
    ASSERT_EQ(read.devices.size(), 1U);
    EXPECT_EQ(read.devices[0].properties.back().value.bytes, (std::vector<std::uint8_t>{'0', '0', '1', 0}));
    static_cast<void>(std::remove(path.c_str()));
    EXPECT_EQ(devsim({"capture", "--all"}).exit, nDevsim::kExitUsage);
}

// A read that the system refuses cannot be described: the capture stops and says where.
TEST_F(Capture, ARefusedReadStopsTheCaptureAndSaysWhere)
{
    nDeviceTree::addSupportedDevice(*tree_, "VO PXIe-9742", "Vopxi Instruments", "B-1");
    tree_->denyDevicePropertiesReads(0);
    const sRun run = devsim({"capture"});
    EXPECT_EQ(run.exit, nDevsim::kExitFailure);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "vopxi-devsim: capture: RegOpenKeyExA DeviceProperties for ROOT\\VOPXISIM\\0000 failed with "
              "Windows error 5\n");
}

#if !defined(_WIN32)
// So does a value whose read fails, and an enumeration that ends with an error instead of
// ERROR_NO_MORE_ITEMS: a machine with interfaces left out would be replayed as another machine.
struct sRefusedCall {
    nWinstandin::tCall call;
    unsigned nth;
    const char* err;
};

TEST_F(Capture, ARefusedCallStopsTheCapture)
{
    const sRefusedCall cases[] = {
        {nWinstandin::tCall::regQueryValueEx, 0,
         "vopxi-devsim: capture: RegQueryValueExA modelName for ROOT\\VOPXISIM\\0000 failed with Windows error 31\n"},
        {nWinstandin::tCall::setupDiEnumDeviceInterfaces, 2,
         "vopxi-devsim: capture: SetupDiEnumDeviceInterfaces failed with Windows error 31\n"},
        {nWinstandin::tCall::setupDiEnumDeviceInterfaces, 4,
         "vopxi-devsim: capture: SetupDiEnumDeviceInterfaces (present) failed with Windows error 31\n"},
        {nWinstandin::tCall::setupDiGetDeviceInstanceId, 1,
         "vopxi-devsim: capture: SetupDiGetDeviceInstanceIdA failed with Windows error 31\n"},
        {nWinstandin::tCall::setupDiGetDeviceRegistryProperty, 0,
         "vopxi-devsim: capture: SetupDiGetDeviceRegistryPropertyA location for ROOT\\VOPXISIM\\0000 failed with "
         "Windows error 31\n"},
    };
    for (const sRefusedCall& refused : cases) {
        SCOPED_TRACE(nWinstandin::callName(refused.call));
        tree_->clear();
        nDeviceTree::addSupportedDevice(*tree_, "VO PXIe-9742", "Vopxi Instruments", "B-1");
        // nth 0: a fault of the device; otherwise the nth call of the run fails.
        ASSERT_TRUE(refused.nth == 0 ? nWinstandin::failDeviceCalls(0, refused.call, ERROR_GEN_FAILURE)
                                     : nWinstandin::failCall(refused.call, refused.nth, ERROR_GEN_FAILURE));
        const sRun run = devsim({"capture"});
        nWinstandin::clearFaults();
        EXPECT_EQ(run.exit, nDevsim::kExitFailure);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, refused.err);
    }
}
#endif

}  // namespace
