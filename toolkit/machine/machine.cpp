#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "toolkit/common/product.h"
#include "toolkit/common/registryProperties.h"
#include "toolkit/machine/machine.h"
#include "values/registryTypes.h"

namespace nMachine {

namespace {

using tJson = nlohmann::ordered_json;

// One JSON Pointer step (RFC 6901): '~' and '/' in a name are escaped.
std::string pointerStep(const std::string& name)
{
    // Working one character at a time keeps the '~' of an escape from being escaped again: "a/b~c"
    // becomes "/a~1b~0c".
    std::string step = "/";
    for (char c : name) {
        if (c == '~') {
            step += "~0";
        } else if (c == '/') {
            step += "~1";
        } else {
            step += c;
        }
    }
    return step;
}

class tReader {
public:
    explicit tReader(std::string source) : source_(std::move(source)) {}

    sMachine machine(const tJson& root)
    {
        sMachine result;
        expectObject(root, "", {"description", "devices"});
        if (root.contains("description")) {
            result.description = string(root["description"], "/description");
        }
        // The contains() tests matter for more than the message: operator[] on a const JSON object
        // must not be used with a key that is missing.
        if (!root.contains("devices")) {
            fail("", "has no \"devices\" list");
        }
        const tJson& devices = root["devices"];
        if (!devices.is_array()) {
            fail("/devices", "must be a list of devices");
        }
        // An empty list is accepted and gives a machine without devices.
        for (std::size_t index = 0; index < devices.size(); ++index) {
            result.devices.push_back(device(devices[index], "/devices/" + std::to_string(index)));
        }
        return result;
    }

private:
    // The top level has an empty path, which would leave a gap in the message, so words stand in
    // for it. A typical result is "m.json: /devices/0/name must be a string".
    [[noreturn]] void fail(const std::string& path, const std::string& what) const
    {
        throw tMachineError(source_ + ": " + (path.empty() ? std::string("the top level") : path) + " " + what);
    }

    // Refuses unknown fields, so a misspelt name is reported instead of being ignored. It does not
    // demand that the listed keys exist; callers test for the ones they require.
    void expectObject(const tJson& value, const std::string& path, std::initializer_list<const char*> keys) const
    {
        if (!value.is_object()) {
            fail(path, "must be an object");
        }
        for (const auto& item : value.items()) {
            bool known = false;
            for (const char* key : keys) {
                known = known || item.key() == key;
            }
            if (!known) {
                fail(path + pointerStep(item.key()), "is not a known field here");
            }
        }
    }

    std::string string(const tJson& value, const std::string& path) const
    {
        if (!value.is_string()) {
            fail(path, "must be a string");
        }
        return value.get<std::string>();
    }

    // Nothing is converted: 1 and "true" are refused.
    bool boolean(const tJson& value, const std::string& path) const
    {
        if (!value.is_boolean()) {
            fail(path, "must be true or false");
        }
        return value.get<bool>();
    }

    sDevice device(const tJson& value, const std::string& path) const
    {
        expectObject(value, path,
                     {"name", "location", "description", "friendlyName", "interfaces", "hardwareKey",
                      "devicePropertiesKey", "properties", "profileProperties"});
        sDevice result;
        if (value.contains("name")) {
            result.name = string(value["name"], path + "/name");
        }
        for (const nCommon::sRegistryPropertyName& known : nCommon::kRegistryPropertyNames) {
            if (value.contains(known.field) && !value[known.field].is_null()) {
                const std::string fieldPath = path + "/" + known.field;
                nValues::sRegistryValue stored = registryValue(value[known.field], fieldPath);
                // SetupAPI sets a device's registry property with the property's own type only.
                if (stored.type != REG_SZ) {
                    fail(fieldPath, "must be a string or a REG_SZ: the system stores a device's " +
                                        std::string(known.words) + " as one");
                }
                result.registryProperties.push_back({known.property, std::move(stored)});
            }
        }
        if (value.contains("interfaces")) {
            const tJson& interfaces = value["interfaces"];
            if (!interfaces.is_array()) {
                fail(path + "/interfaces", "must be a list of interfaces");
            }
            for (std::size_t index = 0; index < interfaces.size(); ++index) {
                result.interfaces.push_back(
                    deviceInterface(interfaces[index], path + "/interfaces/" + std::to_string(index)));
            }
            checkReferencesDiffer(result.interfaces, path + "/interfaces");
        }
        if (value.contains("properties")) {
            result.properties = namedValues(value["properties"], path + "/properties");
        }
        // The configuration-specific hardware key's DeviceProperties key is there when described,
        // even with no values; that key lies beside the global hardware key.
        if (value.contains("profileProperties")) {
            result.profileProperties = namedValues(value["profileProperties"], path + "/profileProperties");
            result.profileDevicePropertiesKey = true;
        }
        const bool anyValue = !result.properties.empty();
        result.devicePropertiesKey = anyValue;
        if (value.contains("devicePropertiesKey")) {
            const bool asked = boolean(value["devicePropertiesKey"], path + "/devicePropertiesKey");
            if (!asked && anyValue) {
                fail(path + "/devicePropertiesKey", "is false, but the device stores values under that key");
            }
            result.devicePropertiesKey = asked;
        }
        result.hardwareKey = result.devicePropertiesKey || result.profileDevicePropertiesKey;
        if (value.contains("hardwareKey")) {
            const bool asked = boolean(value["hardwareKey"], path + "/hardwareKey");
            if (!asked && result.devicePropertiesKey) {
                fail(path + "/hardwareKey",
                     std::string("is false, but the ") + nCommon::kDevicePropertiesKey + " key lies under it");
            }
            if (!asked && result.profileDevicePropertiesKey) {
                fail(path + "/hardwareKey",
                     "is false, but the configuration-specific hardware key is there only with the global one");
            }
            result.hardwareKey = asked;
        }
        return result;
    }

    // An object of named values; a value given as null is left out.
    std::vector<nValues::sProperty> namedValues(const tJson& value, const std::string& path) const
    {
        if (!value.is_object()) {
            fail(path, "must be an object of named values");
        }
        std::vector<nValues::sProperty> values;
        for (const auto& item : value.items()) {
            const std::string valuePath = path + pointerStep(item.key());
            if (item.key().empty()) {
                fail(valuePath, "has an empty value name");
            }
            if (!item.value().is_null()) {
                values.push_back({item.key(), registryValue(item.value(), valuePath)});
            }
        }
        return values;
    }

    sInterface deviceInterface(const tJson& value, const std::string& path) const
    {
        // A bare string is short for an object with just "class": the interface is present and has
        // an empty reference string.
        if (value.is_string()) {
            return sInterface{interfaceClass(value, path), true, "", ""};
        }
        if (!value.is_object()) {
            fail(path, "must be a class (\"supported\", \"unrelated\" or a GUID) or an object with \"class\"");
        }
        expectObject(value, path, {"class", "present", "reference"});
        if (!value.contains("class")) {
            fail(path, "has no \"class\"");
        }
        sInterface result{interfaceClass(value["class"], path + "/class"), true, "", ""};
        if (value.contains("present")) {
            result.present = boolean(value["present"], path + "/present");
        }
        if (value.contains("reference")) {
            result.reference = string(value["reference"], path + "/reference");
        }
        return result;
    }

    // Interfaces of one class on one device are told apart by their reference strings only.
    void checkReferencesDiffer(const std::vector<sInterface>& interfaces, const std::string& path) const
    {
        // Compares each interface with those before it, so the error points at the later one of a
        // pair. Two bare "supported" entries clash, as both have an empty reference: the path ends
        // in /interfaces/1 and the text says it repeats interface 0.
        for (std::size_t later = 1; later < interfaces.size(); ++later) {
            for (std::size_t earlier = 0; earlier < later; ++earlier) {
                if (interfaces[earlier].interfaceClass == interfaces[later].interfaceClass &&
                    interfaces[earlier].reference == interfaces[later].reference) {
                    fail(path + "/" + std::to_string(later),
                         "repeats interface " + std::to_string(earlier) +
                             " (same class and reference string; give each a different \"reference\")");
                }
            }
        }
    }

    GUID interfaceClass(const tJson& value, const std::string& path) const
    {
        const std::string text = string(value, path);
        if (text == "supported") {
            return nCommon::kPxieInterfaceClass;
        }
        if (text == "unrelated") {
            return nDeviceTree::kUnrelatedInterfaceClass;
        }
        GUID guid{};
        if (!nValues::parseGuid(text, guid)) {
            fail(path, "must be \"supported\", \"unrelated\" or a GUID like " +
                           nValues::guidText(nCommon::kPxieInterfaceClass));
        }
        return guid;
    }

    nValues::sRegistryValue registryValue(const tJson& value, const std::string& path) const
    {
        if (value.is_string()) {
            return nValues::stringValue(value.get<std::string>());
        }
        if (value.is_object()) {
            expectObject(value, path, {"type", "bytes"});
        }
        if (!value.is_object() || !value.contains("type") || !value.contains("bytes")) {
            fail(path, "must be a string, null, or an object with \"type\" and \"bytes\"");
        }
        return nValues::sRegistryValue{valueType(value["type"], path + "/type"),
                                       hexBytes(value["bytes"], path + "/bytes")};
    }

    DWORD valueType(const tJson& value, const std::string& path) const
    {
        if (value.is_number_unsigned() && value.get<std::uint64_t>() <= 0xFFFFFFFFu) {
            return static_cast<DWORD>(value.get<std::uint64_t>());
        }
        if (value.is_string()) {
            for (const nValues::sRegistryTypeName& known : nValues::kRegistryTypeNames) {
                if (value.get<std::string>() == known.name) {
                    return known.type;
                }
            }
        }
        fail(path, "must be a registry type name such as \"REG_SZ\" or \"REG_BINARY\", or a number 0..4294967295");
    }

    std::vector<std::uint8_t> hexBytes(const tJson& value, const std::string& path) const
    {
        const std::string text = string(value, path);
        std::vector<std::uint8_t> bytes;
        int pending = -1;
        for (std::size_t at = 0; at < text.size(); ++at) {
            if (text[at] == ' ' && pending < 0) {
                continue;
            }
            const int digit = nValues::hexDigit(text[at]);
            if (digit < 0) {
                fail(path, "must be hexadecimal byte pairs such as \"56 4f 00\" (bad character at offset " +
                               std::to_string(at) + ")");
            }
            if (pending < 0) {
                pending = digit;
            } else {
                bytes.push_back(static_cast<std::uint8_t>(pending * 16 + digit));
                pending = -1;
            }
        }
        if (pending >= 0) {
            fail(path, "ends in half a byte");
        }
        return bytes;
    }

    std::string source_;
};

}  // namespace

// The source is used just for messages; loadMachine passes the file path. Syntax errors from the
// JSON library are turned into tMachineError, the type the reader throws too.
sMachine parseMachine(const std::string& text, const std::string& source)
{
    tJson root;
    try {
        root = tJson::parse(text);
    } catch (const tJson::parse_error& error) {
        std::string what = error.what();
        const std::size_t tag = what.find("] ");
        // Cuts the library's own tag, such as "[json.exception.parse_error.101] ", off the front
        // of the message. If the text does not begin that way it is kept whole.
        if (what.rfind("[json.exception.", 0) == 0 && tag != std::string::npos) {
            what.erase(0, tag + 2);
        }
        throw tMachineError(source + ": not valid JSON at byte " + std::to_string(error.byte) + ": " + what);
    }
    return tReader(source).machine(root);
}

sMachine loadMachine(const std::string& path)
{
    // Binary mode keeps line endings as stored, so the byte position in a syntax error matches the
    // file.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw tMachineError(path + ": cannot open the machine description");
    }
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        throw tMachineError(path + ": cannot read the machine description");
    }
    return parseMachine(text, path);
}

void applyMachine(const sMachine& machine, nDeviceTree::tDeviceTree& tree)
{
    for (const sDevice& device : machine.devices) {
        const int number = tree.addDevice();
        for (const sInterface& deviceInterface : device.interfaces) {
            tree.addInterface(number, deviceInterface.interfaceClass, deviceInterface.present,
                              deviceInterface.reference);
        }
        if (device.devicePropertiesKey) {
            tree.addDevicePropertiesKey(number);
        } else if (device.hardwareKey) {
            tree.addHardwareKey(number);
        }
        for (const auto& property : device.properties) {
            tree.setProperty(number, property.name, property.value);
        }
        if (device.profileDevicePropertiesKey) {
            tree.addProfileDevicePropertiesKey(number);
        }
        for (const auto& property : device.profileProperties) {
            tree.setProfileProperty(number, property.name, property.value);
        }
        for (const nValues::sRegistryProperty& property : device.registryProperties) {
            tree.setRegistryProperty(number, property.property, property.value);
        }
    }
}

sMachine holdMachine(const std::string& path)
{
    sMachine machine = loadMachine(path);
    const std::unique_ptr<nDeviceTree::tDeviceTree> tree = nDeviceTree::makeDeviceTree();
    tree->clear();
    applyMachine(machine, *tree);
    return machine;
}

namespace {

bool isPlainString(const nValues::sRegistryValue& value)
{
    if (value.type != REG_SZ || value.bytes.empty() || value.bytes.back() != 0) {
        return false;
    }
    return std::all_of(value.bytes.begin(), value.bytes.end() - 1,
                       [](std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7e; });
}

tJson valueJson(const nValues::sRegistryValue& value)
{
    if (isPlainString(value)) {
        return std::string(value.bytes.begin(), value.bytes.end() - 1);
    }
    const std::string bytes = nValues::hexBytes(value.bytes);
    const char* name = nValues::registryTypeName(value.type);
    tJson type = name != nullptr ? tJson(name) : tJson(value.type);
    return tJson{{"type", type}, {"bytes", bytes}};
}

}  // namespace

std::string writeMachine(const sMachine& machine)
{
    tJson devices = tJson::array();
    for (const sDevice& device : machine.devices) {
        tJson entry = tJson::object();
        if (!device.name.empty()) {
            entry["name"] = device.name;
        }
        for (const nCommon::sRegistryPropertyName& known : nCommon::kRegistryPropertyNames) {
            if (const nValues::sRegistryValue* value = nValues::registryPropertyOf(device, known.property)) {
                entry[known.field] = valueJson(*value);
            }
        }
        tJson interfaces = tJson::array();
        for (const sInterface& deviceInterface : device.interfaces) {
            interfaces.push_back({{"class", interfaceClassText(deviceInterface.interfaceClass)},
                                  {"present", deviceInterface.present},
                                  {"reference", deviceInterface.reference}});
        }
        entry["interfaces"] = interfaces;
        entry["hardwareKey"] = device.hardwareKey;
        entry["devicePropertiesKey"] = device.devicePropertiesKey;
        tJson properties = tJson::object();
        for (const auto& property : device.properties) {
            properties[property.name] = valueJson(property.value);
        }
        entry["properties"] = properties;
        if (device.profileDevicePropertiesKey) {
            tJson profileProperties = tJson::object();
            for (const auto& property : device.profileProperties) {
                profileProperties[property.name] = valueJson(property.value);
            }
            entry["profileProperties"] = profileProperties;
        }
        devices.push_back(entry);
    }
    tJson document = tJson::object();
    if (!machine.description.empty()) {
        document["description"] = machine.description;
    }
    document["devices"] = devices;
    return document.dump(2, ' ', false, tJson::error_handler_t::replace) + "\n";
}

std::string interfaceClassText(const GUID& guid)
{
    if (guid == nCommon::kPxieInterfaceClass) {
        return "supported";
    }
    if (guid == nDeviceTree::kUnrelatedInterfaceClass) {
        return "unrelated";
    }
    return nValues::guidText(guid);
}

}  // namespace nMachine
