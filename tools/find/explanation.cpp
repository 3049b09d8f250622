#include "tools/find/explanation.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <setupapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include "source/platform/win32StatusTable.h"
#include "toolkit/common/classWalk.h"
#include "toolkit/common/product.h"
#include "toolkit/common/registryProperties.h"
#include "values/registryTypes.h"
#include "values/text.h"

namespace nFind {

namespace {

constexpr sVerdictRow kVerdicts[] = {
    {tVerdict::listed, "listed", "listed as item {item}"},
    {tVerdict::notPresent, "notPresent", "not present"},
    {tVerdict::noHardwareKey, "noHardwareKey", "no hardware key"},
    {tVerdict::noDevicePropertiesKey, "noDevicePropertiesKey", "no {propertiesKey} key"},
    {tVerdict::valueMissing, "valueMissing", "no value {value}"},
    {tVerdict::modelNotSupported, "modelNotSupported", "model \"{model}\" is not supported"},
    {tVerdict::valueTooLong, "valueTooLong", "{value} is {size} bytes, more than the {bufferSize} that fit"},
    {tVerdict::valueNotTerminated, "valueNotTerminated", "{value} is {bufferSize} bytes without a NUL"},
    {tVerdict::readFailed, "readFailed", "{call} failed: Windows error {windowsError}, {status}"},
};

using tValueBuffer = std::vector<std::uint8_t>;

// The outcome of one property read, step by step as the module's read goes.
struct sRead {
    bool ok = false;
    tVerdict verdict = tVerdict::readFailed;
    std::string call;
    std::uint32_t windowsError = 0;
    DWORD type = REG_NONE;
    DWORD size = 0;
    tValueBuffer buffer;
};

sRead readFailure(tVerdict verdict, const nCommon::sFailedCall& failed)
{
    sRead read;
    read.verdict = verdict;
    read.call = failed.call;
    read.windowsError = failed.error;
    return read;
}

// The read of the module's iterator for the current interface: its device's hardware key, the
// DeviceProperties key, then the value into a zero-filled buffer of the module's size. The
// failures the module does not tell apart are told apart here by their Windows errors.
sRead readProperty(HDEVINFO set, const nCommon::sFoundInterface& current, const char* name)
{
    const nCommon::sDeviceKeys keys = nCommon::openDeviceKeys(set, current.device);
    switch (keys.outcome) {
        case nCommon::tKeysOpened::noHardwareKey:
            return readFailure(tVerdict::noHardwareKey, keys.failure);
        case nCommon::tKeysOpened::noDevicePropertiesKey:
            return readFailure(tVerdict::noDevicePropertiesKey, keys.failure);
        case nCommon::tKeysOpened::failed:
            return readFailure(tVerdict::readFailed, keys.failure);
        case nCommon::tKeysOpened::both:
        case nCommon::tKeysOpened::hardwareOnly:
            break;
    }
    nCommon::sValueRead value = nCommon::readValueInto(keys.properties.get(), name, nCommon::kPropertyBufferSize);
    sRead read;
    read.type = value.value.type;
    read.size = value.size;
    read.buffer = std::move(value.value.bytes);
    switch (value.outcome) {
        case nCommon::tValueOutcome::tooLong:
            read.verdict = tVerdict::valueTooLong;
            break;
        case nCommon::tValueOutcome::missing:
            read.verdict = tVerdict::valueMissing;
            break;
        case nCommon::tValueOutcome::failed:
            return readFailure(tVerdict::readFailed, value.failure);
        case nCommon::tValueOutcome::read:
            if (std::find(read.buffer.begin(), read.buffer.end(), 0) == read.buffer.end()) {
                read.verdict = tVerdict::valueNotTerminated;
            } else {
                read.ok = true;
            }
            break;
    }
    return read;
}

std::string textOf(const tValueBuffer& buffer)
{
    return std::string(buffer.begin(), std::find(buffer.begin(), buffer.end(), 0));
}

void noteType(sExplainedInterface& explained, const char* name, const sRead& read)
{
    if (read.ok && !nValues::isStringType(read.type)) {
        explained.types.push_back({name, read.type});
    }
}

// Sets the verdict of a failed read of `name`.
void failedRead(sExplainedInterface& explained, const char* name, const sRead& read)
{
    explained.verdict = read.verdict;
    explained.value = name;
    if (read.verdict == tVerdict::valueTooLong) {
        explained.size = read.size;
    }
    if (read.verdict == tVerdict::readFailed) {
        explained.call = read.call;
        explained.windowsError = read.windowsError;
        explained.status = nPlatform::statusCodeOfWin32Error(read.windowsError);
    }
}

// The module's decisions for one present interface: the model name first; a read that fails
// leaves the device out whatever the buffer holds; then the manufacturer and the serial
// number, each only when all before it succeeded. Returns the row whose model matched, or -1.
int decide(HDEVINFO set, const nCommon::sFoundInterface& current, sExplainedInterface& explained)
{
    const char* modelValue = nCommon::kModelNameValue;
    const sRead model = readProperty(set, current, modelValue);
    if (!model.ok) {
        failedRead(explained, modelValue, model);
        return -1;
    }
    noteType(explained, modelValue, model);
    int row = -1;
    for (std::size_t r = 0; r < std::size(nCommon::kModelDescriptors); ++r) {
        const char* supported = nCommon::kModelDescriptors[r].modelName;
        if (std::memcmp(supported, model.buffer.data(), std::strlen(supported) + 1) == 0) {
            row = static_cast<int>(r);
        }
    }
    if (row < 0) {
        explained.verdict = tVerdict::modelNotSupported;
        explained.model = textOf(model.buffer);
        return -1;
    }
    explained.modelName = textOf(model.buffer);
    const std::pair<const char*, std::string*> rest[] = {{nCommon::kManufacturerNameValue, &explained.manufacturerName},
                                                         {nCommon::kSerialNumberValue, &explained.serialNumber}};
    for (const auto& [name, text] : rest) {
        const sRead read = readProperty(set, current, name);
        if (!read.ok) {
            failedRead(explained, name, read);
            return -1;
        }
        noteType(explained, name, read);
        *text = textOf(read.buffer);
    }
    explained.verdict = tVerdict::listed;
    return row;
}

// The facts of the device that owns an interface of `set`: its registry properties that it has
// (a failed read is a fact too) and its serialNumber value, read exactly, when it can be read.
void describeDevice(HDEVINFO set, const SP_DEVINFO_DATA& device, sExplainedInterface& explained)
{
    for (const nCommon::sRegistryPropertyName& known : nCommon::kRegistryPropertyNames) {
        const nCommon::sValueRead read = nCommon::readRegistryProperty(set, device, known.property);
        if (read.outcome == nCommon::tValueOutcome::missing) {
            continue;
        }
        sDeviceFact fact;
        fact.field = known.field;
        fact.words = known.words;
        if (read.outcome == nCommon::tValueOutcome::read) {
            fact.text = textOf(read.value.bytes);
        } else {
            fact.readable = false;
            fact.call = read.failure.call;
            fact.windowsError = read.failure.error;
        }
        explained.facts.push_back(std::move(fact));
    }
    const nCommon::sDeviceKeys keys = nCommon::openDeviceKeys(set, device);
    if (keys.outcome != nCommon::tKeysOpened::both) {
        return;
    }
    const nCommon::sValueRead serial = nCommon::readExactValue(keys.properties.get(), nCommon::kSerialNumberValue);
    if (serial.outcome == nCommon::tValueOutcome::read) {
        sDeviceFact fact;
        fact.field = nCommon::kSerialNumberValue;
        fact.words = "serial";
        fact.text = textOf(serial.value.bytes);
        explained.facts.push_back(std::move(fact));
    }
}

sExplainedInterface enumerationFailure(DWORD error)
{
    sExplainedInterface failure;
    failure.verdict = tVerdict::readFailed;
    failure.call = "SetupDiGetClassDevsA";
    failure.windowsError = error;
    failure.status = nPlatform::statusCodeOfWin32Error(error);
    return failure;
}

}  // namespace

const sVerdictRow& verdictRow(tVerdict verdict)
{
    for (const sVerdictRow& row : kVerdicts) {
        if (row.verdict == verdict) {
            return row;
        }
    }
    return kVerdicts[std::size(kVerdicts) - 1];
}

sExplanation explainMachine()
{
    sExplanation explanation;

    // Every interface of the class, present or not: the order of the lines.
    nCommon::tClassWalk all(nCommon::tClassWalk::tWhich::all);
    if (all.failure().failed()) {
        // No interface can be named: one line without a device says why there are none.
        explanation.interfaces.push_back(enumerationFailure(all.failure().error));
        return explanation;
    }
    // The device path of each line, which tells the interfaces apart.
    std::vector<std::string> paths;
    // A new line, not present until the module's enumeration finds it; returns its index.
    auto addLine = [&](const nCommon::sFoundInterface& found) {
        sExplainedInterface explained;
        explained.instanceId = found.instanceId;
        explained.reference = found.reference();
        explained.verdict = tVerdict::notPresent;
        explanation.interfaces.push_back(explained);
        paths.push_back(found.path);
        return explanation.interfaces.size() - 1;
    };
    const std::vector<nCommon::sFoundInterface> allFound = all.rest();
    for (const nCommon::sFoundInterface& found : allFound) {
        addLine(found);
    }
    // After the module's decisions, so that the walk's reads come in the module's order: the
    // facts of each device, whatever its verdict.
    auto describeAll = [&] {
        for (std::size_t line = 0; line < allFound.size(); ++line) {
            describeDevice(all.set(), allFound[line].device, explanation.interfaces[line]);
        }
    };

    // The module's enumeration: the present interfaces, with the module's call.
    nCommon::tClassWalk present(nCommon::tClassWalk::tWhich::present);
    if (present.failure().failed()) {
        // The module's enumeration fails: whether present or not, no interface is read.
        const sExplainedInterface failure = enumerationFailure(present.failure().error);
        for (sExplainedInterface& explained : explanation.interfaces) {
            explained.verdict = failure.verdict;
            explained.call = failure.call;
            explained.windowsError = failure.windowsError;
            explained.status = failure.status;
        }
        describeAll();
        return explanation;
    }
    std::vector<std::pair<std::size_t, int>> matched;  // line, row of the supported models
    nCommon::sFoundInterface found;
    while (present.next(found)) {
        const auto at = std::find(paths.begin(), paths.end(), found.path);
        // An interface that appeared between the two enumerations gets a line of its own.
        const bool appeared = at == paths.end();
        const std::size_t line = appeared ? addLine(found) : static_cast<std::size_t>(at - paths.begin());
        sExplainedInterface& explained = explanation.interfaces[line];
        const int row = decide(present.set(), found, explained);
        if (row >= 0) {
            matched.emplace_back(line, row);
        }
        if (appeared) {
            describeDevice(present.set(), found.device, explained);
        }
    }
    describeAll();
    // The list holds the first model's devices, then the second's, each in enumeration order.
    std::uint32_t item = 0;
    for (int row = 0; row < static_cast<int>(std::size(nCommon::kModelDescriptors)); ++row) {
        for (const auto& entry : matched) {
            if (entry.second == row) {
                explanation.interfaces[entry.first].item = item++;
            }
        }
    }
    return explanation;
}

void checkAgainstListing(sExplanation& explanation, const std::vector<nHost::sFoundDevice>& devices)
{
    std::vector<bool> explained(devices.size(), false);
    for (const sExplainedInterface& line : explanation.interfaces) {
        if (line.verdict != tVerdict::listed) {
            continue;
        }
        const std::string who = line.instanceId + (line.reference.empty() ? "" : " " + line.reference);
        if (line.item >= devices.size()) {
            explanation.faults.push_back(who + " should be item " + std::to_string(line.item) +
                                         ", but the module lists " + std::to_string(devices.size()) + " items");
            continue;
        }
        const nHost::sFoundDevice& device = devices[line.item];
        explained[line.item] = true;
        if (device.model != line.modelName || device.manufacturer != line.manufacturerName ||
            device.serialNumber != line.serialNumber) {
            explanation.faults.push_back("item " + std::to_string(line.item) + " is \"" + escapedText(device.model) +
                                         "\", \"" + escapedText(device.manufacturer) + "\", \"" +
                                         escapedText(device.serialNumber) + "\", but " + who + " reads \"" +
                                         escapedText(line.modelName) + "\", \"" + escapedText(line.manufacturerName) +
                                         "\", \"" + escapedText(line.serialNumber) + "\"");
        }
    }
    for (std::size_t item = 0; item < devices.size(); ++item) {
        if (!explained[item]) {
            explanation.faults.push_back("item " + std::to_string(item) + " (serial number \"" +
                                         escapedText(devices[item].serialNumber) +
                                         "\") is no interface that the walk finds listed");
        }
    }
}

std::string escapedText(const std::string& bytes)
{
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7e || c == '\\') {
            text += "\\x" + nValues::hexBytes(std::string(1, c), "");
        } else {
            text += c;
        }
    }
    return text;
}

}  // namespace nFind
