// SetupAPI over the simulated device tree.
//
// A device information set made with DIGCF_DEVICEINTERFACE holds the interfaces of one class
// that existed when it was made (only the present ones with DIGCF_PRESENT), device by device in
// creation order. Argument checks come in the order Wine makes them: the set handle, then the
// structures.
//
// Where Wine 8 and the Windows documentation differ, the stand-in does as Wine:
// - an SP_DEVICE_INTERFACE_DATA or SP_DEVINFO_DATA of the wrong size passed to
//   SetupDiEnumDeviceInterfaces or SetupDiOpenDevRegKey fails with ERROR_INVALID_PARAMETER,
//   not ERROR_INVALID_USER_BUFFER;
// - an SP_DEVINFO_DATA of the wrong size given to SetupDiGetDeviceInterfaceDetailA is ignored:
//   not filled, and no error;
// - a device path is all lower case: \\?\root#vopxisim#0000#{class}\reference.
//
// SetupDiGetDeviceRegistryPropertyA answers as both do: a property the device does not have
// fails with ERROR_INVALID_DATA; a buffer too small, or none, fails with
// ERROR_INSUFFICIENT_BUFFER and still reports the type and the size needed. A size given
// without a buffer fails with ERROR_INVALID_DATA too, as under Wine; so does a code it does
// not know (Wine's answer for one of its table without a registry name).
#include <setupapi.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "simulation/winstandin/state.h"
#include "values/text.h"

using nWinstandin::countCall;
using nWinstandin::sCallEntry;
using nWinstandin::setLastErrorValue;
using nWinstandin::sOpenSet;
using nWinstandin::sState;
using nWinstandin::state;
using nWinstandin::tCall;

namespace {

// The setup class of the simulated devices; shown in SP_DEVINFO_DATA::ClassGuid.
constexpr GUID kSimulatedSetupClass = {0x4d36e97d, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// The device a SP_DEVINFO_DATA names, if the set holds it; Reserved carries device number + 1.
bool deviceInSet(const sOpenSet& set, const SP_DEVINFO_DATA& device, std::size_t& number)
{
    if (device.Reserved == 0) {
        return false;
    }
    for (const nWinstandin::sSetMember& member : set.members) {
        if (member.device + 1 == device.Reserved) {
            number = member.device;
            return true;
        }
    }
    return false;
}

// The number of the device that `device` names in the set `set` (a call that takes a set and one
// of its devices): 0, or the error Windows gives for a set it never handed out
// (ERROR_INVALID_HANDLE) or for device data that is missing, of another size, or of a device
// the set does not hold (ERROR_INVALID_PARAMETER). Called with the machine locked.
DWORD deviceOfSet(sState& machine, HDEVINFO set, const SP_DEVINFO_DATA* device, std::size_t& number)
{
    const sOpenSet* found = nWinstandin::findSet(machine, set);
    if (found == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    if (device == nullptr || device->cbSize != sizeof(SP_DEVINFO_DATA) || !deviceInSet(*found, *device, number)) {
        return ERROR_INVALID_PARAMETER;
    }
    return 0;
}

void describeDevice(std::size_t number, SP_DEVINFO_DATA& device)
{
    device.ClassGuid = kSimulatedSetupClass;
    device.DevInst = static_cast<DWORD>(number + 1);
    device.Reserved = number + 1;
}

HKEY failedKey(DWORD error)
{
    setLastErrorValue(error);
    return static_cast<HKEY>(INVALID_HANDLE_VALUE);
}

BOOL failed(DWORD error)
{
    setLastErrorValue(error);
    return FALSE;
}

}  // namespace

namespace nWinstandin {

namespace {

constexpr char kDevicePathPrefix[] = "\\\\?\\";
constexpr std::size_t kDevicePathPrefixLength = sizeof kDevicePathPrefix - 1;
constexpr std::size_t kClassTextLength = nValues::kGuidTextSize - 1;

// Copies `text` to `out` in lower case, with each backslash made `backslash`; the end of the copy.
char* copyLowered(const std::string& text, char backslash, char* out) noexcept
{
    for (const char c : text) {
        *out++ = c == '\\' ? backslash : nValues::asciiLower(c);
    }
    return out;
}

}  // namespace

// \\?\<instance id with \ as #>#{class}[\<reference string>]
std::size_t devicePathLength(const sDeviceRecord& owner, const nValues::sInterface& interface) noexcept
{
    const std::size_t reference = interface.reference.empty() ? 0 : 1 + interface.reference.size();
    return kDevicePathPrefixLength + owner.name.size() + 1 + kClassTextLength + reference;
}

void writeDevicePath(const sDeviceRecord& owner, const nValues::sInterface& interface, char* path) noexcept
{
    char* out = std::copy(kDevicePathPrefix, kDevicePathPrefix + kDevicePathPrefixLength, path);
    out = copyLowered(owner.name, '#', out);
    *out++ = '#';
    char classText[nValues::kGuidTextSize];
    nValues::formatGuid(interface.interfaceClass, classText);
    out = std::copy(classText, classText + kClassTextLength, out);
    if (!interface.reference.empty()) {
        *out++ = '\\';
        out = copyLowered(interface.reference, '\\', out);
    }
    *out = '\0';
}

}  // namespace nWinstandin

namespace {

// A program started with VOPXI_SIM_MACHINE set, but not by vopxi-sim (whose machine library
// builds the machine the variable names), would see an empty machine without a word: it is
// told once, when it first enumerates.
void warnOfAMachineNobodyBuilt()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const char* path = std::getenv("VOPXI_SIM_MACHINE");
        if (path != nullptr && path[0] != '\0' && !state().machineBuilt) {
            static_cast<void>(std::fprintf(stderr,
                                           "winstandin: VOPXI_SIM_MACHINE names %s, but no machine was built from it: "
                                           "the simulated machine is empty. Run the program through vopxi-sim (or "
                                           "with its lib/libvopxi-sim-machine.so in LD_PRELOAD).\n",
                                           path));
        }
    });
}

HDEVINFO getClassDevs(const GUID* classGuid, PCSTR enumerator, DWORD flags, sCallEntry& record)
{
    warnOfAMachineNobodyBuilt();
    record.flags = flags;
    const auto ticket = countCall(tCall::setupDiGetClassDevs);
    if (ticket.injectedError != 0) {
        setLastErrorValue(ticket.injectedError);
        return INVALID_HANDLE_VALUE;
    }
    // Only the interface enumeration is simulated, not enumeration by setup class.
    if ((flags & DIGCF_DEVICEINTERFACE) == 0) {
        setLastErrorValue(ERROR_INVALID_FLAGS);
        return INVALID_HANDLE_VALUE;
    }
    const bool allClasses = (flags & DIGCF_ALLCLASSES) != 0;
    if (classGuid == nullptr && !allClasses) {
        setLastErrorValue(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    try {
        sOpenSet set{nWinstandin::makeHandle(machine, nWinstandin::kSetHandleTag), ticket.number, {}};
        for (std::size_t d = machine.firstDevice; d < machine.devices.size(); ++d) {
            const nWinstandin::sDeviceRecord& device = machine.devices[d];
            // With DIGCF_DEVICEINTERFACE an enumerator names one device instance.
            if (enumerator != nullptr && enumerator[0] != '\0' &&
                !nWinstandin::sameRegistryName(device.name, enumerator)) {
                continue;
            }
            for (std::size_t i = 0; i < device.interfaces.size(); ++i) {
                const nValues::sInterface& interface = device.interfaces[i];
                if (!allClasses && !IsEqualGUID(interface.interfaceClass, *classGuid)) {
                    continue;
                }
                if ((flags & DIGCF_PRESENT) != 0 && !interface.present) {
                    continue;
                }
                set.members.push_back({d, i});
            }
        }
        machine.sets.push_back(std::move(set));
        return nWinstandin::handleOf(machine.sets.back().handle);
    } catch (const std::bad_alloc&) {
        setLastErrorValue(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
}

BOOL enumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA device, const GUID* interfaceClass, DWORD memberIndex,
                          PSP_DEVICE_INTERFACE_DATA interfaceData, sCallEntry& record)
{
    const auto ticket = countCall(tCall::setupDiEnumDeviceInterfaces);
    if (ticket.injectedError != 0) {
        return failed(ticket.injectedError);
    }
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    const sOpenSet* found = nWinstandin::findSet(machine, set);
    if (found == nullptr) {
        return failed(ERROR_INVALID_HANDLE);
    }
    if (interfaceData == nullptr || interfaceClass == nullptr) {
        return failed(ERROR_INVALID_PARAMETER);
    }
    if (interfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
        return failed(ERROR_INVALID_PARAMETER);
    }
    std::size_t onlyDevice = 0;
    if (device != nullptr) {
        if (device->cbSize != sizeof(SP_DEVINFO_DATA)) {
            return failed(ERROR_INVALID_PARAMETER);
        }
        if (!deviceInSet(*found, *device, onlyDevice)) {
            return failed(ERROR_INVALID_PARAMETER);
        }
    }
    DWORD seen = 0;
    for (std::size_t m = 0; m < found->members.size(); ++m) {
        const nWinstandin::sSetMember& member = found->members[m];
        const nValues::sInterface& interface = machine.devices[member.device].interfaces[member.interface];
        if (!IsEqualGUID(interface.interfaceClass, *interfaceClass) ||
            (device != nullptr && member.device != onlyDevice)) {
            continue;
        }
        if (seen++ == memberIndex) {
            interfaceData->InterfaceClassGuid = interface.interfaceClass;
            interfaceData->Flags = interface.present ? SPINT_ACTIVE : 0;
            interfaceData->Reserved = m + 1;
            record.device = member.device;
            return TRUE;
        }
    }
    return failed(ERROR_NO_MORE_ITEMS);
}

BOOL getDeviceInterfaceDetail(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA interfaceData,
                              PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD detailSize, PDWORD requiredSize,
                              PSP_DEVINFO_DATA device, sCallEntry& record)
{
    const auto ticket = countCall(tCall::setupDiGetDeviceInterfaceDetail);
    if (ticket.injectedError != 0) {
        return failed(ticket.injectedError);
    }
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    const sOpenSet* found = nWinstandin::findSet(machine, set);
    if (found == nullptr) {
        return failed(ERROR_INVALID_HANDLE);
    }
    if (interfaceData == nullptr || interfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) ||
        interfaceData->Reserved == 0 || interfaceData->Reserved > found->members.size()) {
        return failed(ERROR_INVALID_PARAMETER);
    }
    if ((detail != nullptr && detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) ||
        (detail == nullptr && detailSize != 0)) {
        return failed(ERROR_INVALID_USER_BUFFER);
    }
    const nWinstandin::sSetMember& member = found->members[interfaceData->Reserved - 1];
    record.device = member.device;
    const nWinstandin::sDeviceRecord& owner = machine.devices[member.device];
    const nValues::sInterface& interface = owner.interfaces[member.interface];

    // The path is sized from its parts and written only into a buffer that holds it.
    const DWORD required = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) +
                                              nWinstandin::devicePathLength(owner, interface) + 1);
    if (device != nullptr && device->cbSize == sizeof(SP_DEVINFO_DATA)) {
        describeDevice(member.device, *device);
    }
    if (detail == nullptr || detailSize < required) {
        if (requiredSize != nullptr) {
            *requiredSize = required;
        }
        return failed(ERROR_INSUFFICIENT_BUFFER);
    }
    nWinstandin::writeDevicePath(owner, interface, detail->DevicePath);
    if (requiredSize != nullptr) {
        *requiredSize = required;
    }
    return TRUE;
}

HKEY openDevRegKey(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD scope, DWORD keyType, REGSAM desired,
                   sCallEntry& record)
{
    record.flags = scope;
    record.keyType = keyType;
    record.access = desired;
    const auto ticket = countCall(tCall::setupDiOpenDevRegKey);
    if (ticket.injectedError != 0) {
        return failedKey(ticket.injectedError);
    }
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    std::size_t number = 0;
    const DWORD notFound = deviceOfSet(machine, set, device, number);
    if (notFound != 0) {
        return failedKey(notFound);
    }
    record.device = number;
    if ((scope != DICS_FLAG_GLOBAL && scope != DICS_FLAG_CONFIGSPECIFIC) ||
        (keyType != DIREG_DEV && keyType != DIREG_DRV)) {
        return failedKey(ERROR_INVALID_FLAGS);
    }
    // The simulated devices have no driver, hence no driver key; the hardware key
    // ("Device Parameters") is opened, never created.
    if (machine.devices[number].removed) {
        return failedKey(ERROR_NO_SUCH_DEVINST);
    }
    const DWORD deviceFault = machine.devices[number].faultOf(tCall::setupDiOpenDevRegKey);
    if (deviceFault != 0) {
        return failedKey(deviceFault);
    }
    // The configuration-specific key is the current hardware profile's, another key than the
    // global one; it is there whenever the global one is.
    if (keyType == DIREG_DRV || !machine.devices[number].hardwareKey) {
        return failedKey(ERROR_KEY_DOES_NOT_EXIST);
    }
    if (!nWinstandin::accessGranted(machine, desired)) {
        return failedKey(ERROR_ACCESS_DENIED);
    }
    const nWinstandin::tKeyKind kind =
        scope == DICS_FLAG_GLOBAL ? nWinstandin::tKeyKind::hardware : nWinstandin::tKeyKind::profileHardware;
    try {
        machine.keys.push_back({nWinstandin::makeHandle(machine, nWinstandin::kKeyHandleTag), number, kind,
                                tCall::setupDiOpenDevRegKey, ticket.number});
    } catch (const std::bad_alloc&) {
        return failedKey(ERROR_NOT_ENOUGH_MEMORY);
    }
    return static_cast<HKEY>(nWinstandin::handleOf(machine.keys.back().handle));
}

BOOL destroyDeviceInfoList(HDEVINFO set)
{
    const auto ticket = countCall(tCall::setupDiDestroyDeviceInfoList);
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    const bool released = nWinstandin::releaseHandle(machine.sets, set);
    if (!released) {
        nWinstandin::noteBadClose(machine, tCall::setupDiDestroyDeviceInfoList, set, ticket.number);
    }
    if (ticket.injectedError != 0) {
        return failed(ticket.injectedError);
    }
    return released ? TRUE : failed(ERROR_INVALID_HANDLE);
}

// Records the call with the error it left (0 when it succeeded), and hands its result on.
template <typename tResult>
tResult recorded(sCallEntry& record, tResult result, bool succeeded)
{
    record.result = succeeded ? 0 : nWinstandin::lastErrorValue();
    nWinstandin::recordCall(record);
    return result;
}

}  // namespace

extern "C" {

HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* classGuid, PCSTR enumerator, HWND /*parent*/, DWORD flags)
{
    sCallEntry record(tCall::setupDiGetClassDevs);
    HDEVINFO set = getClassDevs(classGuid, enumerator, flags, record);
    return recorded(record, set, set != INVALID_HANDLE_VALUE);
}

BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA device, const GUID* interfaceClass,
                                        DWORD memberIndex, PSP_DEVICE_INTERFACE_DATA interfaceData)
{
    sCallEntry record(tCall::setupDiEnumDeviceInterfaces);
    const BOOL done = enumDeviceInterfaces(set, device, interfaceClass, memberIndex, interfaceData, record);
    return recorded(record, done, done != FALSE);
}

BOOL WINAPI SetupDiGetDeviceInterfaceDetailA(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                             PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD detailSize,
                                             PDWORD requiredSize, PSP_DEVINFO_DATA device)
{
    sCallEntry record(tCall::setupDiGetDeviceInterfaceDetail);
    const BOOL done = getDeviceInterfaceDetail(set, interfaceData, detail, detailSize, requiredSize, device, record);
    return recorded(record, done, done != FALSE);
}

HKEY WINAPI SetupDiOpenDevRegKey(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD scope, DWORD /*hwProfile*/, DWORD keyType,
                                 REGSAM desired)
{
    sCallEntry record(tCall::setupDiOpenDevRegKey);
    HKEY key = openDevRegKey(set, device, scope, keyType, desired, record);
    return recorded(record, key, key != INVALID_HANDLE_VALUE);
}

// A set given back is gone even when the call is made to fail.
BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO set)
{
    sCallEntry record(tCall::setupDiDestroyDeviceInfoList);
    const BOOL done = destroyDeviceInfoList(set);
    return recorded(record, done, done != FALSE);
}

BOOL WINAPI SetupDiGetDeviceInstanceIdA(HDEVINFO set, PSP_DEVINFO_DATA device, PSTR instanceId, DWORD instanceIdSize,
                                        PDWORD requiredSize)
{
    const auto ticket = countCall(tCall::setupDiGetDeviceInstanceId);
    if (ticket.injectedError != 0) {
        return failed(ticket.injectedError);
    }
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    std::size_t number = 0;
    const DWORD notFound = deviceOfSet(machine, set, device, number);
    if (notFound != 0) {
        return failed(notFound);
    }
    const std::string& id = machine.devices[number].name;
    const auto required = static_cast<DWORD>(id.size() + 1);
    if (requiredSize != nullptr) {
        *requiredSize = required;
    }
    if (instanceId == nullptr || instanceIdSize < required) {
        return failed(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(instanceId, id.c_str(), required);
    return TRUE;
}

BOOL WINAPI SetupDiGetDeviceRegistryPropertyA(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD property,
                                              PDWORD propertyType, PBYTE propertyBuffer, DWORD propertyBufferSize,
                                              PDWORD requiredSize)
{
    const auto ticket = countCall(tCall::setupDiGetDeviceRegistryProperty);
    if (ticket.injectedError != 0) {
        return failed(ticket.injectedError);
    }
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    std::size_t number = 0;
    const DWORD notFound = deviceOfSet(machine, set, device, number);
    if (notFound != 0) {
        return failed(notFound);
    }
    if (property >= nWinstandin::kRegistryPropertyCount || (propertyBuffer == nullptr && propertyBufferSize != 0)) {
        return failed(ERROR_INVALID_DATA);
    }
    const nWinstandin::sDeviceRecord& owner = machine.devices[number];
    if (owner.removed) {
        return failed(ERROR_NO_SUCH_DEVINST);
    }
    const DWORD deviceFault = owner.faultOf(tCall::setupDiGetDeviceRegistryProperty);
    if (deviceFault != 0) {
        return failed(deviceFault);
    }
    if (owner.registryPropertyFaults[property] != 0) {
        return failed(owner.registryPropertyFaults[property]);
    }
    const nValues::sRegistryValue* stored = nValues::registryPropertyOf(owner, property);
    if (stored == nullptr) {
        return failed(ERROR_INVALID_DATA);
    }
    const auto size = static_cast<DWORD>(stored->bytes.size());
    if (propertyType != nullptr) {
        *propertyType = stored->type;
    }
    if (requiredSize != nullptr) {
        *requiredSize = size;
    }
    if (propertyBufferSize < size) {
        return failed(ERROR_INSUFFICIENT_BUFFER);
    }
    if (size != 0) {
        std::memcpy(propertyBuffer, stored->bytes.data(), size);
    }
    return TRUE;
}
}
