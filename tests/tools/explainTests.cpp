// vopxi-find --explain against the real module: one device of each verdict, natively on the
// stand-in and under Wine, and a module whose list differs from the explanation.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>

#include "tests/support/loadedModule.h"
#include "tests/tools/toolRun.h"
#include "toolkit/deviceTree/deviceTree.h"
#include "toolkit/host/hostPath.h"
#include "toolkit/machine/machine.h"
#include "tools/find/command.h"
#include "tools/find/explanation.h"
#include "tools/find/explanationReport.h"
#include "tools/find/reports.h"

#if !defined(_WIN32)
#include "simulation/winstandin/control.h"
#endif

namespace {

using tJson = nlohmann::ordered_json;

using nTools::find;
using nTools::sRun;

// The device of examples/every-verdict.json whose reads tests make fail.
constexpr int kRefusedDevice = 8;

// What the system tells of device `device` of examples/every-verdict.json: the slot it sits in,
// and its serial number where that can be read.
tJson everyVerdictDevice(int device, const char* serial)
{
    const std::string slot = std::to_string(device + 2);
    tJson facts = {{"location", "PXI chassis 1, slot " + slot},
                   {"description", "PXI Express module (slot " + slot + ")"}};
    if (serial != nullptr) {
        facts["serialNumber"] = serial;
    }
    return facts;
}

// The 128 bytes without a NUL of the serial number of device 7.
const std::string kUnterminatedSerial = [] {
    std::string serial;
    for (int copy = 0; copy < 8; ++copy) {
        serial += "0123456789ABCDEF";
    }
    return serial;
}();

class Explain : public nTools::tMachineTest {
protected:
    void buildEveryVerdict() { nMachine::applyMachine(nMachine::loadMachine(everyVerdict_), *tree_); }

    const std::string everyVerdict_ = nHost::testData("examples/every-verdict.json");
    const std::string module_ = nHost::moduleUnderTest();
};

// One line per interface, each verdict once, with the details that name the cause. The last
// device's DeviceProperties key refuses to be read: natively the stand-in fails the open,
// under Wine the key's security allows no one.
TEST_F(Explain, EachVerdictWithItsDetails)
{
    buildEveryVerdict();
    tree_->denyDevicePropertiesReads(kRefusedDevice);
    const tJson last = {{"verdict", "readFailed"},
                        {"call", "RegOpenKeyExA"},
                        {"windowsError", 5},
                        {"status", kStatusAccessDenied},
                        {"statusName", "kStatusAccessDenied (-52009)"},
                        {"device", everyVerdictDevice(kRefusedDevice, nullptr)}};
    // The serial number is read without the module's buffer, also where the module refuses it;
    // the refused device's key refuses that read too.
    const tJson expected[] = {
        {{"verdict", "listed"},
         {"item", 0},
         {"types", {{"modelName", "REG_BINARY"}}},
         {"device", everyVerdictDevice(0, "01D4A7F2")}},
        {{"verdict", "notPresent"}, {"device", everyVerdictDevice(1, "01D4B1C3")}},
        {{"verdict", "noHardwareKey"}, {"device", everyVerdictDevice(2, nullptr)}},
        {{"verdict", "noDevicePropertiesKey"}, {"device", everyVerdictDevice(3, nullptr)}},
        {{"verdict", "valueMissing"}, {"value", "serialNumber"}, {"device", everyVerdictDevice(4, nullptr)}},
        {{"verdict", "modelNotSupported"},
         {"model", "VO PXIe-9731\\x09"},
         {"device", everyVerdictDevice(5, "01D4A90E")}},
        {{"verdict", "valueTooLong"},
         {"value", "manufacturerName"},
         {"size", 131},
         {"device", everyVerdictDevice(6, "01D4A9A1")}},
        {{"verdict", "valueNotTerminated"},
         {"value", "serialNumber"},
         {"device", everyVerdictDevice(7, kUnterminatedSerial.c_str())}},
        last,
    };

    const sRun run = find({"--explain", "--json", "--module", module_});
    ASSERT_EQ(run.exit, nFind::kExitSuccess) << run.err << run.out;
    const tJson document = tJson::parse(run.out);
    EXPECT_EQ(document["faults"], tJson::array());
    const tJson& lines = document["explanation"];
    ASSERT_EQ(lines.size(), std::size(expected)) << run.out;
    for (std::size_t device = 0; device < std::size(expected); ++device) {
        tJson line = expected[device];
        char id[32];
        static_cast<void>(std::snprintf(id, sizeof id, "ROOT\\VOPXISIM\\%04zu", device));
        tJson want = {{"instanceId", id}, {"reference", ""}};
        want.update(line);
        EXPECT_EQ(lines[device], want) << "device " << device;
    }
    EXPECT_EQ(document["count"], 1);
}

// The table says the same in words, after the listing; unrefused, the last device is listed.
TEST_F(Explain, TheTableNamesEachCause)
{
    buildEveryVerdict();
    const sRun run = find({"--explain", "--module", module_});
    ASSERT_EQ(run.exit, nFind::kExitSuccess) << run.err;
    const std::string table =
        "Why each interface of the supported class is listed or not, in enumeration order;\n"
        "below each, what the system tells of its device:\n"
        "Device instance id  Reference  Verdict\n"
        "------------------  ---------  -------\n"
        "ROOT\\VOPXISIM\\0000  -          listed as item 0; modelName is REG_BINARY\n"
        "    location \"PXI chassis 1, slot 2\", description \"PXI Express module (slot 2)\", serial \"01D4A7F2\"\n"
        "ROOT\\VOPXISIM\\0001  -          not present\n"
        "    location \"PXI chassis 1, slot 3\", description \"PXI Express module (slot 3)\", serial \"01D4B1C3\"\n"
        "ROOT\\VOPXISIM\\0002  -          no hardware key\n"
        "    location \"PXI chassis 1, slot 4\", description \"PXI Express module (slot 4)\"\n"
        "ROOT\\VOPXISIM\\0003  -          no DeviceProperties key\n"
        "    location \"PXI chassis 1, slot 5\", description \"PXI Express module (slot 5)\"\n"
        "ROOT\\VOPXISIM\\0004  -          no value serialNumber\n"
        "    location \"PXI chassis 1, slot 6\", description \"PXI Express module (slot 6)\"\n"
        "ROOT\\VOPXISIM\\0005  -          model \"VO PXIe-9731\\x09\" is not supported\n"
        "    location \"PXI chassis 1, slot 7\", description \"PXI Express module (slot 7)\", serial \"01D4A90E\"\n"
        "ROOT\\VOPXISIM\\0006  -          manufacturerName is 131 bytes, more than the 128 that fit\n"
        "    location \"PXI chassis 1, slot 8\", description \"PXI Express module (slot 8)\", serial \"01D4A9A1\"\n"
        "ROOT\\VOPXISIM\\0007  -          serialNumber is 128 bytes without a NUL\n"
        "    location \"PXI chassis 1, slot 9\", description \"PXI Express module (slot 9)\"\n"
        "    serial \"" +
        kUnterminatedSerial.substr(0, 85) +
        "...\n"
        "ROOT\\VOPXISIM\\0008  -          listed as item 1\n"
        "    location \"PXI chassis 1, slot 10\", description \"PXI Express module (slot 10)\", serial \"01D4B2F7\"\n"
        "9 interfaces explained\n";
    EXPECT_NE(run.out.find("2 devices found\n\n" + table), std::string::npos) << run.out;
}

// Interfaces of one device are told apart by their reference strings, and an interface of
// another class is no line at all.
TEST_F(Explain, InterfacesOfOneDeviceByReference)
{
    nMachine::applyMachine(nMachine::parseMachine(R"({"devices": [
      {"interfaces": [{"class": "supported", "reference": "port1"}, {"class": "supported", "reference": "port0",
                       "present": false}, "unrelated"],
       "properties": {"modelName": "VO PXIe-9742", "manufacturerName": "M", "serialNumber": "S"}}]})",
                                                  "two interfaces"),
                           *tree_);
    const sRun run = find({"--explain", "--json", "--module", module_});
    ASSERT_EQ(run.exit, nFind::kExitSuccess) << run.err;
    const tJson lines = tJson::parse(run.out)["explanation"];
    ASSERT_EQ(lines.size(), 2U) << run.out;
    EXPECT_EQ(lines[0]["reference"], "port0");
    EXPECT_EQ(lines[0]["verdict"], "notPresent");
    EXPECT_EQ(lines[1]["reference"], "port1");
    EXPECT_EQ(lines[1]["verdict"], "listed");
}

// A list that the walk cannot explain is a fault of the module: every item that no interface
// explains, and the exit status says so.
TEST_F(Explain, AListThatTheWalkDoesNotExplainIsAFaultOfTheModule)
{
    const sRun run = find({"--explain", "--module", nHost::libraryBesideProgram("vopxilur_fake_lists")});
    EXPECT_EQ(run.exit, nFind::kExitFailure);
    EXPECT_NE(run.out.find("0 interfaces explained\n"
                           "fault of the module: item 0 (serial number \"fake\") is no interface that the walk finds "
                           "listed\n"
                           "fault of the module: item 1 (serial number \"fake\") is no interface that the walk finds "
                           "listed\n"),
              std::string::npos)
        << run.out;
}

#if !defined(_WIN32)
// The module's own read of the first device fails once (its first RegQueryValueExA); the
// explanation's walk reads it and finds it listed, so the lists differ.
TEST_F(Explain, ADeviceThatTheModuleLeftOutIsAFaultOfTheModule)
{
    nDeviceTree::addSupportedDevice(*tree_, "VO PXIe-9731", "Vopxi Instruments", "A-1");
    nDeviceTree::addSupportedDevice(*tree_, "VO PXIe-9731", "Vopxi Instruments", "A-2");
    ASSERT_TRUE(nWinstandin::failCall(nWinstandin::tCall::regQueryValueEx, 1, ERROR_GEN_FAILURE));
    const sRun run = find({"--explain", "--json", "--module", module_});
    EXPECT_EQ(run.exit, nFind::kExitFailure);
    const tJson document = tJson::parse(run.out);
    EXPECT_EQ(document["count"], 1);
    EXPECT_EQ(
        document["faults"],
        tJson::array({"item 0 is \"VO PXIe-9731\", \"Vopxi Instruments\", \"A-2\", but ROOT\\VOPXISIM\\0000 reads "
                      "\"VO PXIe-9731\", \"Vopxi Instruments\", \"A-1\"",
                      "ROOT\\VOPXISIM\\0001 should be item 1, but the module lists 1 items"}));
}

// A device whose registry properties cannot be read keeps its verdict, and its line says which
// read failed: one property of a listed device, or every property of a device left out.
TEST_F(Explain, ARegistryPropertyThatCannotBeReadChangesNoVerdict)
{
    buildEveryVerdict();
    ASSERT_TRUE(nWinstandin::failRegistryPropertyRead(0, SPDRP_LOCATION_INFORMATION, ERROR_GEN_FAILURE));
    ASSERT_TRUE(
        nWinstandin::failDeviceCalls(5, nWinstandin::tCall::setupDiGetDeviceRegistryProperty, ERROR_ACCESS_DENIED));
    const tJson failed = {{"call", "SetupDiGetDeviceRegistryPropertyA"}, {"windowsError", ERROR_GEN_FAILURE}};
    const tJson denied = {{"call", "SetupDiGetDeviceRegistryPropertyA"}, {"windowsError", ERROR_ACCESS_DENIED}};
    struct sCase {
        std::size_t line;
        const char* verdict;
        tJson device;
        tJson unreadable;
        const char* words;
    };
    const sCase cases[] = {
        {0,
         "listed",
         {{"description", "PXI Express module (slot 2)"}, {"serialNumber", "01D4A7F2"}},
         {{"location", failed}},
         "ROOT\\VOPXISIM\\0000  -          listed as item 0; modelName is REG_BINARY\n"
         "    location could not be read (SetupDiGetDeviceRegistryPropertyA failed: Windows error 31)\n"
         "    description \"PXI Express module (slot 2)\", serial \"01D4A7F2\"\n"},
        {5,
         "modelNotSupported",
         {{"serialNumber", "01D4A90E"}},
         {{"location", denied}, {"description", denied}, {"friendlyName", denied}},
         "ROOT\\VOPXISIM\\0005  -          model \"VO PXIe-9731\\x09\" is not supported\n"
         "    location could not be read (SetupDiGetDeviceRegistryPropertyA failed: Windows error 5)\n"
         "    description could not be read (SetupDiGetDeviceRegistryPropertyA failed: Windows error 5)\n"
         "    friendly name could not be read (SetupDiGetDeviceRegistryPropertyA failed: Windows error 5)\n"
         "    serial \"01D4A90E\"\n"},
    };

    const sRun json = find({"--explain", "--json", "--module", module_});
    ASSERT_EQ(json.exit, nFind::kExitSuccess) << json.err << json.out;
    const tJson lines = tJson::parse(json.out)["explanation"];
    const sRun table = find({"--explain", "--module", module_});
    ASSERT_EQ(table.exit, nFind::kExitSuccess) << table.err << table.out;
    for (const sCase& expected : cases) {
        const tJson& line = lines.at(expected.line);
        EXPECT_EQ(line["verdict"], expected.verdict) << line;
        EXPECT_EQ(line["device"], expected.device) << line;
        EXPECT_EQ(line["unreadable"], expected.unreadable) << line;
        EXPECT_NE(table.out.find(expected.words), std::string::npos) << table.out;
    }
}

// When the enumeration itself fails, the module lists nothing, and one line says why.
TEST_F(Explain, AFailingEnumerationIsOneLine)
{
    nDeviceTree::addSupportedDevice(*tree_, "VO PXIe-9731", "Vopxi Instruments", "A-1");
    ASSERT_TRUE(nWinstandin::failCallsFrom(nWinstandin::tCall::setupDiGetClassDevs, 1, ERROR_NOT_ENOUGH_MEMORY));
    const sRun run = find({"--explain", "--module", module_});
    EXPECT_EQ(run.exit, nFind::kExitSuccess) << run.err;
    EXPECT_NE(run.out.find("0 devices found\n\n"), std::string::npos) << run.out;
    EXPECT_NE(
        run.out.find("\n(enumeration)       -          SetupDiGetClassDevsA failed: Windows error 8, kStatusMemoryFull "
                     "(-52000)\n1 interface explained\n"),
        std::string::npos)
        << run.out;
}
#endif

// The facts of a device go on lines of at most 100 columns: as many pieces on a line as fit,
// a piece too long for a line of its own cut to the width.
TEST(ExplainText, FactsKeepWithinTheTableWidth)
{
    const std::string longest(96, 'x');
    struct sCase {
        const char* what;
        std::vector<std::string> pieces;
        std::vector<std::string> lines;
    };
    const sCase cases[] = {
        {"no facts, no line", {}, {}},
        {"pieces that fit share a line", {"a", "b"}, {"    a, b"}},
        {"a line of exactly 100 columns", {longest}, {"    " + longest}},
        {"a piece that would pass the width starts a line",
         {std::string(90, 'a'), "bcdef"},
         {"    " + std::string(90, 'a'), "    bcdef"}},
        {"a piece too long is cut", {longest + "y", "z"}, {"    " + std::string(93, 'x') + "...", "    z"}},
    };
    for (const sCase& each : cases) {
        const std::vector<std::string> lines = nFind::wrappedFacts(each.pieces);
        EXPECT_EQ(lines, each.lines) << each.what;
        for (const std::string& line : lines) {
            EXPECT_LE(line.size(), nFind::kTableWidth) << each.what;
        }
    }
}

TEST(ExplainText, EscapesWhatIsNotPrintable)
{
    EXPECT_EQ(nFind::escapedText(std::string("A\x01\\\x7f\xff z", 7)), "A\\x01\\x5c\\x7f\\xff z");
}

}  // namespace
