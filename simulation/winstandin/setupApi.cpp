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
#include <cstring>
#include <string>

#include "common/text.h"
#include "state.h"

using winstandin::tCall;
using winstandin::detail::countCall;
using winstandin::detail::setLastErrorValue;
using winstandin::detail::state;
using winstandin::detail::tDeviceInfoSet;
using winstandin::detail::tRecordedCall;
using winstandin::detail::tState;

namespace {

// The setup class of the simulated devices; shown in SP_DEVINFO_DATA::ClassGuid.
constexpr GUID kSimulatedSetupClass = {0x4d36e97d, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// The device a SP_DEVINFO_DATA names, if the set holds it; Reserved carries device number + 1.
bool deviceInSet(const tDeviceInfoSet& set, const SP_DEVINFO_DATA& device, std::size_t& number)
{
    if (device.Reserved == 0) {
        return false;
    }
    for (const winstandin::detail::tMember& member : set.members) {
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
DWORD deviceOfSet(tState& machine, HDEVINFO set, const SP_DEVINFO_DATA* device, std::size_t& number)
{
    const tDeviceInfoSet* found = winstandin::detail::findSet(machine, set);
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

namespace winstandin::detail {

namespace {

constexpr char kDevicePathPrefix[] = "\\\\?\\";
constexpr std::size_t kDevicePathPrefixLength = sizeof kDevicePathPrefix - 1;
constexpr std::size_t kClassTextLength = nSimulation::kGuidTextSize - 1;

// Copies `text` to `out` in lower case, with each backslash made `backslash`; the end of the copy.
char* copyLowered(const std::string& text, char backslash, char* out) noexcept
{
    for (const char c : text) {
        *out++ = c == '\\' ? backslash : nSimulation::asciiLower(c);
    }
    return out;
}

}  // namespace

// \\?\<instance id with \ as #>#{class}[\<reference string>]
std::size_t devicePathLength(const tDevice& owner, const nSimulation::sInterface& interface) noexcept
{
    const std::size_t reference = interface.reference.empty() ? 0 : 1 + interface.reference.size();
    return kDevicePathPrefixLength + owner.name.size() + 1 + kClassTextLength + reference;
}

void writeDevicePath(const tDevice& owner, const nSimulation::sInterface& interface, char* path) noexcept
{
    char* out = std::copy(kDevicePathPrefix, kDevicePathPrefix + kDevicePathPrefixLength, path);
    out = copyLowered(owner.name, '#', out);
    *out++ = '#';
    char classText[nSimulation::kGuidTextSize];
    nSimulation::formatGuid(interface.interfaceClass, classText);
    out = std::copy(classText, classText + kClassTextLength, out);
    if (!interface.reference.empty()) {
        *out++ = '\\';
        out = copyLowered(interface.reference, '\\', out);
    }
    *out = '\0';
}

}  // namespace winstandin::detail

namespace {

HDEVINFO getClassDevs(const GUID* classGuid, PCSTR enumerator, DWORD flags, tRecordedCall& record)
{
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
    tState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    try {
        tDeviceInfoSet set{
            winstandin::detail::makeHandle(machine, winstandin::detail::kSetHandleTag), ticket.number, {}};
        for (std::size_t d = machine.firstDevice; d < machine.devices.size(); ++d) {
            const winstandin::detail::tDevice& device = machine.devices[d];
            // With DIGCF_DEVICEINTERFACE an enumerator names one device instance.
            if (enumerator != nullptr && enumerator[0] != '\0' &&
                !winstandin::detail::sameRegistryName(device.name, enumerator)) {
                continue;
            }
            for (std::size_t i = 0; i < device.interfaces.size(); ++i) {
                const nSimulation::sInterface& interface = device.interfaces[i];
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
        return winstandin::detail::handleOf(machine.sets.back().handle);
    } catch (const std::bad_alloc&) {
        setLastErrorValue(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
}

BOOL enumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA device, const GUID* interfaceClass, DWORD memberIndex,
                          PSP_DEVICE_INTERFACE_DATA interfaceData, tRecordedCall& record)
{
    const auto ticket = countCall(tCall::setupDiEnumDeviceInterfaces);
    if (ticket.injectedError != 0) {
        return failed(ticket.injectedError);
    }
    tState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    const tDeviceInfoSet* found = winstandin::detail::findSet(machine, set);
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
        const winstandin::detail::tMember& member = found->members[m];
        const nSimulation::sInterface& interface = machine.devices[member.device].interfaces[member.interface];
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
                              PSP_DEVINFO_DATA device, tRecordedCall& record)
{
    const auto ticket = countCall(tCall::setupDiGetDeviceInterfaceDetail);
    if (ticket.injectedError != 0) {
        return failed(ticket.injectedError);
    }
    tState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    const tDeviceInfoSet* found = winstandin::detail::findSet(machine, set);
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
    const winstandin::detail::tMember& member = found->members[interfaceData->Reserved - 1];
    record.device = member.device;
    const winstandin::detail::tDevice& owner = machine.devices[member.device];
    const nSimulation::sInterface& interface = owner.interfaces[member.interface];

    // The path is sized from its parts and written only into a buffer that holds it.
    const DWORD required = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) +
                                              winstandin::detail::devicePathLength(owner, interface) + 1);
    if (device != nullptr && device->cbSize == sizeof(SP_DEVINFO_DATA)) {
        describeDevice(member.device, *device);
    }
    if (detail == nullptr || detailSize < required) {
        if (requiredSize != nullptr) {
            *requiredSize = required;
        }
        return failed(ERROR_INSUFFICIENT_BUFFER);
    }
    winstandin::detail::writeDevicePath(owner, interface, detail->DevicePath);
    if (requiredSize != nullptr) {
        *requiredSize = required;
    }
    return TRUE;
}

HKEY openDevRegKey(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD scope, DWORD keyType, REGSAM desired,
                   tRecordedCall& record)
{
    record.flags = scope;
    record.keyType = keyType;
    record.access = desired;
    const auto ticket = countCall(tCall::setupDiOpenDevRegKey);
    if (ticket.injectedError != 0) {
        return failedKey(ticket.injectedError);
    }
    tState& machine = state();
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
    if (!winstandin::detail::accessGranted(machine, desired)) {
        return failedKey(ERROR_ACCESS_DENIED);
    }
    const winstandin::detail::tKeyKind kind = scope == DICS_FLAG_GLOBAL ? winstandin::detail::tKeyKind::hardware
                                                                        : winstandin::detail::tKeyKind::profileHardware;
    try {
        machine.keys.push_back({winstandin::detail::makeHandle(machine, winstandin::detail::kKeyHandleTag), number,
                                kind, tCall::setupDiOpenDevRegKey, ticket.number});
    } catch (const std::bad_alloc&) {
        return failedKey(ERROR_NOT_ENOUGH_MEMORY);
    }
    return static_cast<HKEY>(winstandin::detail::handleOf(machine.keys.back().handle));
}

BOOL destroyDeviceInfoList(HDEVINFO set)
{
    const auto ticket = countCall(tCall::setupDiDestroyDeviceInfoList);
    tState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    const bool released = winstandin::detail::releaseHandle(machine.sets, set);
    if (!released) {
        winstandin::detail::noteBadClose(machine, tCall::setupDiDestroyDeviceInfoList, set, ticket.number);
    }
    if (ticket.injectedError != 0) {
        return failed(ticket.injectedError);
    }
    return released ? TRUE : failed(ERROR_INVALID_HANDLE);
}

// Records the call with the error it left (0 when it succeeded), and hands its result on.
template <typename tResult>
tResult recorded(tRecordedCall& record, tResult result, bool succeeded)
{
    record.result = succeeded ? 0 : winstandin::detail::lastErrorValue();
    winstandin::detail::recordCall(record);
    return result;
}

}  // namespace

extern "C" {

HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* classGuid, PCSTR enumerator, HWND /*parent*/, DWORD flags)
{
    tRecordedCall record(tCall::setupDiGetClassDevs);
    HDEVINFO set = getClassDevs(classGuid, enumerator, flags, record);
    return recorded(record, set, set != INVALID_HANDLE_VALUE);
}

BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA device, const GUID* interfaceClass,
                                        DWORD memberIndex, PSP_DEVICE_INTERFACE_DATA interfaceData)
{
    tRecordedCall record(tCall::setupDiEnumDeviceInterfaces);
    const BOOL done = enumDeviceInterfaces(set, device, interfaceClass, memberIndex, interfaceData, record);
    return recorded(record, done, done != FALSE);
}

BOOL WINAPI SetupDiGetDeviceInterfaceDetailA(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                             PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD detailSize,
                                             PDWORD requiredSize, PSP_DEVINFO_DATA device)
{
    tRecordedCall record(tCall::setupDiGetDeviceInterfaceDetail);
    const BOOL done = getDeviceInterfaceDetail(set, interfaceData, detail, detailSize, requiredSize, device, record);
    return recorded(record, done, done != FALSE);
}

HKEY WINAPI SetupDiOpenDevRegKey(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD scope, DWORD /*hwProfile*/, DWORD keyType,
                                 REGSAM desired)
{
    tRecordedCall record(tCall::setupDiOpenDevRegKey);
    HKEY key = openDevRegKey(set, device, scope, keyType, desired, record);
    return recorded(record, key, key != INVALID_HANDLE_VALUE);
}

// A set given back is gone even when the call is made to fail.
BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO set)
{
    tRecordedCall record(tCall::setupDiDestroyDeviceInfoList);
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
    tState& machine = state();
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
    tState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    std::size_t number = 0;
    const DWORD notFound = deviceOfSet(machine, set, device, number);
    if (notFound != 0) {
        return failed(notFound);
    }
    if (property >= winstandin::detail::kRegistryPropertyCount ||
        (propertyBuffer == nullptr && propertyBufferSize != 0)) {
        return failed(ERROR_INVALID_DATA);
    }
    const winstandin::detail::tDevice& owner = machine.devices[number];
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
    const nSimulation::sRegistryValue* stored = nSimulation::registryPropertyOf(owner, property);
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
