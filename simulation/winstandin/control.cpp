// The stand-in's state and its control interface.
#include <setupapi.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "state.h"
#include "values/simulatedDevice.h"
#include "values/text.h"
#include "winstandin/control.h"

namespace nWinstandin {

tStructuredException::~tStructuredException() = default;

namespace {

struct sCallInfo {
    const char* name;
    bool canFail;
};

#define WINSTANDIN_CALL_INFO(call, name, canFail) {name, canFail},
constexpr std::array<sCallInfo, kCallCount> kCalls = {{WINSTANDIN_CALLS(WINSTANDIN_CALL_INFO)}};
#undef WINSTANDIN_CALL_INFO

std::size_t indexOf(tCall call)
{
    return static_cast<std::size_t>(call);
}

}  // namespace

sState& state() noexcept
{
    alignas(sState) static unsigned char storage[sizeof(sState)];
    static sState* const machine = ::new (static_cast<void*>(storage)) sState();
    return *machine;
}

sCallTicket countCall(tCall call) noexcept
{
    sState& machine = state();
    const std::uint64_t number = machine.counts[indexOf(call)].fetch_add(1, std::memory_order_relaxed) + 1;
    sFault& fault = machine.faults[indexOf(call)];
    if (!fault.armed.load(std::memory_order_relaxed)) {
        return {number, 0};
    }
    const std::uint64_t sinceArming = number - fault.countAtArming.load(std::memory_order_relaxed);
    const std::uint64_t nth = fault.nth.load(std::memory_order_relaxed);
    const bool fails = fault.fromNthOn.load(std::memory_order_relaxed) ? sinceArming >= nth : sinceArming == nth;
    return {number, fails ? fault.error.load(std::memory_order_relaxed) : 0};
}

std::uintptr_t makeHandle(sState& machine, std::uintptr_t tag) noexcept
{
    const std::uintptr_t serial = machine.nextHandle++;
    return tag | (serial << 4U);
}

sOpenSet* findSet(sState& machine, const void* handle) noexcept
{
    for (sOpenSet& set : machine.sets) {
        if (set.handle == reinterpret_cast<std::uintptr_t>(handle)) {
            return &set;
        }
    }
    return nullptr;
}

void noteBadClose(sState& machine, tCall call, const void* handle, std::uint64_t number) noexcept
{
    try {
        machine.badCloses.push_back({call, reinterpret_cast<std::uintptr_t>(handle), number});
    } catch (const std::bad_alloc&) {
        static_cast<void>(std::fputs("winstandin: no memory to note a close of a handle never handed out\n", stderr));
        std::abort();
    }
}

bool accessGranted(const sState& machine, REGSAM desired) noexcept
{
    // Not rights: which view of the registry, and "whatever is granted".
    constexpr REGSAM kNotRights = KEY_WOW64_64KEY | KEY_WOW64_32KEY | MAXIMUM_ALLOWED;
    return machine.elevated.load(std::memory_order_relaxed) || (desired & ~(KEY_READ | kNotRights)) == 0;
}

const char* keyKindName(tKeyKind kind) noexcept
{
    switch (kind) {
        case tKeyKind::hardware:
            return "hardware key";
        case tKeyKind::deviceProperties:
            return "DeviceProperties";
        case tKeyKind::profileHardware:
            return "configuration-specific hardware key";
        case tKeyKind::profileDeviceProperties:
            return "DeviceProperties of the configuration-specific key";
    }
    return "key";
}

void sCallEntry::setName(const char* text) noexcept
{
    // Only what is kept needs its name.
    if (!state().recording.load(std::memory_order_relaxed)) {
        return;
    }
    if (text == nullptr) {
        name[0] = '\0';
        return;
    }
    static_cast<void>(std::snprintf(name, sizeof name, "%s", text));
}

void recordCall(const sCallEntry& call) noexcept
{
    sState& machine = state();
    if (!machine.recording.load(std::memory_order_relaxed)) {
        return;
    }
    const std::lock_guard<std::mutex> hold(machine.mutex);
    try {
        machine.calls.push_back(call);
    } catch (const std::bad_alloc&) {
        static_cast<void>(std::fputs("winstandin: no memory to record a call\n", stderr));
        std::abort();
    }
}

sOpenKey* findKey(sState& machine, const void* handle) noexcept
{
    for (sOpenKey& key : machine.keys) {
        if (key.handle == reinterpret_cast<std::uintptr_t>(handle)) {
            return &key;
        }
    }
    return nullptr;
}

bool sameRegistryName(const char* stored, const char* asked) noexcept
{
    return nValues::sameIgnoringCase(stored, asked);
}

bool sameRegistryName(const std::string& stored, const char* asked) noexcept
{
    return sameRegistryName(stored.c_str(), asked);
}

const char* callName(tCall call)
{
    const auto index = static_cast<std::size_t>(call);
    return index < kCallCount ? kCalls[index].name : "unknown call";
}

bool canFail(tCall call)
{
    const auto index = static_cast<std::size_t>(call);
    return index < kCallCount && kCalls[index].canFail;
}

void reset()
{
    sState& machine = state();
    clearFaults();
    resetCallCounts();
    clearCriticalSectionFaults();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    // Swapped out rather than cleared, so that their storage is given back too.
    std::vector<sDeviceRecord>().swap(machine.devices);
    machine.firstDevice = 0;
    tRuntimeVector<sOpenSet>().swap(machine.sets);
    tRuntimeVector<sOpenKey>().swap(machine.keys);
    tRuntimeVector<sBadClose>().swap(machine.badCloses);
    tRuntimeVector<sCallEntry>().swap(machine.calls);
    machine.recording.store(false, std::memory_order_relaxed);
    machine.elevated.store(false, std::memory_order_relaxed);
}

namespace {

// Whether `device` numbers a device of the machine as it is (removed ones do not count).
bool hasDevice(const sState& machine, int device)
{
    return device >= 0 && static_cast<std::size_t>(device) < machine.devices.size() - machine.firstDevice;
}

sDeviceRecord& deviceAt(sState& machine, int device)
{
    if (!hasDevice(machine, device)) {
        throw std::out_of_range("winstandin: no device " + std::to_string(device));
    }
    return machine.devices[machine.firstDevice + static_cast<std::size_t>(device)];
}

bool arm(tCall call, unsigned nth, DWORD error, bool fromNthOn)
{
    if (!canFail(call) || nth == 0) {
        return false;
    }
    sState& machine = state();
    sFault& fault = machine.faults[static_cast<std::size_t>(call)];
    fault.armed.store(false, std::memory_order_relaxed);
    fault.countAtArming.store(machine.counts[static_cast<std::size_t>(call)].load(std::memory_order_relaxed),
                              std::memory_order_relaxed);
    fault.nth.store(nth, std::memory_order_relaxed);
    fault.error.store(error, std::memory_order_relaxed);
    fault.fromNthOn.store(fromNthOn, std::memory_order_relaxed);
    fault.armed.store(true, std::memory_order_relaxed);
    return true;
}

}  // namespace

int addDevice()
{
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    char id[nValues::kSimulatedInstanceIdSize];
    const std::size_t number = machine.devices.size() - machine.firstDevice;
    nValues::formatSimulatedInstanceId(number, id);
    sDeviceRecord device;
    device.name = id;
    machine.devices.push_back(std::move(device));
    return static_cast<int>(number);
}

void removeAllDevices()
{
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    for (sDeviceRecord& device : machine.devices) {
        device.removed = true;
    }
    machine.firstDevice = machine.devices.size();
}

void addInterface(int device, const GUID& interfaceClass, bool present, const std::string& referenceString)
{
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    // Wine enumerates the interfaces of one device by reference string, letter case aside (it
    // keeps them as registry subkeys), not in the order they were made; so does the stand-in.
    std::vector<nValues::sInterface>& interfaces = deviceAt(machine, device).interfaces;
    auto place = interfaces.begin();
    while (place != interfaces.end() && !nValues::beforeIgnoringCase(referenceString, place->reference)) {
        ++place;
    }
    interfaces.insert(place, {interfaceClass, present, referenceString, ""});
}

void addHardwareKey(int device)
{
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    deviceAt(machine, device).hardwareKey = true;
}

void addDevicePropertiesKey(int device)
{
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    sDeviceRecord& node = deviceAt(machine, device);
    node.hardwareKey = true;
    node.devicePropertiesKey = true;
}

void setProperty(int device, const std::string& name, DWORD type, const std::vector<std::uint8_t>& bytes)
{
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    sDeviceRecord& node = deviceAt(machine, device);
    node.hardwareKey = true;
    node.devicePropertiesKey = true;
    for (nValues::sProperty& property : node.properties) {
        if (sameRegistryName(property.name, name.c_str())) {
            property.value = {type, bytes};
            return;
        }
    }
    node.properties.push_back({name, {type, bytes}});
}

void setRegistryProperty(int device, DWORD property, DWORD type, const std::vector<std::uint8_t>& bytes)
{
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    sDeviceRecord& node = deviceAt(machine, device);
    for (nValues::sRegistryProperty& stored : node.registryProperties) {
        if (stored.property == property) {
            stored.value = {type, bytes};
            return;
        }
    }
    node.registryProperties.push_back({property, {type, bytes}});
}

std::string instanceId(int device)
{
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    return deviceAt(machine, device).name;
}

std::vector<nValues::sDevice> devices()
{
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    std::vector<nValues::sDevice> views;
    for (std::size_t d = machine.firstDevice; d < machine.devices.size(); ++d) {
        const sDeviceRecord& device = machine.devices[d];
        nValues::sDevice view = static_cast<const nValues::sDevice&>(device);
        for (nValues::sInterface& interface : view.interfaces) {
            std::string path(devicePathLength(device, interface) + 1, '\0');
            writeDevicePath(device, interface, path.data());
            path.pop_back();
            interface.path = std::move(path);
        }
        views.push_back(std::move(view));
    }
    return views;
}

bool failCall(tCall call, unsigned nth, DWORD error)
{
    return arm(call, nth, error, false);
}

bool failCallsFrom(tCall call, unsigned nth, DWORD error)
{
    return arm(call, nth, error, true);
}

bool failDeviceCalls(int device, tCall call, DWORD error)
{
    if (call != tCall::setupDiOpenDevRegKey && call != tCall::regOpenKeyEx && call != tCall::regQueryValueEx &&
        call != tCall::setupDiGetDeviceRegistryProperty) {
        return false;
    }
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    if (!hasDevice(machine, device)) {
        return false;
    }
    deviceAt(machine, device).callFaults[static_cast<std::size_t>(call)] = error;
    return true;
}

bool failRegistryPropertyRead(int device, DWORD property, DWORD error)
{
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    if (!hasDevice(machine, device) || property >= kRegistryPropertyCount) {
        return false;
    }
    deviceAt(machine, device).registryPropertyFaults[property] = error;
    return true;
}

void clearFaults()
{
    sState& machine = state();
    for (sFault& fault : machine.faults) {
        fault.armed.store(false, std::memory_order_relaxed);
    }
    const std::lock_guard<std::mutex> hold(machine.mutex);
    for (sDeviceRecord& device : machine.devices) {
        device.callFaults.fill(0);
        device.valueFaults.clear();
        device.registryPropertyFaults.fill(0);
    }
}

bool failValueQueries(int device, const std::string& valueName, DWORD error)
{
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    if (!hasDevice(machine, device)) {
        return false;
    }
    deviceAt(machine, device).valueFaults.emplace_back(valueName, error);
    return true;
}

void setElevated(bool elevated)
{
    state().elevated.store(elevated, std::memory_order_relaxed);
}

void addProfileDevicePropertiesKey(int device)
{
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    sDeviceRecord& node = deviceAt(machine, device);
    node.hardwareKey = true;
    node.profileDevicePropertiesKey = true;
}

void setProfileProperty(int device, const std::string& name, DWORD type, const std::vector<std::uint8_t>& bytes)
{
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    sDeviceRecord& node = deviceAt(machine, device);
    node.hardwareKey = true;
    node.profileDevicePropertiesKey = true;
    for (nValues::sProperty& property : node.profileProperties) {
        if (sameRegistryName(property.name, name.c_str())) {
            property.value = {type, bytes};
            return;
        }
    }
    node.profileProperties.push_back({name, {type, bytes}});
}

void recordCalls(bool on)
{
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    machine.calls.clear();
    machine.recording.store(on, std::memory_order_relaxed);
}

namespace {

std::string describeCall(const sCallEntry& call)
{
    char text[160];
    const char* name = callName(call.call);
    switch (call.call) {
        case tCall::setupDiGetClassDevs:
            static_cast<void>(
                std::snprintf(text, sizeof text, "%s flags %#lx", name, static_cast<unsigned long>(call.flags)));
            break;
        case tCall::setupDiOpenDevRegKey: {
            const char* scope = call.flags == DICS_FLAG_GLOBAL           ? "global"
                                : call.flags == DICS_FLAG_CONFIGSPECIFIC ? "configuration-specific"
                                                                         : "unknown scope";
            const char* keyType = call.keyType == DIREG_DEV   ? "DIREG_DEV"
                                  : call.keyType == DIREG_DRV ? "DIREG_DRV"
                                                              : "?";
            static_cast<void>(std::snprintf(text, sizeof text, "%s %s %s access %#lx", name, scope, keyType,
                                            static_cast<unsigned long>(call.access)));
            break;
        }
        case tCall::regOpenKeyEx:
            static_cast<void>(std::snprintf(text, sizeof text, "%s %s access %#lx", name, call.name,
                                            static_cast<unsigned long>(call.access)));
            break;
        case tCall::regQueryValueEx:
        case tCall::regCloseKey:
            static_cast<void>(std::snprintf(text, sizeof text, "%s %s", name, call.name));
            break;
        default:
            static_cast<void>(std::snprintf(text, sizeof text, "%s", name));
            break;
    }
    std::string described = text;
    if (call.result != 0) {
        static_cast<void>(std::snprintf(text, sizeof text, call.result < 0x10000 ? " fails %lu" : " fails %#lx",
                                        static_cast<unsigned long>(call.result)));
        described += text;
    }
    return described;
}

}  // namespace

std::vector<sRecordedCall> recordedCalls()
{
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    std::vector<sRecordedCall> calls;
    for (const sCallEntry& call : machine.calls) {
        int device = -1;
        if (call.device != kNoDevice && call.device >= machine.firstDevice) {
            device = static_cast<int>(call.device - machine.firstDevice);
        }
        calls.push_back({call.call, device, describeCall(call)});
    }
    return calls;
}

std::uint64_t callCount(tCall call)
{
    const auto index = static_cast<std::size_t>(call);
    return index < kCallCount ? state().counts[index].load(std::memory_order_relaxed) : 0;
}

void resetCallCounts()
{
    sState& machine = state();
    for (std::size_t call = 0; call < kCallCount; ++call) {
        machine.counts[call].store(0, std::memory_order_relaxed);
        // An armed fault counts its calls from here on.
        machine.faults[call].countAtArming.store(0, std::memory_order_relaxed);
    }
}

std::size_t openDeviceInfoSets()
{
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    return machine.sets.size();
}

std::size_t openRegistryKeys()
{
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    return machine.keys.size();
}

std::string openHandlesReport()
{
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    std::string report;
    char line[256];
    for (const sOpenSet& set : machine.sets) {
        static_cast<void>(
            std::snprintf(line, sizeof line, "device information set %#zx from call %llu of SetupDiGetClassDevsA\n",
                          static_cast<std::size_t>(set.handle), static_cast<unsigned long long>(set.openingCall)));
        report += line;
    }
    for (const sOpenKey& key : machine.keys) {
        static_cast<void>(std::snprintf(line, sizeof line, "registry key %#zx (%s of %s) from call %llu of %s\n",
                                        static_cast<std::size_t>(key.handle), keyKindName(key.kind),
                                        machine.devices[key.device].name.c_str(),
                                        static_cast<unsigned long long>(key.openingCall), callName(key.openedBy)));
        report += line;
    }
    for (const sBadClose& close : machine.badCloses) {
        static_cast<void>(std::snprintf(line, sizeof line,
                                        "call %llu of %s gave back %#zx, never handed out or "
                                        "given back already\n",
                                        static_cast<unsigned long long>(close.number), callName(close.call),
                                        static_cast<std::size_t>(close.handle)));
        report += line;
    }
    return report;
}

}  // namespace nWinstandin
