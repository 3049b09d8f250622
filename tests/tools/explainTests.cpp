// vopxi-find --explain against the real module: one device of each verdict, natively on the
// stand-in and under Wine, and a module whose list differs from the explanation.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>

#include "deviceTree/deviceTree.h"
#include "find/command.h"
#include "find/explanation.h"
#include "hostPath.h"
#include "loadedModule.h"
#include "machine/machine.h"
#include "toolRun.h"

#if !defined(_WIN32)
#include "winstandin/control.h"
#endif

namespace {

using tJson = nlohmann::ordered_json;

using nToolTests::find;
using nToolTests::sRun;

// The device of examples/every-verdict.json whose reads tests make fail.
constexpr int kRefusedDevice = 8;

class Explain : public nToolTests::tMachineTest {
protected:
    void buildEveryVerdict() { nMachine::applyMachine(nMachine::loadMachine(everyVerdict_), *tree_); }

    const std::string everyVerdict_ = nTestSupport::hostPath(VOPXI_EVERY_VERDICT);
    const std::string module_ = nTestSupport::builtModulePath();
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
                        {"statusName", "kStatusAccessDenied (-52009)"}};
    const tJson expected[] = {
        {{"verdict", "listed"}, {"item", 0}, {"types", {{"modelName", "REG_BINARY"}}}},
        {{"verdict", "notPresent"}},
        {{"verdict", "noHardwareKey"}},
        {{"verdict", "noDevicePropertiesKey"}},
        {{"verdict", "valueMissing"}, {"value", "serialNumber"}},
        {{"verdict", "modelNotSupported"}, {"model", "VO PXIe-9731\\x09"}},
        {{"verdict", "valueTooLong"}, {"value", "manufacturerName"}, {"size", 131}},
        {{"verdict", "valueNotTerminated"}, {"value", "serialNumber"}},
        last,
    };

    const sRun run = find({"--explain", "--json", "--module", module_});
    ASSERT_EQ(run.exit, nFinder::kExitSuccess) << run.err << run.out;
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
    ASSERT_EQ(run.exit, nFinder::kExitSuccess) << run.err;
    const std::string table =
        "Why each interface of the supported class is listed or not, in enumeration order:\n"
        "Device instance id  Reference  Verdict\n"
        "------------------  ---------  -------\n"
        "ROOT\\VOPXISIM\\0000  -          listed as item 0; modelName is REG_BINARY\n"
        "ROOT\\VOPXISIM\\0001  -          not present\n"
        "ROOT\\VOPXISIM\\0002  -          no hardware key\n"
        "ROOT\\VOPXISIM\\0003  -          no DeviceProperties key\n"
        "ROOT\\VOPXISIM\\0004  -          no value serialNumber\n"
        "ROOT\\VOPXISIM\\0005  -          model \"VO PXIe-9731\\x09\" is not supported\n"
        "ROOT\\VOPXISIM\\0006  -          manufacturerName is 131 bytes, more than the 128 that fit\n"
        "ROOT\\VOPXISIM\\0007  -          serialNumber is 128 bytes without a NUL\n"
        "ROOT\\VOPXISIM\\0008  -          listed as item 1\n"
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
    ASSERT_EQ(run.exit, nFinder::kExitSuccess) << run.err;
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
    const sRun run = find({"--explain", "--module", nTestSupport::hostPath(VOPXI_FAKE_LISTS)});
    EXPECT_EQ(run.exit, nFinder::kExitFailure);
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
    nSimulation::addSupportedDevice(*tree_, "VO PXIe-9731", "Vopxi Instruments", "A-1");
    nSimulation::addSupportedDevice(*tree_, "VO PXIe-9731", "Vopxi Instruments", "A-2");
    ASSERT_TRUE(winstandin::failCall(winstandin::tCall::regQueryValueEx, 1, ERROR_GEN_FAILURE));
    const sRun run = find({"--explain", "--json", "--module", module_});
    EXPECT_EQ(run.exit, nFinder::kExitFailure);
    const tJson document = tJson::parse(run.out);
    EXPECT_EQ(document["count"], 1);
    EXPECT_EQ(
        document["faults"],
        tJson::array({"item 0 is \"VO PXIe-9731\", \"Vopxi Instruments\", \"A-2\", but ROOT\\VOPXISIM\\0000 reads "
                      "\"VO PXIe-9731\", \"Vopxi Instruments\", \"A-1\"",
                      "ROOT\\VOPXISIM\\0001 should be item 1, but the module lists 1 items"}));
}

// When the enumeration itself fails, the module lists nothing, and one line says why.
TEST_F(Explain, AFailingEnumerationIsOneLine)
{
    nSimulation::addSupportedDevice(*tree_, "VO PXIe-9731", "Vopxi Instruments", "A-1");
    ASSERT_TRUE(winstandin::failCallsFrom(winstandin::tCall::setupDiGetClassDevs, 1, ERROR_NOT_ENOUGH_MEMORY));
    const sRun run = find({"--explain", "--module", module_});
    EXPECT_EQ(run.exit, nFinder::kExitSuccess) << run.err;
    EXPECT_NE(run.out.find("0 devices found\n\n"), std::string::npos) << run.out;
    EXPECT_NE(
        run.out.find("\n(enumeration)       -          SetupDiGetClassDevsA failed: Windows error 8, kStatusMemoryFull "
                     "(-52000)\n1 interface explained\n"),
        std::string::npos)
        << run.out;
}
#endif

TEST(ExplainText, EscapesWhatIsNotPrintable)
{
    EXPECT_EQ(nFinder::escapedText(std::string("A\x01\\\x7f\xff z", 7)), "A\\x01\\x5c\\x7f\\xff z");
}

}  // namespace
