// The stand-in's internal state (state.cpp): the simulated machine, the open handles, call counts
// and faults, which the Windows calls (setupApi.cpp, registry.cpp, threads.cpp), the control
// interface (control.cpp) and the machine's builder (machine.cpp) share.
//
// Allocation rule: nothing reached from a Windows call may use the global operator new, since
// the module's allocation-failure sweep replaces it and fails chosen allocations during a list
// open. The machine (devices, interfaces, values) is built only by control calls; what the
// Windows calls create at run time (device information sets and registry keys) lives in
// containers over tMallocAllocator. Call counts and faults are plain atomics; the critical
// sections and the last error take no lock of the stand-in's, so the stand-in adds no ordering
// between threads that could hide a race in the module from ThreadSanitizer.
#ifndef WINSTANDIN_STATE_H
#define WINSTANDIN_STATE_H

#include <windows.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "simulation/winstandin/control.h"
#include "values/device.h"

namespace nWinstandin {

template <class tValue>
class tMallocAllocator {
public:
    using value_type = tValue;
    tMallocAllocator() noexcept = default;
    template <class tOther>
    explicit tMallocAllocator(const tMallocAllocator<tOther>& /*other*/) noexcept
    {
    }
    tValue* allocate(std::size_t count)
    {
        void* memory = std::malloc(count * sizeof(tValue));
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<tValue*>(memory);
    }
    void deallocate(tValue* memory, std::size_t /*count*/) noexcept { std::free(memory); }
    friend bool operator==(const tMallocAllocator& /*left*/, const tMallocAllocator& /*right*/) { return true; }
    friend bool operator!=(const tMallocAllocator& /*left*/, const tMallocAllocator& /*right*/) { return false; }
};

template <class tValue>
using tRuntimeVector = std::vector<tValue, tMallocAllocator<tValue>>;

// The SPDRP_ codes SetupAPI knows: SPDRP_MAXIMUM_PROPERTY.
constexpr std::size_t kRegistryPropertyCount = 0x25;

// A device of the machine: what the simulation describes of it (named by its instance
// identifier; an interface's path is made when asked for, by writeDevicePath), and the stand-in's
// own bookkeeping.
struct sDeviceRecord : nValues::sDevice {
    // The name of the one subkey of the device's hardware keys that holds values, as the
    // machine's builder named it (the stand-in knows no name of its own); empty while it has none.
    std::string valuesKey;
    bool removed = false;
    // Errors that every call of the kind fails with on this device (0: none); see failDeviceCalls.
    std::array<DWORD, kCallCount> callFaults{};
    // Errors that the queries of one value fail with; see failValueQueries.
    std::vector<std::pair<std::string, DWORD>> valueFaults;

    // Errors that SetupDiGetDeviceRegistryPropertyA fails with for one property (0: none),
    // by SPDRP_ code; see failRegistryPropertyRead.
    std::array<DWORD, kRegistryPropertyCount> registryPropertyFaults{};

    DWORD faultOf(tCall call) const noexcept { return callFaults[static_cast<std::size_t>(call)]; }
};

// One interface in a device information set, in enumeration order.
struct sSetMember {
    std::size_t device;
    std::size_t interface;
};

struct sOpenSet {
    std::uintptr_t handle;
    std::uint64_t openingCall;
    tRuntimeVector<sSetMember> members;
};

// The keys of a device: its hardware key in either scope, and below each the subkey that holds
// the values (sDeviceRecord::valuesKey).
enum class tKeyKind { hardware, deviceProperties, profileHardware, profileDeviceProperties };
// A key of the device as the record of calls names it: a hardware key by its scope, the subkey
// by its name. Allocates nothing.
const char* keyName(const sDeviceRecord& device, tKeyKind kind) noexcept;

struct sOpenKey {
    std::uintptr_t handle;
    std::size_t device;
    tKeyKind kind;
    tCall openedBy;
    std::uint64_t openingCall;
};

struct sFault {
    std::atomic<bool> armed{false};
    std::atomic<bool> fromNthOn{false};
    std::atomic<std::uint64_t> countAtArming{0};
    std::atomic<std::uint64_t> nth{0};
    std::atomic<DWORD> error{0};
};

// A handle given back that the stand-in never handed out, or took back already: the caller's
// fault, kept for the accounting like a handle left open.
struct sBadClose {
    tCall call;
    std::uintptr_t handle;
    std::uint64_t number;
};

// One call as the record of calls keeps it (see recordCalls): what it named, and its result.
constexpr std::size_t kNoDevice = static_cast<std::size_t>(-1);
struct sCallEntry {
    tCall call;
    std::size_t device = kNoDevice;  // index into sState::devices
    char name[48] = {};              // the subkey, value or key closed
    DWORD flags = 0;                 // SetupDiGetClassDevsA's flags; SetupDiOpenDevRegKey's scope
    DWORD keyType = 0;               // SetupDiOpenDevRegKey's key type
    REGSAM access = 0;
    DWORD result = 0;  // the error returned or left as the last error; 0 on success

    explicit sCallEntry(tCall recorded) noexcept : call(recorded) {}
    void setName(const char* text) noexcept;
};

// Appends the call to the record when calls are being recorded.
void recordCall(const sCallEntry& call) noexcept;

struct sState {
    std::mutex mutex;  // guards devices, sets, keys, nextHandle, badCloses and calls
    // Removed devices stay, marked, so that handles still open on them stay accountable;
    // control calls number the devices from firstDevice on.
    std::vector<sDeviceRecord> devices;
    std::size_t firstDevice = 0;
    tRuntimeVector<sOpenSet> sets;
    tRuntimeVector<sOpenKey> keys;
    tRuntimeVector<sBadClose> badCloses;
    tRuntimeVector<sCallEntry> calls;
    std::atomic<bool> recording{false};
    // An elevated process is granted every right on a device's keys; an ordinary user's only
    // the rights to read.
    std::atomic<bool> elevated{false};
    std::uintptr_t nextHandle = 1;
    // Set by the first call that builds the machine (simulation/winstandin/machine.h): a machine that no
    // builder touched is the empty one the stand-in starts with.
    std::atomic<bool> machineBuilt{false};
    std::array<std::atomic<std::uint64_t>, kCallCount> counts{};
    std::array<sFault, kCallCount> faults{};
};

// Never destroyed, so calls made while the process exits still find it.
sState& state() noexcept;

// Whether `device` numbers a device of the machine as it is (removed ones do not count), and
// that device (std::out_of_range for a number that names none). With machine.mutex held: the
// control and machine calls number devices this way.
bool hasDevice(const sState& machine, int device);
sDeviceRecord& deviceAt(sState& machine, int device);

// Counts a call: its number (from 1) and the error injected into it, 0 when it runs normally.
struct sCallTicket {
    std::uint64_t number;
    DWORD injectedError;
};
sCallTicket countCall(tCall call) noexcept;

// The calling thread's last error, as set by the Windows calls.
void setLastErrorValue(DWORD error) noexcept;
DWORD lastErrorValue() noexcept;

// The stand-in's number of the calling thread (from 1, in the order threads first ask).
std::uint64_t currentThreadNumber() noexcept;
// Forgets the misuses of critical sections counted so far and disarms the action at a release
// (the sections themselves stay).
void clearCriticalSectionFaults() noexcept;
// What criticalSectionsReport gives.
std::string describeCriticalSections();

// Handles are tagged serial numbers, never addresses: a stale or made-up handle is found
// missing instead of being dereferenced.
std::uintptr_t makeHandle(sState& machine, std::uintptr_t tag) noexcept;
constexpr std::uintptr_t kSetHandleTag = 0x5e7ULL << 40U;
constexpr std::uintptr_t kKeyHandleTag = 0x4e7ULL << 40U;

// The handle a token stands for; it is only ever compared, never dereferenced.
inline void* handleOf(std::uintptr_t token) noexcept
{
    return reinterpret_cast<void*>(token);  // NOLINT(performance-no-int-to-ptr): a token, not an address
}

sOpenSet* findSet(sState& machine, const void* handle) noexcept;
sOpenKey* findKey(sState& machine, const void* handle) noexcept;
// Notes a close of a handle that is not open (with machine.mutex held).
void noteBadClose(sState& machine, tCall call, const void* handle, std::uint64_t number) noexcept;

// Whether `desired` asks for no more than the process is granted on a device's keys.
bool accessGranted(const sState& machine, REGSAM desired) noexcept;

// What a cleanup call (SetupDiDestroyDeviceInfoList, RegCloseKey) does first, whatever it
// then returns: the handle is released if it is one of `handles`, also when the call is made to
// fail. Returns whether it was one.
template <typename tRecord>
bool releaseHandle(tRuntimeVector<tRecord>& handles, const void* handle) noexcept
{
    for (auto record = handles.begin(); record != handles.end(); ++record) {
        if (record->handle == reinterpret_cast<std::uintptr_t>(handle)) {
            handles.erase(record);
            return true;
        }
    }
    return false;
}

// The device path of an interface, as SetupDiGetDeviceInterfaceDetailA gives it: its length
// (without the NUL), known from its parts; and the path itself with its NUL, written to `path`,
// which holds devicePathLength + 1 characters.
std::size_t devicePathLength(const sDeviceRecord& owner, const nValues::sInterface& interface) noexcept;
void writeDevicePath(const sDeviceRecord& owner, const nValues::sInterface& interface, char* path) noexcept;

// Registry names compare without regard to ASCII letter case.
bool sameRegistryName(const char* stored, const char* asked) noexcept;
bool sameRegistryName(const std::string& stored, const char* asked) noexcept;

}  // namespace nWinstandin

#endif
