// The stand-in's state and its control interface.
#include <cstdio>
#include <stdexcept>

#include "common/simulatedDevice.h"
#include "common/text.h"
#include "state.h"
#include "winstandin/control.h"

namespace winstandin {

// Holds the one simulated machine of the process: its devices, open sets and keys, call counters
// and armed faults. Functions outside detail build the machine, arm faults and report what is
// still open; countCall numbers a call and decides whether an armed fault hits it. Devices and
// open handles are guarded by the machine's mutex, while counters and call-wide faults are atomics
// used without it. Device numbers count from firstDevice, because removed devices keep their place
// in the vector until reset.
tStructuredException::~tStructuredException() = default;

namespace detail {

namespace {

struct tCallInfo {
    const char* name;
    bool canFail;
};

#define WINSTANDIN_CALL_INFO(call, name, canFail) {name, canFail},
// The table is indexed by the numeric value of tCall, so its entries must stand in the order of
// the enumerators.
constexpr std::array<tCallInfo, kCallCount> kCalls = {{WINSTANDIN_CALLS(WINSTANDIN_CALL_INFO)}};
#undef WINSTANDIN_CALL_INFO

// Does no range check; callName and canFail, which do one, compute the index themselves.
std::size_t indexOf(tCall call)
{
    return static_cast<std::size_t>(call);
}

}  // namespace

// The state is built once, on first use, in static storage by placement new. Its destructor is
// therefore not run at exit, and calls made from other static destructors still find a live
// machine.
tState& state() noexcept
{
    alignas(tState) static unsigned char storage[sizeof(tState)];
    static tState* const machine = ::new (static_cast<void*>(storage)) tState();
    return *machine;
}

// Returns the call's number, counted from 1, and the error it must fail with, or 0 for none. The
// atomic increment gives concurrent calls different numbers, so a fault for a single call hits
// just one of them.
tCallTicket countCall(tCall call) noexcept
{
    tState& machine = state();
    const std::uint64_t number = machine.counts[indexOf(call)].fetch_add(1, std::memory_order_relaxed) + 1;
    tFault& fault = machine.faults[indexOf(call)];
    if (!fault.armed.load(std::memory_order_relaxed)) {
        return {number, 0};
    }
    // The fault counts from its arming. Armed after 5 calls with nth 2, it lets call 6 pass (6 - 5
    // = 1) and fails call 7; with fromNthOn, call 8 and later ones fail too.
    const std::uint64_t sinceArming = number - fault.countAtArming.load(std::memory_order_relaxed);
    const std::uint64_t nth = fault.nth.load(std::memory_order_relaxed);
    const bool fails = fault.fromNthOn.load(std::memory_order_relaxed) ? sinceArming >= nth : sinceArming == nth;
    return {number, fails ? fault.error.load(std::memory_order_relaxed) : 0};
}

// Puts the serial above the low four bits and the tag into them: serial 5 with tag 1 gives 0x51. A
// tag must fit in those four bits. reset leaves nextHandle alone, so handles from before it do not
// match later ones.
std::uintptr_t makeHandle(tState& machine, std::uintptr_t tag) noexcept
{
    const std::uintptr_t serial = machine.nextHandle++;
    return tag | (serial << 4U);
}

// Compares the handle as a number and never dereferences it, so a stale or made-up handle just
// yields null. The result points into machine.sets and must not be kept across changes to it.
tDeviceInfoSet* findSet(tState& machine, const void* handle) noexcept
{
    for (tDeviceInfoSet& set : machine.sets) {
        if (set.handle == reinterpret_cast<std::uintptr_t>(handle)) {
            return &set;
        }
    }
    return nullptr;
}

// Works like findSet, on the open registry keys.
tKey* findKey(tState& machine, const void* handle) noexcept
{
    for (tKey& key : machine.keys) {
        if (key.handle == reinterpret_cast<std::uintptr_t>(handle)) {
            return &key;
        }
    }
    return nullptr;
}

// Registry names match without regard to letter case, as on Windows.
bool sameRegistryName(const char* stored, const char* asked) noexcept
{
    return nSimulation::sameIgnoringCase(stored, asked);
}

bool sameRegistryName(const std::string& stored, const char* asked) noexcept
{
    return sameRegistryName(stored.c_str(), asked);
}

}  // namespace detail

using detail::state;
using detail::tState;

// Values outside the enumeration get a placeholder text instead of an index past the table.
const char* callName(tCall call)
{
    const auto index = static_cast<std::size_t>(call);
    return index < kCallCount ? detail::kCalls[index].name : "unknown call";
}

bool canFail(tCall call)
{
    const auto index = static_cast<std::size_t>(call);
    return index < kCallCount && detail::kCalls[index].canFail;
}

// Returns the machine to its empty state and forgets open sets and keys, so their handles are no
// longer found.
void reset()
{
    tState& machine = state();
    // Must come before the lock below: clearFaults takes the same mutex, and std::mutex is not
    // recursive.
    clearFaults();
    resetCallCounts();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    // Swapped out rather than cleared, so that their storage is given back too.
    std::vector<detail::tDevice>().swap(machine.devices);
    // Has to follow the emptied vector; a larger firstDevice would make the unsigned count in
    // hasDevice wrap.
    machine.firstDevice = 0;
    detail::tRuntimeVector<detail::tDeviceInfoSet>().swap(machine.sets);
    detail::tRuntimeVector<detail::tKey>().swap(machine.keys);
}

namespace {

// Whether `device` numbers a device of the machine as it is (removed ones do not count).
bool hasDevice(const tState& machine, int device)
{
    // With 5 stored devices and firstDevice 3, only 0 and 1 are valid, and 1 means index 4. The
    // sign is tested before the cast, which would turn -1 into a huge number.
    return device >= 0 && static_cast<std::size_t>(device) < machine.devices.size() - machine.firstDevice;
}

// The caller holds the mutex for as long as it uses the reference, which adding a device may
// invalidate.
detail::tDevice& deviceAt(tState& machine, int device)
{
    if (!hasDevice(machine, device)) {
        throw std::out_of_range("winstandin: no device " + std::to_string(device));
    }
    return machine.devices[machine.firstDevice + static_cast<std::size_t>(device)];
}

// Each call has one fault slot, so arming again replaces the earlier fault. Returns false and
// changes nothing for a call that cannot fail or for nth 0, as counting starts at 1.
bool arm(tCall call, unsigned nth, DWORD error, bool fromNthOn)
{
    if (!canFail(call) || nth == 0) {
        return false;
    }
    tState& machine = state();
    detail::tFault& fault = machine.faults[static_cast<std::size_t>(call)];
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
    tState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    char id[nSimulation::kSimulatedInstanceIdSize];
    // Counts only devices that are not removed, so after removeAllDevices the numbers, and the
    // instance ids made from them, start at 0 again.
    const std::size_t number = machine.devices.size() - machine.firstDevice;
    nSimulation::formatSimulatedInstanceId(number, id);
    detail::tDevice device;
    device.name = id;
    machine.devices.push_back(std::move(device));
    return static_cast<int>(number);
}

// Marks the devices instead of erasing them: open keys refer to devices by index, and
// openHandlesReport still looks up their names.
void removeAllDevices()
{
    tState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    for (detail::tDevice& device : machine.devices) {
        device.removed = true;
    }
    machine.firstDevice = machine.devices.size();
}

void addInterface(int device, const GUID& interfaceClass, bool present, const std::string& referenceString)
{
    tState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    // Wine enumerates the interfaces of one device by reference string, letter case aside (it
    // keeps them as registry subkeys), not in the order they were made; so does the stand-in.
    std::vector<nSimulation::sInterface>& interfaces = deviceAt(machine, device).interfaces;
    auto place = interfaces.begin();
    // Stops at the first reference that sorts after the new one, so equal references keep the
    // order they were added in. Adding "b", "A" and "a" gives "A", "a", "b".
    while (place != interfaces.end() && !nSimulation::beforeIgnoringCase(referenceString, place->reference)) {
        ++place;
    }
    // The path stays empty here; devices() works it out for the copies it returns.
    interfaces.insert(place, {interfaceClass, present, referenceString, ""});
}

void addHardwareKey(int device)
{
    tState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    deviceAt(machine, device).hardwareKey = true;
}

void addDevicePropertiesKey(int device)
{
    tState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    detail::tDevice& node = deviceAt(machine, device);
    // DeviceProperties is a subkey of the hardware key and cannot exist without it.
    node.hardwareKey = true;
    node.devicePropertiesKey = true;
}

void setProperty(int device, const std::string& name, DWORD type, const std::vector<std::uint8_t>& bytes)
{
    tState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    detail::tDevice& node = deviceAt(machine, device);
    node.hardwareKey = true;
    node.devicePropertiesKey = true;
    for (nSimulation::sProperty& property : node.properties) {
        // A name that differs only in letter case is the same value: its type and bytes are
        // replaced, while its first spelling and its position stay.
        if (detail::sameRegistryName(property.name, name.c_str())) {
            property.value = {type, bytes};
            return;
        }
    }
    node.properties.push_back({name, {type, bytes}});
}

std::string instanceId(int device)
{
    tState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    return deviceAt(machine, device).name;
}

std::vector<nSimulation::sDevice> devices()
{
    tState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    std::vector<nSimulation::sDevice> views;
    for (std::size_t d = machine.firstDevice; d < machine.devices.size(); ++d) {
        const detail::tDevice& device = machine.devices[d];
        nSimulation::sDevice view = static_cast<const nSimulation::sDevice&>(device);
        for (nSimulation::sInterface& interface : view.interfaces) {
            // One byte more than the path's length leaves room for the terminating NUL, which
            // pop_back then drops.
            std::string path(detail::devicePathLength(device, interface) + 1, '\0');
            detail::writeDevicePath(device, interface, path.data());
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

// Sets a fault for one device, without a count. Only the three calls listed here are accepted; for
// others, or an unknown device, it returns false instead of throwing. An error of 0 takes the
// fault away.
bool failDeviceCalls(int device, tCall call, DWORD error)
{
    if (call != tCall::setupDiOpenDevRegKey && call != tCall::regOpenKeyEx && call != tCall::regQueryValueEx) {
        return false;
    }
    tState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    if (!hasDevice(machine, device)) {
        return false;
    }
    deviceAt(machine, device).callFaults[static_cast<std::size_t>(call)] = error;
    return true;
}

// Covers both kinds of fault, including those on removed devices. It locks the mutex, so the
// caller must not hold it.
void clearFaults()
{
    tState& machine = state();
    for (detail::tFault& fault : machine.faults) {
        fault.armed.store(false, std::memory_order_relaxed);
    }
    const std::lock_guard<std::mutex> hold(machine.mutex);
    for (detail::tDevice& device : machine.devices) {
        device.callFaults.fill(0);
    }
}

std::uint64_t callCount(tCall call)
{
    const auto index = static_cast<std::size_t>(call);
    return index < kCallCount ? state().counts[index].load(std::memory_order_relaxed) : 0;
}

// Faults stay armed. One armed at count 10 with nth 3 now hits the third call from here; with the
// old start of 10, the unsigned difference 1 - 10 would wrap.
void resetCallCounts()
{
    tState& machine = state();
    for (std::size_t call = 0; call < kCallCount; ++call) {
        machine.counts[call].store(0, std::memory_order_relaxed);
        // An armed fault counts its calls from here on.
        machine.faults[call].countAtArming.store(0, std::memory_order_relaxed);
    }
}

std::size_t openDeviceInfoSets()
{
    tState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    return machine.sets.size();
}

std::size_t openRegistryKeys()
{
    tState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    return machine.keys.size();
}

// Gives one line for each open handle, and an empty string when nothing is open. snprintf cuts a
// line that does not fit the buffer.
std::string openHandlesReport()
{
    tState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    std::string report;
    char line[256];
    for (const detail::tDeviceInfoSet& set : machine.sets) {
        static_cast<void>(
            std::snprintf(line, sizeof line, "device information set %#zx from call %llu of SetupDiGetClassDevsA\n",
                          static_cast<std::size_t>(set.handle), static_cast<unsigned long long>(set.openingCall)));
        report += line;
    }
    for (const detail::tKey& key : machine.keys) {
        static_cast<void>(std::snprintf(line, sizeof line, "registry key %#zx (%s of %s) from call %llu of %s\n",
                                        static_cast<std::size_t>(key.handle),
                                        key.kind == detail::tKeyKind::hardware ? "hardware key" : "DeviceProperties",
                                        machine.devices[key.device].name.c_str(),
                                        static_cast<unsigned long long>(key.openingCall), callName(key.openedBy)));
        report += line;
    }
    return report;
}

}  // namespace winstandin
