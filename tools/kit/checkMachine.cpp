#include "tools/kit/checkMachine.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cfgmgr32.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/common/classWalk.h"
#include "toolkit/common/product.h"
#include "toolkit/host/listing.h"
#include "toolkit/host/moduleLoader.h"
#include "tools/find/explanation.h"
#include "tools/find/explanationReport.h"
#include "tools/kit/guardedCall.h"
#include "tools/kit/moduleUnderTest.h"
#include "values/text.h"

namespace nKit {

namespace {

const char* const kUsage =
    "Usage: vopxi-kit check-machine [--module PATH]\n"
    "Lists what the module finds on this machine's devices and compares it, interface by interface,\n"
    "with a second reading through CfgMgr32. Only reads. Exit status: 0 the readings agree,\n"
    "1 they disagree (each disagreement is named) or the module did not list, 2 bad usage,\n"
    "3 the second reading cannot be made on this system (the reason is printed).\n";

// CfgMgr32's calls, looked up at run time: a system without one is told, never passed.
using tListSize = CONFIGRET(WINAPI*)(PULONG, LPGUID, DEVINSTID_A, ULONG);
using tList = CONFIGRET(WINAPI*)(LPGUID, DEVINSTID_A, PCHAR, ULONG, ULONG);
using tLocate = CONFIGRET(WINAPI*)(PDEVINST, DEVINSTID_A, ULONG);
using tOpenKey = CONFIGRET(WINAPI*)(DEVINST, REGSAM, ULONG, REGDISPOSITION, PHKEY, ULONG);
using tInterfaceProperty = CONFIGRET(WINAPI*)(LPCWSTR, const void*, ULONG*, PBYTE, PULONG, ULONG);
using tMapError = DWORD(WINAPI*)(CONFIGRET, DWORD);

struct sCfgMgr {
    HMODULE dll = nullptr;
    tListSize listSize = nullptr;
    tList list = nullptr;
    tLocate locate = nullptr;
    tOpenKey openKey = nullptr;
    tInterfaceProperty interfaceProperty = nullptr;  // optional: Wine 8 has none
    tMapError mapError = nullptr;                    // optional
    std::string missing;                             // the first call it lacks of those it needs
};

template <typename tFunction>
tFunction lookUp(HMODULE dll, const char* name)
{
    return reinterpret_cast<tFunction>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

sCfgMgr loadCfgMgr()
{
    sCfgMgr cm;
    cm.dll = LoadLibraryA("cfgmgr32.dll");
    if (cm.dll == nullptr) {
        cm.missing = "cfgmgr32.dll";
        return cm;
    }
    cm.listSize = lookUp<tListSize>(cm.dll, "CM_Get_Device_Interface_List_SizeA");
    cm.list = lookUp<tList>(cm.dll, "CM_Get_Device_Interface_ListA");
    cm.locate = lookUp<tLocate>(cm.dll, "CM_Locate_DevNodeA");
    cm.openKey = lookUp<tOpenKey>(cm.dll, "CM_Open_DevNode_Key");
    cm.interfaceProperty = lookUp<tInterfaceProperty>(cm.dll, "CM_Get_Device_Interface_PropertyW");
    cm.mapError = lookUp<tMapError>(cm.dll, "CM_MapCrToWin32Err");
    const std::pair<const char*, bool> needed[] = {{"CM_Get_Device_Interface_List_SizeA", cm.listSize != nullptr},
                                                   {"CM_Get_Device_Interface_ListA", cm.list != nullptr},
                                                   {"CM_Locate_DevNodeA", cm.locate != nullptr},
                                                   {"CM_Open_DevNode_Key", cm.openKey != nullptr}};
    for (const auto& [name, found] : needed) {
        if (!found && cm.missing.empty()) {
            cm.missing = name;
        }
    }
    return cm;
}

// The Windows error a CfgMgr32 result stands for (the system's own mapping where it has one).
DWORD errorOf(const sCfgMgr& cm, CONFIGRET result)
{
    return cm.mapError != nullptr ? cm.mapError(result, ERROR_GEN_FAILURE) : static_cast<DWORD>(ERROR_GEN_FAILURE);
}

// DEVPKEY_Device_InstanceId: {78c34fc8-104a-4aca-9ea4-524d52996e57}, 256.
struct sPropertyKey {
    GUID category;
    ULONG id;
};
constexpr sPropertyKey kInstanceIdKey = {{0x78c34fc8, 0x104a, 0x4aca, {0x9e, 0xa4, 0x52, 0x4d, 0x52, 0x99, 0x6e, 0x57}},
                                         256};
constexpr ULONG kPropertyTypeString = 0x12;  // DEVPROP_TYPE_STRING

// One interface of the second reading.
struct sCfgInterface {
    std::string path;
    nFind::sExplainedInterface line;  // instance, reference, the verdict by the module's rules
};

// The instance identifier and the reference string in an interface's path,
// \\?\<instance with # for \>#{class}[\<reference string>].
void partsOfPath(const std::string& path, std::string& instanceId, std::string& reference)
{
    const std::size_t classAt = path.find("#{");
    const std::size_t classEnd = path.find('}', classAt == std::string::npos ? 0 : classAt);
    if (path.compare(0, 4, "\\\\?\\") != 0 || classAt == std::string::npos || classEnd == std::string::npos) {
        instanceId = path;
        reference.clear();
        return;
    }
    instanceId = path.substr(4, classAt - 4);
    std::replace(instanceId.begin(), instanceId.end(), '#', '\\');
    reference = classEnd + 2 <= path.size() && path[classEnd + 1] == '\\' ? path.substr(classEnd + 2) : std::string();
}

// The instance identifier of the interface's device through the interface's own property.
bool instanceIdOfInterface(const sCfgMgr& cm, const std::string& path, std::string& instanceId)
{
    const int wideLength = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    if (wideLength <= 0) {
        return false;
    }
    std::vector<wchar_t> widePath(static_cast<std::size_t>(wideLength));
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, widePath.data(), wideLength);
    ULONG type = 0;
    std::vector<wchar_t> value(512);
    ULONG size = static_cast<ULONG>(value.size() * sizeof(wchar_t));
    if (cm.interfaceProperty(widePath.data(), &kInstanceIdKey, &type, reinterpret_cast<PBYTE>(value.data()), &size,
                             0) != CR_SUCCESS ||
        type != kPropertyTypeString) {
        return false;
    }
    value.back() = L'\0';
    const int narrowLength = WideCharToMultiByte(CP_ACP, 0, value.data(), -1, nullptr, 0, nullptr, nullptr);
    if (narrowLength <= 0) {
        return false;
    }
    std::vector<char> narrow(static_cast<std::size_t>(narrowLength));
    WideCharToMultiByte(CP_ACP, 0, value.data(), -1, narrow.data(), narrowLength, nullptr, nullptr);
    instanceId = narrow.data();
    return true;
}

void readFailed(nFind::sExplainedInterface& line, const char* call, DWORD error)
{
    line.verdict = nFind::tVerdict::readFailed;
    line.call = call;
    line.windowsError = error;
    line.status = 0;
}

std::string textOf(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), std::find(bytes.begin(), bytes.end(), 0));
}

// One value of DeviceProperties as the module reads it; false with the line's verdict set when the
// module would not take it.
bool readValue(HKEY properties, const char* name, nFind::sExplainedInterface& line, std::string& text)
{
    const nCommon::sValueRead read = nCommon::readValueInto(properties, name, nCommon::kPropertyBufferSize);
    line.value = name;
    switch (read.outcome) {
        case nCommon::tValueOutcome::missing:
            line.verdict = nFind::tVerdict::valueMissing;
            return false;
        case nCommon::tValueOutcome::tooLong:
            line.verdict = nFind::tVerdict::valueTooLong;
            line.size = read.size;
            return false;
        case nCommon::tValueOutcome::failed:
            readFailed(line, "RegQueryValueExA", read.failure.error);
            return false;
        case nCommon::tValueOutcome::read:
            break;
    }
    if (std::find(read.value.bytes.begin(), read.value.bytes.end(), 0) == read.value.bytes.end()) {
        line.verdict = nFind::tVerdict::valueNotTerminated;
        return false;
    }
    text = textOf(read.value.bytes);
    return true;
}

// The device's hardware key where CfgMgr32 cannot find the device (Wine 8's CM_Locate_DevNodeA
// is a stub that answers CR_FAILURE): HKLM\SYSTEM\CurrentControlSet\Enum\<instance>\Device
// Parameters, the key a device's DIREG_DEV hardware key is.
LSTATUS openHardwareKeyInTheRegistry(const std::string& instanceId, HKEY& key)
{
    const std::string name = "SYSTEM\\CurrentControlSet\\Enum\\" + instanceId + "\\Device Parameters";
    return RegOpenKeyExA(HKEY_LOCAL_MACHINE, name.c_str(), 0, KEY_READ, &key);
}

// The module's rules over the device's values, read through its hardware key from CfgMgr32;
// `fromRegistry` is set when the key had to be found in the registry instead.
void decide(const sCfgMgr& cm, const std::string& instanceId, nFind::sExplainedInterface& line, bool& fromRegistry)
{
    DEVINST device = 0;
    std::vector<char> id(instanceId.begin(), instanceId.end());
    id.push_back('\0');
    HKEY hardwareKey = nullptr;
    const CONFIGRET located = cm.locate(&device, id.data(), CM_LOCATE_DEVNODE_NORMAL);
    if (located == CR_FAILURE || located == CR_CALL_NOT_IMPLEMENTED) {
        fromRegistry = true;
        const LSTATUS opened = openHardwareKeyInTheRegistry(instanceId, hardwareKey);
        if (opened == ERROR_FILE_NOT_FOUND) {
            line.verdict = nFind::tVerdict::noHardwareKey;
            return;
        }
        if (opened != ERROR_SUCCESS) {
            readFailed(line, "RegOpenKeyExA", static_cast<DWORD>(opened));
            return;
        }
    } else if (located != CR_SUCCESS) {
        readFailed(line, "CM_Locate_DevNodeA", errorOf(cm, located));
        return;
    } else {
        const CONFIGRET opened =
            cm.openKey(device, KEY_READ, 0, RegDisposition_OpenExisting, &hardwareKey, CM_REGISTRY_HARDWARE);
        if (opened == CR_NO_SUCH_REGISTRY_KEY) {
            line.verdict = nFind::tVerdict::noHardwareKey;
            return;
        }
        if (opened != CR_SUCCESS) {
            readFailed(line, "CM_Open_DevNode_Key", errorOf(cm, opened));
            return;
        }
    }
    const nCommon::tRegistryKey hardware(hardwareKey);
    nCommon::tRegistryKey properties;
    const LSTATUS propertiesOpened =
        RegOpenKeyExA(hardware.get(), nCommon::kDevicePropertiesKey, 0, KEY_READ, properties.out());
    if (propertiesOpened == ERROR_FILE_NOT_FOUND) {
        line.verdict = nFind::tVerdict::noDevicePropertiesKey;
        return;
    }
    if (propertiesOpened != ERROR_SUCCESS) {
        readFailed(line, "RegOpenKeyExA", static_cast<DWORD>(propertiesOpened));
        return;
    }
    std::string model;
    if (!readValue(properties.get(), nCommon::kModelNameValue, line, model)) {
        return;
    }
    const bool supported = std::any_of(std::begin(nCommon::kModelDescriptors), std::end(nCommon::kModelDescriptors),
                                       [&](const auto& row) { return model == row.modelName; });
    if (!supported) {
        line.verdict = nFind::tVerdict::modelNotSupported;
        line.model = model;
        return;
    }
    line.modelName = model;
    if (!readValue(properties.get(), nCommon::kManufacturerNameValue, line, line.manufacturerName) ||
        !readValue(properties.get(), nCommon::kSerialNumberValue, line, line.serialNumber)) {
        return;
    }
    line.value.clear();
    line.verdict = nFind::tVerdict::listed;
}

// One call of CM_Get_Device_Interface_ListA, guarded.
struct sListCall {
    tList list;
    GUID* interfaceClass;
    std::vector<char>* buffer;
    CONFIGRET result;
};

void callList(void* context)
{
    auto* call = static_cast<sListCall*>(context);
    call->result = call->list(call->interfaceClass, nullptr, call->buffer->data(),
                              static_cast<ULONG>(call->buffer->size()), CM_GET_DEVICE_INTERFACE_LIST_PRESENT);
}

// The present interfaces of the class as the registry's DeviceClasses key holds them, where
// CfgMgr32 cannot list them: each interface's key names its device (DeviceInstance), each
// reference string's key its path (SymbolicLink) and, in Control, whether it is present (Linked).
bool readDeviceClasses(std::vector<std::string>& paths, std::vector<std::string>& instances, std::string& error)
{
    const std::string classKeyName =
        "SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\" + nValues::guidText(nCommon::kPxieInterfaceClass);
    nCommon::tRegistryKey classKey;
    const LSTATUS opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, classKeyName.c_str(), 0, KEY_READ, classKey.out());
    if (opened == ERROR_FILE_NOT_FOUND) {
        return true;  // no interface of the class was ever made
    }
    if (opened != ERROR_SUCCESS) {
        error = "RegOpenKeyExA of HKLM\\" + classKeyName + " failed with Windows error " + std::to_string(opened);
        return false;
    }
    char name[512];
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof name;
        if (RegEnumKeyExA(classKey.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        nCommon::tRegistryKey interfaceKey;
        if (RegOpenKeyExA(classKey.get(), name, 0, KEY_READ, interfaceKey.out()) != ERROR_SUCCESS) {
            continue;
        }
        const nCommon::sValueRead instance = nCommon::readExactValue(interfaceKey.get(), "DeviceInstance");
        char reference[512];
        for (DWORD r = 0;; ++r) {
            DWORD referenceLength = sizeof reference;
            if (RegEnumKeyExA(interfaceKey.get(), r, reference, &referenceLength, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS) {
                break;
            }
            nCommon::tRegistryKey referenceKey;
            nCommon::tRegistryKey control;
            if (reference[0] != '#' ||
                RegOpenKeyExA(interfaceKey.get(), reference, 0, KEY_READ, referenceKey.out()) != ERROR_SUCCESS ||
                RegOpenKeyExA(referenceKey.get(), "Control", 0, KEY_READ, control.out()) != ERROR_SUCCESS) {
                continue;
            }
            const nCommon::sValueRead linked = nCommon::readExactValue(control.get(), "Linked");
            const nCommon::sValueRead link = nCommon::readExactValue(referenceKey.get(), "SymbolicLink");
            if (linked.outcome != nCommon::tValueOutcome::read || linked.value.bytes.size() != sizeof(DWORD) ||
                linked.value.bytes == std::vector<std::uint8_t>(sizeof(DWORD), 0) ||
                link.outcome != nCommon::tValueOutcome::read) {
                continue;
            }
            paths.push_back(textOf(link.value.bytes));
            instances.push_back(instance.outcome == nCommon::tValueOutcome::read ? textOf(instance.value.bytes)
                                                                                 : std::string());
        }
    }
    return true;
}

// The present interfaces of the class through CfgMgr32, each decided; false with `error` set when
// the list itself cannot be had. Where CfgMgr32 cannot list them (`note` says why), they are read
// from the registry's DeviceClasses key instead, and each device still through CfgMgr32.
bool readThroughCfgMgr(const sCfgMgr& cm, bool& instanceFromPath, std::vector<sCfgInterface>& interfaces,
                       std::string& error, std::string& note)
{
    bool keysFromRegistry = false;
    GUID interfaceClass = nCommon::kPxieInterfaceClass;
    std::vector<char> buffer;
    ULONG length = 0;
    const CONFIGRET sized = cm.listSize(&length, &interfaceClass, nullptr, CM_GET_DEVICE_INTERFACE_LIST_PRESENT);
    if (sized != CR_SUCCESS) {
        note += "skipped: CM_Get_Device_Interface_List_SizeA answered CfgMgr32 result " + std::to_string(sized) +
                " (Wine 8's is a stub): the list is read into a buffer grown until it fits\n";
        length = 4096;
    }
    sListCall call{cm.list, &interfaceClass, &buffer, CR_BUFFER_SMALL};
    DWORD raised = 0;
    bool listed = true;
    for (int attempt = 0; attempt < 12 && listed && call.result == CR_BUFFER_SMALL; ++attempt) {
        buffer.assign(static_cast<std::size_t>(length) + 1, '\0');
        listed = callGuarded(&callList, &call, raised);
        if (listed && call.result == CR_BUFFER_SMALL) {
            if (sized == CR_SUCCESS) {
                cm.listSize(&length, &interfaceClass, nullptr, CM_GET_DEVICE_INTERFACE_LIST_PRESENT);
            } else {
                length *= 2;
            }
        }
    }
    std::vector<std::string> paths;
    std::vector<std::string> instances;
    if (!listed) {
        char code[16];
        static_cast<void>(std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(raised)));
        note += std::string("skipped: CM_Get_Device_Interface_ListA raised exception ") + code +
                " (Wine 8 has it as a stub): the present interfaces are read from the registry's DeviceClasses key, "
                "each device still through CfgMgr32\n";
        if (!readDeviceClasses(paths, instances, error)) {
            return false;
        }
    } else if (call.result != CR_SUCCESS) {
        error = "CM_Get_Device_Interface_ListA failed: CfgMgr32 result " + std::to_string(call.result) +
                ", Windows error " + std::to_string(errorOf(cm, call.result));
        return false;
    } else {
        for (const char* at = buffer.data(); at < buffer.data() + buffer.size() && *at != '\0';
             at += std::strlen(at) + 1) {
            paths.emplace_back(at);
            instances.emplace_back();
        }
    }
    instanceFromPath = false;
    for (std::size_t p = 0; p < paths.size(); ++p) {
        sCfgInterface found;
        found.path = paths[p];
        std::string instanceId;
        partsOfPath(found.path, instanceId, found.line.reference);
        std::string fromProperty;
        if (!instances[p].empty()) {
            instanceId = instances[p];
        } else if (cm.interfaceProperty != nullptr && instanceIdOfInterface(cm, found.path, fromProperty)) {
            instanceId = fromProperty;
        } else {
            instanceFromPath = true;
        }
        found.line.instanceId = instanceId;
        decide(cm, instanceId, found.line, keysFromRegistry);
        interfaces.push_back(std::move(found));
    }
    if (keysFromRegistry) {
        note +=
            "skipped: CM_Locate_DevNodeA answered CR_FAILURE (Wine 8 has it as a stub): each device's hardware "
            "key is read at HKLM\\SYSTEM\\CurrentControlSet\\Enum\\<instance>\\Device Parameters\n";
    }
    return true;
}

std::string nameOf(const nFind::sExplainedInterface& line)
{
    return line.instanceId + (line.reference.empty() ? "" : " " + line.reference);
}

bool sameInterface(const nFind::sExplainedInterface& left, const nFind::sExplainedInterface& right)
{
    return nValues::sameIgnoringCase(left.instanceId.c_str(), right.instanceId.c_str()) &&
           nValues::sameIgnoringCase(left.reference.c_str(), right.reference.c_str());
}

std::string itemText(const nHost::sFoundDevice& item)
{
    return "item " + std::to_string(item.index) + " (\"" + nFind::escapedText(item.model) + "\", \"" +
           nFind::escapedText(item.manufacturer) + "\", serial \"" + nFind::escapedText(item.serialNumber) + "\")";
}

// What a device's line says, by the strings the module lists.
bool sameStrings(const nHost::sFoundDevice& item, const nFind::sExplainedInterface& line)
{
    return item.model == line.modelName && item.manufacturer == line.manufacturerName &&
           item.serialNumber == line.serialNumber;
}

// The explanation's line of the device whose serialNumber value is `serial`, null when none.
const nFind::sExplainedInterface* lineOfSerial(const nFind::sExplanation& explanation, const std::string& serial)
{
    for (const nFind::sExplainedInterface& line : explanation.interfaces) {
        for (const nFind::sDeviceFact& fact : line.facts) {
            if (std::strcmp(fact.field, nCommon::kSerialNumberValue) == 0 && fact.readable && fact.text == serial) {
                return &line;
            }
        }
    }
    return nullptr;
}

void printRow(std::ostream& out, const std::string& interface, const std::string& walk, const std::string& cfgMgr,
              const std::string& verdict)
{
    out << "  " << interface << "\n      SetupAPI walk: " << walk << "\n      CfgMgr32:      " << cfgMgr << "\n      "
        << verdict << "\n";
}

}  // namespace

int runCheckMachine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    if (!arguments.empty() && (arguments.front() == "--help" || arguments.front() == "-h")) {
        out << kUsage;
        return kCheckAgrees;
    }
    const sKitArguments read = kitArguments(arguments, false);
    if (!read.bad.empty()) {
        err << "vopxi-kit check-machine: bad usage: '" << read.bad << "'\n" << kUsage;
        return kCheckUsage;
    }
    const sCfgMgr cm = loadCfgMgr();
    if (!cm.missing.empty()) {
        out << "vopxi-kit check-machine: skipped: this system's cfgmgr32.dll has no " << cm.missing
            << ", so the second reading cannot be made\n";
        return kCheckSkipped;
    }

    // The first reading: the module's list, and the explanation's walk of SetupAPI.
    std::unique_ptr<nHost::tModule> module;
    try {
        module = std::make_unique<nHost::tModule>(read.modulePath);
    } catch (const nHost::tLoadError& error) {
        err << "vopxi-kit check-machine: " << error.what() << '\n';
        return kCheckDisagrees;
    }
    const nHost::sListing listing = nHost::listDevices(module->entry());
    out << "vopxi-kit check-machine: " << module->loadedPath() << " (FileVersion "
        << (module->fileVersion().empty() ? "none" : module->fileVersion()) << ") on this machine's devices\n";
    if (!listing.listed()) {
        err << "vopxi-kit check-machine: the module's list failed: "
            << (listing.readFailure.failed()
                    ? listing.readFailure.callText() + " returned " + nHost::statusText(listing.readFailure.status)
                    : "nVOPXIFINDER100_openList returned " + nHost::statusText(listing.openStatus))
            << '\n';
        return kCheckDisagrees;
    }
    nFind::sExplanation explanation = nFind::explainMachine();
    nFind::checkAgainstListing(explanation, listing.devices);

    // The second reading.
    std::vector<sCfgInterface> second;
    bool instanceFromPath = false;
    std::string listError;
    std::string listNote;
    if (!readThroughCfgMgr(cm, instanceFromPath, second, listError, listNote)) {
        err << "vopxi-kit check-machine: " << listError << '\n';
        return kCheckDisagrees;
    }
    out << listNote;
    if (instanceFromPath) {
        out << "skipped: CM_Get_Device_Interface_PropertyW (the interface's device instance) is not in this "
               "system's cfgmgr32.dll, or did not answer: each device instance is read from its interface's path\n";
    }

    std::vector<std::string> disagreements;
    std::vector<bool> itemMatched(listing.devices.size(), false);
    // A second-reading interface listed by the module: the first item with its strings not yet taken.
    auto takeItem = [&](const nFind::sExplainedInterface& line) -> const nHost::sFoundDevice* {
        for (std::size_t i = 0; i < listing.devices.size(); ++i) {
            if (!itemMatched[i] && sameStrings(listing.devices[i], line)) {
                itemMatched[i] = true;
                return &listing.devices[i];
            }
        }
        return nullptr;
    };
    out << "Interfaces of the supported class:\n";
    std::vector<bool> secondSeen(second.size(), false);
    for (const nFind::sExplainedInterface& walked : explanation.interfaces) {
        const auto match = std::find_if(second.begin(), second.end(),
                                        [&](const sCfgInterface& other) { return sameInterface(walked, other.line); });
        const std::string walkText = nFind::verdictText(walked);
        std::string cfgText = "not present";
        nFind::tVerdict cfgVerdict = nFind::tVerdict::notPresent;
        const nHost::sFoundDevice* item = nullptr;
        if (match != second.end()) {
            secondSeen[static_cast<std::size_t>(match - second.begin())] = true;
            cfgVerdict = match->line.verdict;
            cfgText = nFind::verdictText(match->line);
            if (cfgVerdict == nFind::tVerdict::listed) {
                cfgText = "listed (\"" + nFind::escapedText(match->line.modelName) + "\", \"" +
                          nFind::escapedText(match->line.manufacturerName) + "\", serial \"" +
                          nFind::escapedText(match->line.serialNumber) + "\")";
                item = takeItem(match->line);
            }
        }
        // A read that failed is told apart by its call in each reading: only the verdicts compare.
        const bool agree = (walked.verdict == cfgVerdict) && (cfgVerdict != nFind::tVerdict::listed || item != nullptr);
        std::string verdict = agree ? "agree" : "DISAGREE";
        if (!agree) {
            std::string why = nameOf(walked);
            why += ": the SetupAPI walk says \"" + walkText;
            why += "\", CfgMgr32 says \"" + cfgText + "\"";
            if (cfgVerdict == nFind::tVerdict::listed && item == nullptr) {
                why += ", and the module lists no item with its strings";
            }
            disagreements.push_back(why);
        }
        if (item != nullptr) {
            verdict += ", the module's " + itemText(*item);
        }
        printRow(out, nameOf(walked), walkText, cfgText, verdict);
    }
    for (std::size_t s = 0; s < second.size(); ++s) {
        if (!secondSeen[s]) {
            const nHost::sFoundDevice* item =
                second[s].line.verdict == nFind::tVerdict::listed ? takeItem(second[s].line) : nullptr;
            printRow(out, nameOf(second[s].line), "not seen", nFind::verdictText(second[s].line),
                     std::string("DISAGREE") + (item != nullptr ? ", the module's " + itemText(*item) : ""));
            disagreements.push_back(nameOf(second[s].line) + ": CfgMgr32 lists a present interface, " + second[s].path +
                                    ", that the SetupAPI walk does not see");
        }
    }
    // What the module lists that the second reading does not: named by the device that has its
    // serial number, with the explanation's verdict.
    for (std::size_t i = 0; i < listing.devices.size(); ++i) {
        if (itemMatched[i]) {
            continue;
        }
        const nFind::sExplainedInterface* line = lineOfSerial(explanation, listing.devices[i].serialNumber);
        disagreements.push_back(
            "the module lists " + itemText(listing.devices[i]) + ", which the CfgMgr32 reading does not list" +
            (line != nullptr ? "; it is " + nameOf(*line) + ", whose verdict is \"" + nFind::verdictText(*line) + "\""
                             : "; no device of the class has that serial number"));
    }
    for (const std::string& fault : explanation.faults) {
        disagreements.push_back("the module's list against the SetupAPI walk: " + fault);
    }

    out << listing.devices.size() << (listing.devices.size() == 1 ? " item" : " items") << " listed by the module, "
        << explanation.interfaces.size() << " interfaces seen by the SetupAPI walk, " << second.size()
        << " present through CfgMgr32\n";
    if (disagreements.empty()) {
        out << "vopxi-kit check-machine: the two readings agree\n";
        return kCheckAgrees;
    }
    for (const std::string& disagreement : disagreements) {
        out << "disagreement: " << disagreement << '\n';
    }
    out << "vopxi-kit check-machine: " << disagreements.size()
        << (disagreements.size() == 1 ? " disagreement\n" : " disagreements\n");
    return kCheckDisagrees;
}

int runCheckMachine(const std::vector<std::string>& arguments)
{
    return runCheckMachine(arguments, std::cout, std::cerr);
}

}  // namespace nKit
