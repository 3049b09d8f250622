// The registry below a simulated device: its hardware key in either scope, each one's
// DeviceProperties subkey and the values stored there. Names of keys and values compare without
// regard to letter case. A key is opened only with rights the process is granted on it.
#include <cstring>

#include "common/registryTypes.h"
#include "state.h"

using winstandin::tCall;
using winstandin::detail::countCall;
using winstandin::detail::state;
using winstandin::detail::tKey;
using winstandin::detail::tKeyKind;
using winstandin::detail::tState;

namespace {

// As Wine: a missing value reports type REG_NONE; the size is left as it was.
LSTATUS missingValue(LPDWORD type)
{
    if (type != nullptr) {
        *type = REG_NONE;
    }
    return ERROR_FILE_NOT_FOUND;
}

// The DeviceProperties key below a hardware key of either scope, when the device has one.
bool findDeviceProperties(const winstandin::detail::tDevice& device, tKeyKind parent, tKeyKind& kind)
{
    if (parent == tKeyKind::hardware && device.devicePropertiesKey) {
        kind = tKeyKind::deviceProperties;
        return true;
    }
    if (parent == tKeyKind::profileHardware && device.profileDevicePropertiesKey) {
        kind = tKeyKind::profileDeviceProperties;
        return true;
    }
    return false;
}

LSTATUS openKey(HKEY key, LPCSTR subKey, REGSAM desired, PHKEY result, winstandin::detail::tRecordedCall& record)
{
    record.setName(subKey);
    record.access = desired;
    const auto ticket = countCall(tCall::regOpenKeyEx);
    if (result == nullptr && ticket.injectedError == 0) {
        return ERROR_INVALID_PARAMETER;
    }
    if (result == nullptr) {
        return static_cast<LSTATUS>(ticket.injectedError);
    }
    // As Wine: a failed open leaves a null key in *result.
    *result = nullptr;
    if (ticket.injectedError != 0) {
        return static_cast<LSTATUS>(ticket.injectedError);
    }
    tState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    const tKey* parent = winstandin::detail::findKey(machine, key);
    if (parent == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    tKeyKind kind = parent->kind;
    const std::size_t device = parent->device;
    record.device = device;
    const winstandin::detail::tDevice& node = machine.devices[device];
    if (node.removed) {
        return ERROR_KEY_DELETED;
    }
    const DWORD deviceFault = node.faultOf(tCall::regOpenKeyEx);
    if (deviceFault != 0) {
        return static_cast<LSTATUS>(deviceFault);
    }
    if (subKey != nullptr && subKey[0] != '\0') {
        // The only subkey in the simulated tree.
        if (!winstandin::detail::sameRegistryName("DeviceProperties", subKey) ||
            !findDeviceProperties(node, parent->kind, kind)) {
            return ERROR_FILE_NOT_FOUND;
        }
    }
    if (!winstandin::detail::accessGranted(machine, desired)) {
        return ERROR_ACCESS_DENIED;
    }
    try {
        machine.keys.push_back({winstandin::detail::makeHandle(machine, winstandin::detail::kKeyHandleTag), device,
                                kind, tCall::regOpenKeyEx, ticket.number});
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    *result = static_cast<HKEY>(winstandin::detail::handleOf(machine.keys.back().handle));
    return ERROR_SUCCESS;
}

// As Wine: a value that does not fit returns ERROR_MORE_DATA with the buffer untouched and the
// type and size still reported; a string value that fits gets a NUL appended when it lacks one
// and the buffer has room for it, and the size reported never counts that NUL.
LSTATUS queryValue(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize,
                   winstandin::detail::tRecordedCall& record)
{
    record.setName(valueName);
    const auto ticket = countCall(tCall::regQueryValueEx);
    if (ticket.injectedError != 0) {
        return static_cast<LSTATUS>(ticket.injectedError);
    }
    tState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    const tKey* found = winstandin::detail::findKey(machine, key);
    if (found == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    record.device = found->device;
    if (reserved != nullptr || (data != nullptr && dataSize == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    const winstandin::detail::tDevice& node = machine.devices[found->device];
    if (node.removed) {
        return ERROR_KEY_DELETED;
    }
    const DWORD deviceFault = node.faultOf(tCall::regQueryValueEx);
    if (deviceFault != 0) {
        return static_cast<LSTATUS>(deviceFault);
    }
    if (found->kind != tKeyKind::deviceProperties && found->kind != tKeyKind::profileDeviceProperties) {
        return missingValue(type);  // the hardware keys hold no values
    }
    const char* name = valueName != nullptr ? valueName : "";
    for (const auto& fault : node.valueFaults) {
        if (winstandin::detail::sameRegistryName(fault.first, name)) {
            return static_cast<LSTATUS>(fault.second);
        }
    }
    const std::vector<nSimulation::sProperty>& properties =
        found->kind == tKeyKind::deviceProperties ? node.properties : node.profileProperties;
    for (const nSimulation::sProperty& property : properties) {
        if (!winstandin::detail::sameRegistryName(property.name, name)) {
            continue;
        }
        const nSimulation::sRegistryValue& value = property.value;
        const auto size = static_cast<DWORD>(value.bytes.size());
        if (type != nullptr) {
            *type = value.type;
        }
        if (data == nullptr) {
            if (dataSize != nullptr) {
                *dataSize = size;
            }
            return ERROR_SUCCESS;
        }
        if (*dataSize < size) {
            *dataSize = size;
            return ERROR_MORE_DATA;
        }
        if (size != 0) {
            std::memcpy(data, value.bytes.data(), size);
        }
        if (nSimulation::isStringType(value.type) && size != 0 && value.bytes[size - 1] != 0 && size < *dataSize) {
            data[size] = 0;
        }
        *dataSize = size;
        return ERROR_SUCCESS;
    }
    return missingValue(type);
}

LSTATUS closeKey(HKEY key, winstandin::detail::tRecordedCall& record)
{
    const auto ticket = countCall(tCall::regCloseKey);
    tState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    if (const tKey* found = winstandin::detail::findKey(machine, key); found != nullptr) {
        record.device = found->device;
        record.setName(winstandin::detail::keyKindName(found->kind));
    }
    const bool released = winstandin::detail::releaseHandle(machine.keys, key);
    if (!released) {
        record.setName("a key never handed out");
        winstandin::detail::noteBadClose(machine, tCall::regCloseKey, key, ticket.number);
    }
    if (ticket.injectedError != 0) {
        return static_cast<LSTATUS>(ticket.injectedError);
    }
    return released ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Records the call with its result, and hands the result on.
LSTATUS recorded(winstandin::detail::tRecordedCall& record, LSTATUS result)
{
    record.result = static_cast<DWORD>(result);
    winstandin::detail::recordCall(record);
    return result;
}

}  // namespace

extern "C" {

LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD /*options*/, REGSAM desired, PHKEY result)
{
    winstandin::detail::tRecordedCall record(tCall::regOpenKeyEx);
    return recorded(record, openKey(key, subKey, desired, result, record));
}

LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD dataSize)
{
    winstandin::detail::tRecordedCall record(tCall::regQueryValueEx);
    return recorded(record, queryValue(key, valueName, reserved, type, data, dataSize, record));
}

// A key given back is gone even when the call is made to fail.
LSTATUS WINAPI RegCloseKey(HKEY key)
{
    winstandin::detail::tRecordedCall record(tCall::regCloseKey);
    return recorded(record, closeKey(key, record));
}
}
