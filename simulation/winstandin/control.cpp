// The stand-in's control interface (simulation/winstandin/control.h): fault injection, the record of calls,
// call counts, the accounting of handles, and reset().
#include <setupapi.h>

#include <cstdio>
#include <cstdlib>

#include "simulation/winstandin/control.h"
#include "simulation/winstandin/state.h"

namespace nWinstandin {

namespace {

struct sCallInfo {
    const char* name;
    bool canFail;
};

#define WINSTANDIN_CALL_INFO(call, name, canFail) {name, canFail},
constexpr std::array<sCallInfo, kCallCount> kCalls = {{WINSTANDIN_CALLS(WINSTANDIN_CALL_INFO)}};
#undef WINSTANDIN_CALL_INFO

}  // namespace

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
        const sDeviceRecord& device = machine.devices[key.device];
        const char* scope = key.kind == tKeyKind::profileDeviceProperties ? " of the configuration-specific key" : "";
        static_cast<void>(std::snprintf(line, sizeof line, "registry key %#zx (%s%s of %s) from call %llu of %s\n",
                                        static_cast<std::size_t>(key.handle), keyName(device, key.kind), scope,
                                        device.name.c_str(), static_cast<unsigned long long>(key.openingCall),
                                        callName(key.openedBy)));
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
