// The registry below a simulated device: its hardware key, that key's DeviceProperties subkey
// and the values stored there. Names of keys and values compare without regard to letter case.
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

}  // namespace

extern "C" {

LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD /*options*/, REGSAM /*desired*/, PHKEY result)
{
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
    if (machine.devices[device].removed) {
        return ERROR_KEY_DELETED;
    }
    const DWORD deviceFault = machine.devices[device].faultOf(tCall::regOpenKeyEx);
    if (deviceFault != 0) {
        return static_cast<LSTATUS>(deviceFault);
    }
    if (subKey != nullptr && subKey[0] != '\0') {
        // The only subkey in the simulated tree.
        if (kind != tKeyKind::hardware || !winstandin::detail::sameRegistryName("DeviceProperties", subKey) ||
            !machine.devices[device].devicePropertiesKey) {
            return ERROR_FILE_NOT_FOUND;
        }
        kind = tKeyKind::deviceProperties;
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
LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD dataSize)
{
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
    if (reserved != nullptr || (data != nullptr && dataSize == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    if (machine.devices[found->device].removed) {
        return ERROR_KEY_DELETED;
    }
    const DWORD deviceFault = machine.devices[found->device].faultOf(tCall::regQueryValueEx);
    if (deviceFault != 0) {
        return static_cast<LSTATUS>(deviceFault);
    }
    if (found->kind != tKeyKind::deviceProperties) {
        return missingValue(type);  // the hardware key holds no values
    }
    const char* name = valueName != nullptr ? valueName : "";
    for (const nSimulation::sProperty& property : machine.devices[found->device].properties) {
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

LSTATUS WINAPI RegCloseKey(HKEY key)
{
    const auto ticket = countCall(tCall::regCloseKey);
    tState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    const bool released = winstandin::detail::releaseHandle(machine.keys, key);
    if (ticket.injectedError != 0) {
        return static_cast<LSTATUS>(ticket.injectedError);
    }
    return released ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
}
