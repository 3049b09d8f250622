// Machine descriptions: what a file makes in a device tree, and how a faulty file is refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "toolkit/host/hostPath.h"
#include "toolkit/machine/machine.h"
#include "values/text.h"

namespace {

// Records what is made, one line per call.
class tRecordingTree final : public nDeviceTree::tDeviceTree {
public:
    int addDevice() override
    {
        log.push_back("device " + std::to_string(devices_));
        return devices_++;
    }
    void addInterface(int device, const GUID& interfaceClass, bool present, const std::string& reference) override
    {
        log.push_back(std::to_string(device) + " interface " + nMachine::interfaceClassText(interfaceClass) +
                      (present ? " present" : " absent") + " '" + reference + "'");
    }
    void addHardwareKey(int device) override { log.push_back(std::to_string(device) + " hardware key"); }
    void addDevicePropertiesKey(int device) override
    {
        log.push_back(std::to_string(device) + " DeviceProperties key");
    }
    void setProperty(int device, const std::string& name, const nValues::sRegistryValue& value) override
    {
        log.push_back(std::to_string(device) + " " + name + " type " + std::to_string(value.type) + " " +
                      nValues::hexBytes(value.bytes, ""));
    }
    void setRegistryProperty(int device, DWORD property, const nValues::sRegistryValue& value) override
    {
        log.push_back(std::to_string(device) + " registry property " + std::to_string(property) + " type " +
                      std::to_string(value.type) + " " + nValues::hexBytes(value.bytes, ""));
    }
    void denyDevicePropertiesReads(int device) override { log.push_back(std::to_string(device) + " deny reads"); }
    void addProfileDevicePropertiesKey(int device) override
    {
        log.push_back(std::to_string(device) + " profile DeviceProperties key");
    }
    void setProfileProperty(int device, const std::string& name, const nValues::sRegistryValue& value) override
    {
        log.push_back(std::to_string(device) + " profile " + name + " type " + std::to_string(value.type) + " " +
                      nValues::hexBytes(value.bytes, ""));
    }
    void grantOnlyReadsOfDeviceProperties(int device) override
    {
        log.push_back(std::to_string(device) + " grant only reads");
    }
    void clear() override { log.push_back("clear"); }

    std::vector<std::string> log;

private:
    // The number the next device gets, which is also how many were made so far.
    int devices_ = 0;
};

// Parses and applies the text on a new recording tree, so device numbers start at 0 for every
// case.
std::vector<std::string> applied(const std::string& text)
{
    tRecordingTree tree;
    nMachine::applyMachine(nMachine::parseMachine(text, "machine.json"), tree);
    return tree.log;
}

// The text in `what` is printed when the case fails.
struct sGoodCase {
    const char* what;
    const char* json;
    std::vector<std::string> log;
};

const sGoodCase kGoodCases[] = {
    {"no devices", R"({"devices": []})", {}},
    {"a string value is stored as REG_SZ with its NUL, in file order",
     R"({"devices": [{"interfaces": ["supported"], "properties": {"modelName": "VO", "serialNumber": ""}}]})",
     {"device 0", "0 interface supported present ''", "0 DeviceProperties key", "0 modelName type 1 564f00",
      "0 serialNumber type 1 00"}},
    {"typed values by name or number, hex with or without spaces",
     R"({"devices": [{"properties": {"a": {"type": "REG_BINARY", "bytes": "56 4F"},
                                     "b": {"type": 4, "bytes": "01000000"},
                                     "c": {"type": "REG_SZ", "bytes": "4142"},
                                     "d": {"type": "REG_QWORD", "bytes": ""}}}]})",
     {"device 0", "0 DeviceProperties key", "0 a type 3 564f", "0 b type 4 01000000", "0 c type 1 4142",
      "0 d type 11 "}},
    {"a null value is absent",
     R"({"devices": [{"properties": {"modelName": null, "serialNumber": "S"}}]})",
     {"device 0", "0 DeviceProperties key", "0 serialNumber type 1 5300"}},
    {"interfaces in every form",
     R"({"devices": [{"interfaces": ["unrelated",
                                     {"class": "supported", "present": false, "reference": "port1"},
                                     {"class": "{0123ABCD-4567-89ab-cdef-0123456789AB}"},
                                     {"class": "supported", "reference": "port2"}]}]})",
     {"device 0", "0 interface unrelated present ''", "0 interface supported absent 'port1'",
      "0 interface {0123abcd-4567-89ab-cdef-0123456789ab} present ''", "0 interface supported present 'port2'"}},
    {"keys without values",
     R"({"devices": [{"hardwareKey": true}, {"devicePropertiesKey": true}, {"hardwareKey": false}, {}]})",
     {"device 0", "0 hardware key", "device 1", "1 DeviceProperties key", "device 2", "device 3"}},
    {"the configuration-specific key's own DeviceProperties, empty or with values",
     R"({"devices": [{"profileProperties": {}}, {"properties": {"a": "x"}, "profileProperties": {"a": "y", "b": null}}]})",
     {"device 0", "0 hardware key", "0 profile DeviceProperties key", "device 1", "1 DeviceProperties key",
      "1 a type 1 7800", "1 profile DeviceProperties key", "1 profile a type 1 7900"}},
    {"location, description and friendly name are the device's registry properties 13, 0 and 12, after its "
     "DeviceProperties values, in the order of the table; null is absent",
     R"({"devices": [{"friendlyName": "F", "description": {"type": "REG_SZ", "bytes": "4445"}, "location": "slot 2",
                      "properties": {"modelName": "VO"}},
                     {"location": null}]})",
     {"device 0", "0 DeviceProperties key", "0 modelName type 1 564f00", "0 registry property 13 type 1 736c6f74203200",
      "0 registry property 0 type 1 4445", "0 registry property 12 type 1 4600", "device 1"}},
    {"names and description are for people only",
     R"({"description": "rack A", "devices": [{"name": "slot 2", "interfaces": ["supported"]}]})",
     {"device 0", "0 interface supported present ''"}},
};

// Whole logs are compared, so a call that is extra, missing or out of order fails the case, not
// only a wrong value.
TEST(MachineDescription, MakesWhatTheFileDescribes)
{
    for (const sGoodCase& good : kGoodCases) {
        EXPECT_EQ(applied(good.json), good.log) << good.what;
    }
}

// Messages locate the faulty element with a JSON Pointer, whose list positions count from 0: a 3
// as the second device is "/devices/1". Inside a name "/" is written "~1" and "~" is written "~0",
// so "model/name~" appears as "model~1name~0".
struct sBadCase {
    const char* json;
    const char* message;  // the whole message after "machine.json: "
};

const sBadCase kBadCases[] = {
    {R"([])", "the top level must be an object"},
    {R"({})", "the top level has no \"devices\" list"},
    {R"({"devices": {}})", "/devices must be a list of devices"},
    {R"({"devices": [], "devics": []})", "/devics is not a known field here"},
    {R"({"description": 7, "devices": []})", "/description must be a string"},
    {R"({"devices": [{}, 3]})", "/devices/1 must be an object"},
    {R"({"devices": [{"propertes": {}}]})", "/devices/0/propertes is not a known field here"},
    {R"({"devices": [{"name": false}]})", "/devices/0/name must be a string"},
    {R"({"devices": [{"interfaces": "supported"}]})", "/devices/0/interfaces must be a list of interfaces"},
    {R"({"devices": [{"interfaces": ["supported", "suported"]}]})",
     "/devices/0/interfaces/1 must be \"supported\", \"unrelated\" or a GUID like "
     "{7d5fbccc-02cc-439c-a98d-ccded9360d4e}"},
    {R"({"devices": [{"interfaces": [{"class": "{7d5fbccc-02cc-439c-a98d-ccded9360d4}"}]}]})",
     "/devices/0/interfaces/0/class must be \"supported\", \"unrelated\" or a GUID like "
     "{7d5fbccc-02cc-439c-a98d-ccded9360d4e}"},
    {R"({"devices": [{"interfaces": [{"class": "{7d5fbccc-02cc-439c-a98d+ccded9360d4e}"}]}]})",
     "/devices/0/interfaces/0/class must be \"supported\", \"unrelated\" or a GUID like "
     "{7d5fbccc-02cc-439c-a98d-ccded9360d4e}"},
    {R"({"devices": [{"interfaces": [{"present": true}]}]})", "/devices/0/interfaces/0 has no \"class\""},
    {R"({"devices": [{"interfaces": [{"class": "supported", "present": "yes"}]}]})",
     "/devices/0/interfaces/0/present must be true or false"},
    {R"({"devices": [{"interfaces": [{"class": "supported", "reference": 1}]}]})",
     "/devices/0/interfaces/0/reference must be a string"},
    {R"({"devices": [{"interfaces": ["unrelated", "supported", {"class": "supported", "present": false}]}]})",
     "/devices/0/interfaces/2 repeats interface 1 (same class and reference string; give each a different "
     "\"reference\")"},
    {R"({"devices": [{"properties": ["modelName"]}]})", "/devices/0/properties must be an object of named values"},
    {R"({"devices": [{"properties": {"": "x"}}]})", "/devices/0/properties/ has an empty value name"},
    {R"({"devices": [{"properties": {"model/name~": 5}}]})",
     "/devices/0/properties/model~1name~0 must be a string, null, or an object with \"type\" and \"bytes\""},
    {R"({"devices": [{"properties": {"m": {"type": "REG_SZ"}}}]})",
     "/devices/0/properties/m must be a string, null, or an object with \"type\" and \"bytes\""},
    {R"({"devices": [{"properties": {"m": {"type": "REG_SZ", "bytes": "", "text": "x"}}}]})",
     "/devices/0/properties/m/text is not a known field here"},
    {R"({"devices": [{"properties": {"m": {"type": "REG_STRING", "bytes": ""}}}]})",
     "/devices/0/properties/m/type must be a registry type name such as \"REG_SZ\" or \"REG_BINARY\", or a "
     "number 0..4294967295"},
    {R"({"devices": [{"properties": {"m": {"type": -1, "bytes": ""}}}]})",
     "/devices/0/properties/m/type must be a registry type name such as \"REG_SZ\" or \"REG_BINARY\", or a "
     "number 0..4294967295"},
    {R"({"devices": [{"properties": {"m": {"type": 4294967296, "bytes": ""}}}]})",
     "/devices/0/properties/m/type must be a registry type name such as \"REG_SZ\" or \"REG_BINARY\", or a "
     "number 0..4294967295"},
    {R"({"devices": [{"properties": {"m": {"type": 3, "bytes": "0g"}}}]})",
     "/devices/0/properties/m/bytes must be hexadecimal byte pairs such as \"56 4f 00\" (bad character at "
     "offset 1)"},
    {R"({"devices": [{"properties": {"m": {"type": 3, "bytes": "0 1"}}}]})",
     "/devices/0/properties/m/bytes must be hexadecimal byte pairs such as \"56 4f 00\" (bad character at "
     "offset 1)"},
    {R"({"devices": [{"properties": {"m": {"type": 3, "bytes": "abc"}}}]})",
     "/devices/0/properties/m/bytes ends in half a byte"},
    {R"({"devices": [{"devicePropertiesKey": false, "properties": {"m": "x"}}]})",
     "/devices/0/devicePropertiesKey is false, but the device stores values under that key"},
    {R"({"devices": [{"hardwareKey": false, "devicePropertiesKey": true}]})",
     "/devices/0/hardwareKey is false, but the DeviceProperties key lies under it"},
    {R"({"devices": [{"hardwareKey": 1}]})", "/devices/0/hardwareKey must be true or false"},
    {R"({"devices": [{"hardwareKey": false, "profileProperties": {}}]})",
     "/devices/0/hardwareKey is false, but the configuration-specific hardware key is there only with the global "
     "one"},
    {R"({"devices": [{"profileProperties": {"m": 5}}]})",
     "/devices/0/profileProperties/m must be a string, null, or an object with \"type\" and \"bytes\""},
    {R"({"devices": [{"location": 2}]})",
     "/devices/0/location must be a string, null, or an object with \"type\" and \"bytes\""},
    {R"({"devices": [{"description": {"type": "REG_EXPAND_SZ", "bytes": "4100"}}]})",
     "/devices/0/description must be a string or a REG_SZ: the system stores a device's description as one"},
    {R"({"devices": [{"friendlyName": {"type": "REG_SZ", "bytes": "4"}}]})",
     "/devices/0/friendlyName/bytes ends in half a byte"},
};

// Parsing alone must refuse each text, before any tree is involved. The whole message is compared,
// so a change of wording in the parser has to be repeated in the table.
TEST(MachineDescription, RefusesAnInvalidElementByItsPath)
{
    for (const sBadCase& bad : kBadCases) {
        try {
            nMachine::parseMachine(bad.json, "machine.json");
            // Reached only when nothing was thrown. It records a failure without leaving the loop,
            // so the remaining cases still run.
            ADD_FAILURE() << "accepted " << bad.json;
        } catch (const nMachine::tMachineError& error) {
            EXPECT_EQ(std::string(error.what()), std::string("machine.json: ") + bad.message) << bad.json;
        }
    }
}

// `byte` counts from 1, and at an unexpected end it is one past the last byte. `where` gives the
// same spot as line and column.
struct sSyntaxCase {
    const char* json;
    std::size_t byte;
    const char* where;
};

// In the second text the first line takes 14 bytes with its newline, and the second comma is byte
// 30, hence column 30 - 14 = 16. The third text has 14 bytes and ends too early, so the position
// is 15. In the last one the object is complete and the stray x at byte 17 is the error.
const sSyntaxCase kSyntaxCases[] = {
    {"", 1, "line 1, column 1"},
    {"{\"devices\": [\n  {\"name\": \"a\",,}\n]}", 30, "line 2, column 16"},
    {"{\"devices\": []", 15, "line 1, column 15"},
    {"{\"devices\": []} x", 17, "line 1, column 17"},
};

// Broken JSON has no element to point at, so the message gives a byte position instead of a path.
TEST(MachineDescription, RefusesBrokenJsonWithItsBytePosition)
{
    for (const sSyntaxCase& bad : kSyntaxCases) {
        try {
            nMachine::parseMachine(bad.json, "rack.json");
            ADD_FAILURE() << "accepted " << bad.json;
        } catch (const nMachine::tMachineError& error) {
            const std::string message = error.what();
            const std::string start = "rack.json: not valid JSON at byte " + std::to_string(bad.byte) + ": ";
            // Only the beginning is fixed; what follows is the parser's own description and is
            // searched for single parts below.
            EXPECT_EQ(message.substr(0, start.size()), start) << message;
            EXPECT_NE(message.find(bad.where), std::string::npos) << message;
            // nlohmann starts its messages with an identifier in brackets such as
            // "[json.exception.parse_error.101]". It must be removed before the text reaches a
            // user.
            EXPECT_EQ(message.find("[json.exception"), std::string::npos) << message;
        }
    }
}

// Goes through loadMachine, where the path itself takes the place of the name given to
// parseMachine and leads both messages.
TEST(MachineDescription, ReadsAFileAndNamesAFileItCannotOpen)
{
    const std::string path = testing::TempDir() + "machineTests-rack.json";
    {
        // The inner block ends the stream's life, so the file is written and closed before
        // loadMachine opens it.
        std::ofstream file(path, std::ios::binary);
        // The first device is valid and the fault is in the second one's first interface, hence
        // "/devices/1/interfaces/0". A number is neither a class name nor an object, so the
        // message offers both forms.
        file << R"({"devices": [{"interfaces": ["supported"]}, {"interfaces": [3]}]})";
    }
    try {
        nMachine::loadMachine(path);
        ADD_FAILURE() << "accepted a device with interface 3";
    } catch (const nMachine::tMachineError& error) {
        EXPECT_EQ(std::string(error.what()),
                  path +
                      ": /devices/1/interfaces/0 must be a class (\"supported\", \"unrelated\" or a GUID) or "
                      "an object with \"class\"");
    }
    // Part of the test and not just tidying up: the second load needs the path to be gone. If the
    // file were still there, that load would report the interface again and the comparison would
    // fail.
    static_cast<void>(std::remove(path.c_str()));
    try {
        nMachine::loadMachine(path);
        ADD_FAILURE() << "read a file that is not there";
    } catch (const nMachine::tMachineError& error) {
        EXPECT_EQ(std::string(error.what()), path + ": cannot open the machine description");
    }
}

// The configuration-specific key's values are written back as they were read, and a device
// without that key is written without it.
TEST(MachineDescription, WritesTheConfigurationSpecificKeyBack)
{
    const nMachine::sMachine machine = nMachine::parseMachine(
        R"({"devices": [{"profileProperties": {"modelName": "VO", "x": {"type": "REG_BINARY", "bytes": "01"}}}, {}]})",
        "profile.json");
    const std::string text = nMachine::writeMachine(machine);
    EXPECT_EQ(text.find("profileProperties"), text.rfind("profileProperties")) << text;
    const nMachine::sMachine again = nMachine::parseMachine(text, "written");
    ASSERT_EQ(again.devices.size(), 2U);
    EXPECT_TRUE(again.devices[0].profileDevicePropertiesKey);
    EXPECT_TRUE(again.devices[0].hardwareKey);
    EXPECT_FALSE(again.devices[0].devicePropertiesKey);
    ASSERT_EQ(again.devices[0].profileProperties.size(), 2U);
    EXPECT_EQ(again.devices[0].profileProperties[1].value, nValues::rawValue(REG_BINARY, "\x01"));
    EXPECT_FALSE(again.devices[1].profileDevicePropertiesKey);
    EXPECT_EQ(nMachine::writeMachine(again), text);
}

TEST(MachineDescription, TheExampleChassisIsValid)
{
    const nMachine::sMachine machine = nMachine::loadMachine(nHost::testData("examples/chassis.json"));
    ASSERT_EQ(machine.devices.size(), 7u);
    EXPECT_TRUE(machine.devices[6].hardwareKey);
    EXPECT_FALSE(machine.devices[6].devicePropertiesKey);
    EXPECT_FALSE(machine.devices[4].interfaces.at(0).present);
}

}  // namespace
