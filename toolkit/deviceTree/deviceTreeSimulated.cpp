// The simulated machine of the Windows build: see simulatedCalls.h. Its calls answer as the
// stand-in's do (simulation/winstandin/setupApi.cpp and registry.cpp), call for call: the same
// argument checks in the same order, the same errors, the same device paths.
//
// A call of the machine allocates nothing: the open sets and keys live in fixed tables, so that a
// test that fails the process's allocations (the linked module's shortages) fails the module's
// allocations only, as a system SetupAPI's allocations would not be failed either. The machine is
// guarded by a slim reader/writer lock, which needs no memory either.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>

#include "toolkit/deviceTree/simulatedCalls.h"
#include "values/registryTypes.h"
#include "values/simulatedDevice.h"
#include "values/text.h"

namespace nDeviceTree {

namespace {

// The setup class shown in SP_DEVINFO_DATA::ClassGuid, the stand-in's.
constexpr GUID kSimulatedSetupClass = {0x4d36e97d, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// SetupAPI's own errors, as winerror.h spells them for SetupAPI.
constexpr DWORD kKeyDoesNotExist = 0xE0000204U;
constexpr DWORD kNoSuchDevinst = 0xE000020BU;
// The SPDRP_ codes SetupAPI knows.
constexpr DWORD kRegistryPropertyCount = 0x25;

struct sSimulatedDevice : nValues::sDevice {
    bool removed = false;
    // denyDevicePropertiesReads: its keys refuse RegOpenKeyExA with ERROR_ACCESS_DENIED.
    bool refusesOpens = false;
};

enum class tKeyKind { hardware, deviceProperties, profileHardware, profileDeviceProperties };

struct sOpenSet {
    std::uintptr_t handle = 0;  // 0: the slot is free
    GUID interfaceClass{};
    bool allClasses = false;
    bool presentOnly = false;
    std::size_t onlyDevice = 0;  // with an enumerator: the device it names; else kEveryDevice
    std::size_t firstDevice = 0;
    std::size_t endDevice = 0;  // the devices that existed when the set was made
};

struct sOpenKey {
    std::uintptr_t handle = 0;  // 0: the slot is free
    std::size_t device = 0;
    tKeyKind kind = tKeyKind::hardware;
};

constexpr std::size_t kEveryDevice = static_cast<std::size_t>(-1);
constexpr std::uintptr_t kSetHandleTag = 0x5e7ULL << 40U;
constexpr std::uintptr_t kKeyHandleTag = 0x4e7ULL << 40U;
constexpr std::uintptr_t kTagMask = 0xfffULL << 40U;

struct sMachine {
    SRWLOCK lock = SRWLOCK_INIT;
    // Devices are only added; a cleared tree marks its devices removed and numbers the next ones
    // from firstDevice on, so a handle still open on a removed device stays accountable.
    std::deque<sSimulatedDevice> devices;
    std::size_t firstDevice = 0;
    std::array<sOpenSet, 256> sets{};
    std::array<sOpenKey, 1024> keys{};
    std::uintptr_t nextHandle = 1;
};

// Never destroyed: the module may still call while the process ends.
sMachine& machine()
{
    static sMachine* const gMachine = new sMachine();
    return *gMachine;
}

class tHold {
public:
    tHold() : lock_(&machine().lock) { AcquireSRWLockExclusive(lock_); }
    ~tHold() { ReleaseSRWLockExclusive(lock_); }
    tHold(const tHold&) = delete;
    tHold& operator=(const tHold&) = delete;

private:
    SRWLOCK* lock_;
};

std::atomic<bool> gInstalled{false};

// The system's own registry functions, for keys that are not the simulated machine's.
template <typename tFunction>
tFunction systemFunction(const char* name)
{
    const HMODULE advapi =
        GetModuleHandleA("advapi32.dll") != nullptr ? GetModuleHandleA("advapi32.dll") : LoadLibraryA("advapi32.dll");
    auto* function = reinterpret_cast<tFunction>(reinterpret_cast<void*>(GetProcAddress(advapi, name)));
    if (function == nullptr) {
        std::abort();  // advapi32 without its registry calls: nothing sensible is left to do
    }
    return function;
}

void* handleOf(std::uintptr_t token)
{
    return reinterpret_cast<void*>(token);  // NOLINT(performance-no-int-to-ptr): a token, not an address
}

sOpenSet* findSet(sMachine& state, const void* handle)
{
    const auto token = reinterpret_cast<std::uintptr_t>(handle);
    if (token == 0 || (token & kTagMask) != kSetHandleTag) {
        return nullptr;
    }
    for (sOpenSet& set : state.sets) {
        if (set.handle == token) {
            return &set;
        }
    }
    return nullptr;
}

bool isSimulatedKey(const void* handle)
{
    return (reinterpret_cast<std::uintptr_t>(handle) & kTagMask) == kKeyHandleTag;
}

sOpenKey* findKey(sMachine& state, const void* handle)
{
    const auto token = reinterpret_cast<std::uintptr_t>(handle);
    if (!isSimulatedKey(handle)) {
        return nullptr;
    }
    for (sOpenKey& key : state.keys) {
        if (key.handle == token) {
            return &key;
        }
    }
    return nullptr;
}

// Whether a device of the machine belongs to the set, and one of its interfaces is a member.
bool isMember(const sOpenSet& set, const sSimulatedDevice& device, const nValues::sInterface& interface)
{
    return (set.allClasses || IsEqualGUID(interface.interfaceClass, set.interfaceClass) != 0) &&
           (!set.presentOnly || interface.present) && !device.removed;
}

bool deviceInSet(const sMachine& state, const sOpenSet& set, std::size_t device)
{
    if (device < set.firstDevice || device >= set.endDevice ||
        (set.onlyDevice != kEveryDevice && device != set.onlyDevice)) {
        return false;
    }
    const sSimulatedDevice& owner = state.devices[device];
    return std::any_of(owner.interfaces.begin(), owner.interfaces.end(),
                       [&](const nValues::sInterface& interface) { return isMember(set, owner, interface); });
}

// The device a SP_DEVINFO_DATA names (Reserved carries its number + 1), when the set holds it.
bool deviceOf(const sMachine& state, const sOpenSet& set, const SP_DEVINFO_DATA& data, std::size_t& number)
{
    if (data.Reserved == 0 || data.Reserved > state.devices.size()) {
        return false;
    }
    number = data.Reserved - 1;
    return deviceInSet(state, set, number);
}

// As the stand-in: 0, ERROR_INVALID_HANDLE for a set never handed out, ERROR_INVALID_PARAMETER
// for device data missing, of another size or of a device the set does not hold.
DWORD deviceOfSet(sMachine& state, HDEVINFO set, const SP_DEVINFO_DATA* device, std::size_t& number)
{
    const sOpenSet* found = findSet(state, set);
    if (found == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    if (device == nullptr || device->cbSize != sizeof(SP_DEVINFO_DATA) || !deviceOf(state, *found, *device, number)) {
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

BOOL failed(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

HKEY failedKey(DWORD error)
{
    SetLastError(error);
    return static_cast<HKEY>(INVALID_HANDLE_VALUE);
}

// Only the rights to read, as for an ordinary user on a device's keys; the view and "whatever
// is granted" are no rights.
bool accessGranted(REGSAM desired)
{
    constexpr REGSAM kNotRights = KEY_WOW64_64KEY | KEY_WOW64_32KEY | MAXIMUM_ALLOWED;
    return (desired & ~static_cast<REGSAM>(KEY_READ | kNotRights)) == 0;
}

// A key slot taken; 0 when every slot is in use.
HKEY openKeyHandle(sMachine& state, std::size_t device, tKeyKind kind)
{
    for (sOpenKey& key : state.keys) {
        if (key.handle == 0) {
            key = {kKeyHandleTag | state.nextHandle++, device, kind};
            return static_cast<HKEY>(handleOf(key.handle));
        }
    }
    return nullptr;
}

// \\?\<instance id in lower case, \ as #>#{class}[\<reference string in lower case>]
std::string devicePath(const sSimulatedDevice& owner, const nValues::sInterface& interface)
{
    std::string path = "\\\\?\\";
    for (const char c : owner.name) {
        path += c == '\\' ? '#' : nValues::asciiLower(c);
    }
    path += '#';
    path += nValues::guidText(interface.interfaceClass);
    if (!interface.reference.empty()) {
        path += '\\';
        path += nValues::asciiLower(interface.reference);
    }
    return path;
}

// The length of that path, without building it (nothing is allocated in a call).
std::size_t devicePathLength(const sSimulatedDevice& owner, const nValues::sInterface& interface)
{
    const std::size_t reference = interface.reference.empty() ? 0 : 1 + interface.reference.size();
    return 4 + owner.name.size() + 1 + (nValues::kGuidTextSize - 1) + reference;
}

void writeDevicePath(const sSimulatedDevice& owner, const nValues::sInterface& interface, char* out)
{
    const char prefix[] = "\\\\?\\";
    out = std::copy(prefix, prefix + 4, out);
    for (const char c : owner.name) {
        *out++ = c == '\\' ? '#' : nValues::asciiLower(c);
    }
    *out++ = '#';
    char classText[nValues::kGuidTextSize];
    nValues::formatGuid(interface.interfaceClass, classText);
    out = std::copy(classText, classText + nValues::kGuidTextSize - 1, out);
    if (!interface.reference.empty()) {
        *out++ = '\\';
        for (const char c : interface.reference) {
            *out++ = c == '\\' ? '\\' : nValues::asciiLower(c);
        }
    }
    *out = '\0';
}

// The SetupAPI calls.

HDEVINFO WINAPI simulatedGetClassDevs(const GUID* classGuid, PCSTR enumerator, HWND /*parent*/, DWORD flags)
{
    if ((flags & DIGCF_DEVICEINTERFACE) == 0) {
        SetLastError(ERROR_INVALID_FLAGS);  // only the interface enumeration is simulated
        return INVALID_HANDLE_VALUE;
    }
    const bool allClasses = (flags & DIGCF_ALLCLASSES) != 0;
    if (classGuid == nullptr && !allClasses) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    sMachine& state = machine();
    const tHold hold;
    std::size_t onlyDevice = kEveryDevice;
    if (enumerator != nullptr && enumerator[0] != '\0') {
        // With DIGCF_DEVICEINTERFACE an enumerator names one device instance.
        onlyDevice = state.devices.size();
        for (std::size_t d = state.firstDevice; d < state.devices.size(); ++d) {
            if (nValues::sameIgnoringCase(state.devices[d].name.c_str(), enumerator)) {
                onlyDevice = d;
                break;
            }
        }
    }
    for (sOpenSet& set : state.sets) {
        if (set.handle == 0) {
            set.handle = kSetHandleTag | state.nextHandle++;
            set.interfaceClass = classGuid != nullptr ? *classGuid : GUID{};
            set.allClasses = allClasses;
            set.presentOnly = (flags & DIGCF_PRESENT) != 0;
            set.onlyDevice = onlyDevice;
            set.firstDevice = state.firstDevice;
            set.endDevice = state.devices.size();
            return handleOf(set.handle);
        }
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
}

BOOL WINAPI simulatedEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA device, const GUID* interfaceClass,
                                          DWORD memberIndex, PSP_DEVICE_INTERFACE_DATA interfaceData)
{
    sMachine& state = machine();
    const tHold hold;
    const sOpenSet* found = findSet(state, set);
    if (found == nullptr) {
        return failed(ERROR_INVALID_HANDLE);
    }
    if (interfaceData == nullptr || interfaceClass == nullptr ||
        interfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
        return failed(ERROR_INVALID_PARAMETER);
    }
    std::size_t onlyDevice = kEveryDevice;
    if (device != nullptr &&
        (device->cbSize != sizeof(SP_DEVINFO_DATA) || !deviceOf(state, *found, *device, onlyDevice))) {
        return failed(ERROR_INVALID_PARAMETER);
    }
    DWORD seen = 0;
    for (std::size_t d = found->firstDevice; d < found->endDevice; ++d) {
        if ((found->onlyDevice != kEveryDevice && d != found->onlyDevice) ||
            (onlyDevice != kEveryDevice && d != onlyDevice)) {
            continue;
        }
        const sSimulatedDevice& owner = state.devices[d];
        for (std::size_t i = 0; i < owner.interfaces.size(); ++i) {
            const nValues::sInterface& interface = owner.interfaces[i];
            if (!isMember(*found, owner, interface) || IsEqualGUID(interface.interfaceClass, *interfaceClass) == 0) {
                continue;
            }
            if (seen++ == memberIndex) {
                interfaceData->InterfaceClassGuid = interface.interfaceClass;
                interfaceData->Flags = interface.present ? SPINT_ACTIVE : 0;
                // The device's number and the interface's, both + 1.
                interfaceData->Reserved = ((d + 1) << 16U) | (i + 1);
                return TRUE;
            }
        }
    }
    return failed(ERROR_NO_MORE_ITEMS);
}

// The interface an SP_DEVICE_INTERFACE_DATA of the set names.
bool interfaceOf(const sMachine& state, const sOpenSet& set, const SP_DEVICE_INTERFACE_DATA& data, std::size_t& device,
                 std::size_t& interface)
{
    const ULONG_PTR reserved = data.Reserved;
    if ((reserved >> 16U) == 0 || (reserved & 0xffffU) == 0) {
        return false;
    }
    device = (reserved >> 16U) - 1;
    interface = (reserved & 0xffffU) - 1;
    return device < state.devices.size() && interface < state.devices[device].interfaces.size() &&
           deviceInSet(state, set, device) &&
           isMember(set, state.devices[device], state.devices[device].interfaces[interface]);
}

BOOL WINAPI simulatedGetDeviceInterfaceDetail(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                              PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD detailSize,
                                              PDWORD requiredSize, PSP_DEVINFO_DATA device)
{
    sMachine& state = machine();
    const tHold hold;
    const sOpenSet* found = findSet(state, set);
    if (found == nullptr) {
        return failed(ERROR_INVALID_HANDLE);
    }
    std::size_t number = 0;
    std::size_t index = 0;
    if (interfaceData == nullptr || interfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) ||
        !interfaceOf(state, *found, *interfaceData, number, index)) {
        return failed(ERROR_INVALID_PARAMETER);
    }
    if ((detail != nullptr && detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) ||
        (detail == nullptr && detailSize != 0)) {
        return failed(ERROR_INVALID_USER_BUFFER);
    }
    const sSimulatedDevice& owner = state.devices[number];
    const nValues::sInterface& interface = owner.interfaces[index];
    const auto required = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) +
                                             devicePathLength(owner, interface) + 1);
    // As Wine: device data of another size is ignored, neither filled nor refused.
    if (device != nullptr && device->cbSize == sizeof(SP_DEVINFO_DATA)) {
        describeDevice(number, *device);
    }
    if (requiredSize != nullptr) {
        *requiredSize = required;
    }
    if (detail == nullptr || detailSize < required) {
        return failed(ERROR_INSUFFICIENT_BUFFER);
    }
    writeDevicePath(owner, interface, detail->DevicePath);
    return TRUE;
}

HKEY WINAPI simulatedOpenDevRegKey(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD scope, DWORD /*hwProfile*/,
                                   DWORD keyType, REGSAM desired)
{
    sMachine& state = machine();
    const tHold hold;
    std::size_t number = 0;
    const DWORD notFound = deviceOfSet(state, set, device, number);
    if (notFound != 0) {
        return failedKey(notFound);
    }
    if ((scope != DICS_FLAG_GLOBAL && scope != DICS_FLAG_CONFIGSPECIFIC) ||
        (keyType != DIREG_DEV && keyType != DIREG_DRV)) {
        return failedKey(ERROR_INVALID_FLAGS);
    }
    const sSimulatedDevice& owner = state.devices[number];
    if (owner.removed) {
        return failedKey(kNoSuchDevinst);
    }
    // No driver, hence no driver key; the hardware key is opened, never created.
    if (keyType == DIREG_DRV || !owner.hardwareKey) {
        return failedKey(kKeyDoesNotExist);
    }
    if (!accessGranted(desired)) {
        return failedKey(ERROR_ACCESS_DENIED);
    }
    const HKEY key =
        openKeyHandle(state, number, scope == DICS_FLAG_GLOBAL ? tKeyKind::hardware : tKeyKind::profileHardware);
    return key != nullptr ? key : failedKey(ERROR_NOT_ENOUGH_MEMORY);
}

BOOL WINAPI simulatedDestroyDeviceInfoList(HDEVINFO set)
{
    sMachine& state = machine();
    const tHold hold;
    sOpenSet* found = findSet(state, set);
    if (found == nullptr) {
        return failed(ERROR_INVALID_HANDLE);
    }
    *found = sOpenSet{};
    return TRUE;
}

BOOL WINAPI simulatedEnumDeviceInfo(HDEVINFO set, DWORD memberIndex, PSP_DEVINFO_DATA device)
{
    sMachine& state = machine();
    const tHold hold;
    const sOpenSet* found = findSet(state, set);
    if (found == nullptr) {
        return failed(ERROR_INVALID_HANDLE);
    }
    if (device == nullptr || device->cbSize != sizeof(SP_DEVINFO_DATA)) {
        return failed(ERROR_INVALID_USER_BUFFER);
    }
    DWORD seen = 0;
    for (std::size_t d = found->firstDevice; d < found->endDevice; ++d) {
        if (deviceInSet(state, *found, d) && seen++ == memberIndex) {
            describeDevice(d, *device);
            return TRUE;
        }
    }
    return failed(ERROR_NO_MORE_ITEMS);
}

BOOL WINAPI simulatedGetDeviceInstanceId(HDEVINFO set, PSP_DEVINFO_DATA device, PSTR instanceId, DWORD instanceIdSize,
                                         PDWORD requiredSize)
{
    sMachine& state = machine();
    const tHold hold;
    std::size_t number = 0;
    const DWORD notFound = deviceOfSet(state, set, device, number);
    if (notFound != 0) {
        return failed(notFound);
    }
    const std::string& id = state.devices[number].name;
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

BOOL WINAPI simulatedGetDeviceRegistryProperty(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD property,
                                               PDWORD propertyType, PBYTE propertyBuffer, DWORD propertyBufferSize,
                                               PDWORD requiredSize)
{
    sMachine& state = machine();
    const tHold hold;
    std::size_t number = 0;
    const DWORD notFound = deviceOfSet(state, set, device, number);
    if (notFound != 0) {
        return failed(notFound);
    }
    if (property >= kRegistryPropertyCount || (propertyBuffer == nullptr && propertyBufferSize != 0)) {
        return failed(ERROR_INVALID_DATA);
    }
    const sSimulatedDevice& owner = state.devices[number];
    if (owner.removed) {
        return failed(kNoSuchDevinst);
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

// The registry calls: the simulated machine's keys, and any other key passed on to the system.

const std::vector<nValues::sProperty>* valuesOf(const sSimulatedDevice& device, tKeyKind kind)
{
    if (kind == tKeyKind::deviceProperties) {
        return &device.properties;
    }
    if (kind == tKeyKind::profileDeviceProperties) {
        return &device.profileProperties;
    }
    return nullptr;  // the hardware keys hold no values
}

LSTATUS WINAPI simulatedRegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result)
{
    if (!isSimulatedKey(key)) {
        static const auto system = systemFunction<decltype(&RegOpenKeyExA)>("RegOpenKeyExA");
        return system(key, subKey, options, desired, result);
    }
    if (result == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;  // as Wine: a failed open leaves a null key
    sMachine& state = machine();
    const tHold hold;
    const sOpenKey* parent = findKey(state, key);
    if (parent == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    const std::size_t device = parent->device;
    tKeyKind kind = parent->kind;
    const sSimulatedDevice& node = state.devices[device];
    if (node.removed) {
        return ERROR_KEY_DELETED;
    }
    if (node.refusesOpens) {
        return ERROR_ACCESS_DENIED;
    }
    if (subKey != nullptr && subKey[0] != '\0') {
        // The only subkey of the simulated tree.
        const bool global = parent->kind == tKeyKind::hardware && node.devicePropertiesKey;
        const bool profile = parent->kind == tKeyKind::profileHardware && node.profileDevicePropertiesKey;
        if (!nValues::sameIgnoringCase(subKey, nCommon::kDevicePropertiesKey) || (!global && !profile)) {
            return ERROR_FILE_NOT_FOUND;
        }
        kind = global ? tKeyKind::deviceProperties : tKeyKind::profileDeviceProperties;
    }
    if (!accessGranted(desired)) {
        return ERROR_ACCESS_DENIED;
    }
    const HKEY opened = openKeyHandle(state, device, kind);
    if (opened == nullptr) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    *result = opened;
    return ERROR_SUCCESS;
}

// As Wine and the stand-in: a missing value reports REG_NONE; a value that does not fit returns
// ERROR_MORE_DATA with the buffer untouched and the type and size reported; a string that fits
// gets a NUL appended when it lacks one and the buffer has room, never counted in the size.
LSTATUS WINAPI simulatedRegQueryValueEx(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                        LPDWORD dataSize)
{
    if (!isSimulatedKey(key)) {
        static const auto system = systemFunction<decltype(&RegQueryValueExA)>("RegQueryValueExA");
        return system(key, valueName, reserved, type, data, dataSize);
    }
    sMachine& state = machine();
    const tHold hold;
    const sOpenKey* found = findKey(state, key);
    if (found == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    if (reserved != nullptr || (data != nullptr && dataSize == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    const sSimulatedDevice& node = state.devices[found->device];
    if (node.removed) {
        return ERROR_KEY_DELETED;
    }
    const std::vector<nValues::sProperty>* values = valuesOf(node, found->kind);
    const char* name = valueName != nullptr ? valueName : "";
    for (std::size_t at = 0; values != nullptr && at < values->size(); ++at) {
        const nValues::sProperty& property = (*values)[at];
        if (!nValues::sameIgnoringCase(property.name.c_str(), name)) {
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
    if (type != nullptr) {
        *type = REG_NONE;
    }
    return ERROR_FILE_NOT_FOUND;
}

// A value of a DeviceProperties key by its index, in the order it was stored, as RegEnumValueA:
// ERROR_MORE_DATA when the name or the data does not fit.
LSTATUS WINAPI simulatedRegEnumValue(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameSize, LPDWORD reserved,
                                     LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    if (!isSimulatedKey(key)) {
        static const auto system = systemFunction<decltype(&RegEnumValueA)>("RegEnumValueA");
        return system(key, index, valueName, valueNameSize, reserved, type, data, dataSize);
    }
    sMachine& state = machine();
    const tHold hold;
    const sOpenKey* found = findKey(state, key);
    if (found == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    if (valueName == nullptr || valueNameSize == nullptr || reserved != nullptr ||
        (data != nullptr && dataSize == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    const sSimulatedDevice& node = state.devices[found->device];
    if (node.removed) {
        return ERROR_KEY_DELETED;
    }
    const std::vector<nValues::sProperty>* values = valuesOf(node, found->kind);
    if (values == nullptr || index >= values->size()) {
        return ERROR_NO_MORE_ITEMS;
    }
    const nValues::sProperty& property = (*values)[index];
    const auto size = static_cast<DWORD>(property.value.bytes.size());
    if (*valueNameSize <= property.name.size()) {
        return ERROR_MORE_DATA;
    }
    std::memcpy(valueName, property.name.c_str(), property.name.size() + 1);
    *valueNameSize = static_cast<DWORD>(property.name.size());
    if (type != nullptr) {
        *type = property.value.type;
    }
    if (data != nullptr && *dataSize < size) {
        *dataSize = size;
        return ERROR_MORE_DATA;
    }
    if (data != nullptr && size != 0) {
        std::memcpy(data, property.value.bytes.data(), size);
    }
    if (dataSize != nullptr) {
        *dataSize = size;
    }
    return ERROR_SUCCESS;
}

LSTATUS WINAPI simulatedRegCloseKey(HKEY key)
{
    if (!isSimulatedKey(key)) {
        static const auto system = systemFunction<decltype(&RegCloseKey)>("RegCloseKey");
        return system(key);
    }
    sMachine& state = machine();
    const tHold hold;
    sOpenKey* found = findKey(state, key);
    if (found == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    *found = sOpenKey{};
    return ERROR_SUCCESS;
}

// The tree that builds the simulated machine.
class tSimulatedDeviceTree final : public tDeviceTree {
public:
    tSimulatedDeviceTree() { clear(); }

    int addDevice() override
    {
        sMachine& state = machine();
        const tHold hold;
        char id[nValues::kSimulatedInstanceIdSize];
        nValues::formatSimulatedInstanceId(state.devices.size() - state.firstDevice, id);
        state.devices.emplace_back();
        state.devices.back().name = id;
        return static_cast<int>(state.devices.size() - 1 - state.firstDevice);
    }

    void addInterface(int device, const GUID& interfaceClass, bool present, const std::string& referenceString) override
    {
        const tHold hold;
        sSimulatedDevice& node = deviceAt(device);
        // As Wine and the stand-in: a device's interfaces come by reference string, letter case
        // aside, not in the order they were made.
        auto place = node.interfaces.begin();
        while (place != node.interfaces.end() && !nValues::beforeIgnoringCase(referenceString, place->reference)) {
            ++place;
        }
        place = node.interfaces.insert(place, {interfaceClass, present, referenceString, std::string()});
        place->path = devicePath(node, *place);
    }

    void addHardwareKey(int device) override
    {
        const tHold hold;
        deviceAt(device).hardwareKey = true;
    }

    // The device with its DeviceProperties key (and so its hardware key).
    static sSimulatedDevice& withDevicePropertiesKey(int device)
    {
        sSimulatedDevice& node = deviceAt(device);
        node.hardwareKey = true;
        node.devicePropertiesKey = true;
        return node;
    }

    void addDevicePropertiesKey(int device) override
    {
        const tHold hold;
        withDevicePropertiesKey(device);
    }

    void setProperty(int device, const std::string& name, const nValues::sRegistryValue& value) override
    {
        const tHold hold;
        store(withDevicePropertiesKey(device).properties, name, value);
    }

    void setRegistryProperty(int device, DWORD property, const nValues::sRegistryValue& value) override
    {
        // As the system's tree: SetupAPI stores these properties as REG_SZ only.
        if (value.type != REG_SZ) {
            throw std::invalid_argument("device tree: SetupAPI sets registry property " + std::to_string(property) +
                                        " as REG_SZ only, not as type " + std::to_string(value.type));
        }
        const tHold hold;
        sSimulatedDevice& node = deviceAt(device);
        for (nValues::sRegistryProperty& stored : node.registryProperties) {
            if (stored.property == property) {
                stored.value = value;
                return;
            }
        }
        node.registryProperties.push_back({property, value});
    }

    void denyDevicePropertiesReads(int device) override
    {
        const tHold hold;
        withDevicePropertiesKey(device).refusesOpens = true;
    }

    // The process is an ordinary user on every key of the machine already.
    void grantOnlyReadsOfDeviceProperties(int device) override { addDevicePropertiesKey(device); }

    void addProfileDevicePropertiesKey(int device) override
    {
        const tHold hold;
        sSimulatedDevice& node = deviceAt(device);
        node.hardwareKey = true;
        node.profileDevicePropertiesKey = true;
    }

    void setProfileProperty(int device, const std::string& name, const nValues::sRegistryValue& value) override
    {
        const tHold hold;
        sSimulatedDevice& node = deviceAt(device);
        node.hardwareKey = true;
        node.profileDevicePropertiesKey = true;
        store(node.profileProperties, name, value);
    }

    // Open handles stay, on devices marked removed.
    void clear() override
    {
        sMachine& state = machine();
        const tHold hold;
        for (sSimulatedDevice& device : state.devices) {
            device.removed = true;
        }
        state.firstDevice = state.devices.size();
    }

private:
    static sSimulatedDevice& deviceAt(int device)
    {
        sMachine& state = machine();
        if (device < 0 || state.firstDevice + static_cast<std::size_t>(device) >= state.devices.size()) {
            throw std::out_of_range("device tree: no device " + std::to_string(device));
        }
        return state.devices[state.firstDevice + static_cast<std::size_t>(device)];
    }

    // A value stored again under its name (any letter case) replaces the old one in its place.
    static void store(std::vector<nValues::sProperty>& values, const std::string& name,
                      const nValues::sRegistryValue& value)
    {
        for (nValues::sProperty& stored : values) {
            if (nValues::sameIgnoringCase(stored.name.c_str(), name.c_str())) {
                stored.value = value;
                return;
            }
        }
        values.push_back({name, value});
    }
};

}  // namespace

const std::vector<sSimulatedCall>& simulatedCalls()
{
    static const std::vector<sSimulatedCall> kCalls = {
        {"SETUPAPI.dll", "SetupDiGetClassDevsA", reinterpret_cast<void*>(&simulatedGetClassDevs)},
        {"SETUPAPI.dll", "SetupDiEnumDeviceInterfaces", reinterpret_cast<void*>(&simulatedEnumDeviceInterfaces)},
        {"SETUPAPI.dll", "SetupDiGetDeviceInterfaceDetailA",
         reinterpret_cast<void*>(&simulatedGetDeviceInterfaceDetail)},
        {"SETUPAPI.dll", "SetupDiOpenDevRegKey", reinterpret_cast<void*>(&simulatedOpenDevRegKey)},
        {"SETUPAPI.dll", "SetupDiDestroyDeviceInfoList", reinterpret_cast<void*>(&simulatedDestroyDeviceInfoList)},
        {"SETUPAPI.dll", "SetupDiEnumDeviceInfo", reinterpret_cast<void*>(&simulatedEnumDeviceInfo)},
        {"SETUPAPI.dll", "SetupDiGetDeviceInstanceIdA", reinterpret_cast<void*>(&simulatedGetDeviceInstanceId)},
        {"SETUPAPI.dll", "SetupDiGetDeviceRegistryPropertyA",
         reinterpret_cast<void*>(&simulatedGetDeviceRegistryProperty)},
        {"ADVAPI32.dll", "RegOpenKeyExA", reinterpret_cast<void*>(&simulatedRegOpenKeyEx)},
        {"ADVAPI32.dll", "RegQueryValueExA", reinterpret_cast<void*>(&simulatedRegQueryValueEx)},
        {"ADVAPI32.dll", "RegEnumValueA", reinterpret_cast<void*>(&simulatedRegEnumValue)},
        {"ADVAPI32.dll", "RegCloseKey", reinterpret_cast<void*>(&simulatedRegCloseKey)},
    };
    return kCalls;
}

void noteSimulatedCallsInstalled() noexcept
{
    gInstalled = true;
}

bool simulatedCallsInstalled() noexcept
{
    return gInstalled;
}

std::unique_ptr<tDeviceTree> makeSimulatedDeviceTree()
{
    if (!simulatedCallsInstalled()) {
        throw std::runtime_error(
            "device tree: VOPXILUR_DEVICE_SOURCE=simulated, but this program's SetupAPI and registry imports were "
            "not pointed at the simulated machine (a test program links vopxilur_simulated_device_source)");
    }
    return std::make_unique<tSimulatedDeviceTree>();
}

std::vector<nValues::sDevice> simulatedMachineDevices()
{
    sMachine& state = machine();
    const tHold hold;
    std::vector<nValues::sDevice> result;
    for (std::size_t d = state.firstDevice; d < state.devices.size(); ++d) {
        nValues::sDevice device = state.devices[d];
        const auto others = std::remove_if(device.interfaces.begin(), device.interfaces.end(),
                                           [](const nValues::sInterface& interface) {
                                               return interface.interfaceClass != nCommon::kPxieInterfaceClass &&
                                                      interface.interfaceClass != kUnrelatedInterfaceClass;
                                           });
        device.interfaces.erase(others, device.interfaces.end());
        result.push_back(std::move(device));
    }
    return result;
}

sSimulatedHandles openSimulatedHandles()
{
    sMachine& state = machine();
    const tHold hold;
    sSimulatedHandles open{0, 0};
    for (const sOpenSet& set : state.sets) {
        open.sets += set.handle != 0 ? 1 : 0;
    }
    for (const sOpenKey& key : state.keys) {
        open.keys += key.handle != 0 ? 1 : 0;
    }
    return open;
}

}  // namespace nDeviceTree
