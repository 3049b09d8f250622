// The registry below a simulated device: its hardware key in either scope, each one's subkey
// of values (named by the machine's builder) and the values stored there. Names of keys and
// values compare without regard to letter case. A key is opened only with rights the process
// is granted on it.
#include <cstring>

#include "simulation/winstandin/state.h"
#include "values/registryTypes.h"

using nWinstandin::countCall;
using nWinstandin::sOpenKey;
using nWinstandin::sState;
using nWinstandin::state;
using nWinstandin::tCall;
using nWinstandin::tKeyKind;

namespace {

// As Wine: a missing value reports type REG_NONE; the size is left as it was.
LSTATUS missingValue(LPDWORD type)
{
    if (type != nullptr) {
        *type = REG_NONE;
    }
    return ERROR_FILE_NOT_FOUND;
}

// The subkey of values below a hardware key of either scope, when the device has one.
bool findDeviceProperties(const nWinstandin::sDeviceRecord& device, tKeyKind parent, tKeyKind& kind)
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

LSTATUS openKey(HKEY key, LPCSTR subKey, REGSAM desired, PHKEY result, nWinstandin::sCallEntry& record)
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
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    const sOpenKey* parent = nWinstandin::findKey(machine, key);
    if (parent == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    tKeyKind kind = parent->kind;
    const std::size_t device = parent->device;
    record.device = device;
    const nWinstandin::sDeviceRecord& node = machine.devices[device];
    if (node.removed) {
        return ERROR_KEY_DELETED;
    }
    const DWORD deviceFault = node.faultOf(tCall::regOpenKeyEx);
    if (deviceFault != 0) {
        return static_cast<LSTATUS>(deviceFault);
    }
    if (subKey != nullptr && subKey[0] != '\0') {
        // The only subkey in the simulated tree, by the name its builder gave it.
        if (node.valuesKey.empty() || !nWinstandin::sameRegistryName(node.valuesKey, subKey) ||
            !findDeviceProperties(node, parent->kind, kind)) {
            return ERROR_FILE_NOT_FOUND;
        }
    }
    if (!nWinstandin::accessGranted(machine, desired)) {
        return ERROR_ACCESS_DENIED;
    }
    try {
        machine.keys.push_back({nWinstandin::makeHandle(machine, nWinstandin::kKeyHandleTag), device, kind,
                                tCall::regOpenKeyEx, ticket.number});
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    *result = static_cast<HKEY>(nWinstandin::handleOf(machine.keys.back().handle));
    return ERROR_SUCCESS;
}

// As Wine: a value that does not fit returns ERROR_MORE_DATA with the buffer untouched and the
// type and size still reported; a string value that fits gets a NUL appended when it lacks one
// and the buffer has room for it, and the size reported never counts that NUL.
LSTATUS queryValue(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize,
                   nWinstandin::sCallEntry& record)
{
    record.setName(valueName);
    const auto ticket = countCall(tCall::regQueryValueEx);
    if (ticket.injectedError != 0) {
        return static_cast<LSTATUS>(ticket.injectedError);
    }
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    const sOpenKey* found = nWinstandin::findKey(machine, key);
    if (found == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    record.device = found->device;
    if (reserved != nullptr || (data != nullptr && dataSize == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    const nWinstandin::sDeviceRecord& node = machine.devices[found->device];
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
        if (nWinstandin::sameRegistryName(fault.first, name)) {
            return static_cast<LSTATUS>(fault.second);
        }
    }
    const std::vector<nValues::sProperty>& properties =
        found->kind == tKeyKind::deviceProperties ? node.properties : node.profileProperties;
    for (const nValues::sProperty& property : properties) {
        if (!nWinstandin::sameRegistryName(property.name, name)) {
            continue;
        }
        const nValues::sRegistryValue& value = property.value;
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
        if (nValues::isStringType(value.type) && size != 0 && value.bytes[size - 1] != 0 && size < *dataSize) {
            data[size] = 0;
        }
        *dataSize = size;
        return ERROR_SUCCESS;
    }
    return missingValue(type);
}

LSTATUS closeKey(HKEY key, nWinstandin::sCallEntry& record)
{
    const auto ticket = countCall(tCall::regCloseKey);
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    if (const sOpenKey* found = nWinstandin::findKey(machine, key); found != nullptr) {
        record.device = found->device;
        record.setName(nWinstandin::keyName(machine.devices[found->device], found->kind));
    }
    const bool released = nWinstandin::releaseHandle(machine.keys, key);
    if (!released) {
        record.setName("a key never handed out");
        nWinstandin::noteBadClose(machine, tCall::regCloseKey, key, ticket.number);
    }
    if (ticket.injectedError != 0) {
        return static_cast<LSTATUS>(ticket.injectedError);
    }
    return released ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Records the call with its result, and hands the result on.
LSTATUS recorded(nWinstandin::sCallEntry& record, LSTATUS result)
{
    record.result = static_cast<DWORD>(result);
    nWinstandin::recordCall(record);
    return result;
}

}  // namespace

extern "C" {

LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD /*options*/, REGSAM desired, PHKEY result)
{
    nWinstandin::sCallEntry record(tCall::regOpenKeyEx);
    return recorded(record, openKey(key, subKey, desired, result, record));
}

LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD dataSize)
{
    nWinstandin::sCallEntry record(tCall::regQueryValueEx);
    return recorded(record, queryValue(key, valueName, reserved, type, data, dataSize, record));
}

// A key given back is gone even when the call is made to fail.
LSTATUS WINAPI RegCloseKey(HKEY key)
{
    nWinstandin::sCallEntry record(tCall::regCloseKey);
    return recorded(record, closeKey(key, record));
}
}
