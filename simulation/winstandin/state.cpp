// The stand-in's internal state (state.h): the one state, its handles, call counts and faults as
// the Windows calls meet them, and the record of calls as they append to it.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "simulation/winstandin/state.h"
#include "values/text.h"

namespace nWinstandin {

namespace {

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

const char* keyName(const sDeviceRecord& device, tKeyKind kind) noexcept
{
    switch (kind) {
        case tKeyKind::hardware:
            return "hardware key";
        case tKeyKind::profileHardware:
            return "configuration-specific hardware key";
        case tKeyKind::deviceProperties:
        case tKeyKind::profileDeviceProperties:
            return device.valuesKey.c_str();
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

}  // namespace nWinstandin
