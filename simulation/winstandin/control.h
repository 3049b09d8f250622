// Control of the Windows stand-in, for tests and simulation tools: fault injection, the record of
// calls, call counts and accounting of open handles and critical sections. Control calls may
// allocate freely; tests make them outside allocation sweeps. The machine itself is built through
// simulation/winstandin/machine.h, by the toolkit's native device tree alone.
#ifndef WINSTANDIN_CONTROL_H
#define WINSTANDIN_CONTROL_H

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#define WINSTANDIN_CONTROL __attribute__((visibility("default")))

namespace nWinstandin {

// The stand-in's calls, as counted and as targets of fault injection: the one list of them.
// WINSTANDIN_CALLS(X) expands X(enumerator, Windows name, whether failCall can target it) for
// each call; the enumeration, kCallCount, callName and canFail are made from it. The calls that
// can fail are the SetupAPI and registry calls, and InitializeCriticalSection (which then raises
// a structured exception).
#define WINSTANDIN_CALLS(X)                                                      \
    X(setupDiGetClassDevs, "SetupDiGetClassDevsA", true)                         \
    X(setupDiEnumDeviceInterfaces, "SetupDiEnumDeviceInterfaces", true)          \
    X(setupDiGetDeviceInterfaceDetail, "SetupDiGetDeviceInterfaceDetailA", true) \
    X(setupDiOpenDevRegKey, "SetupDiOpenDevRegKey", true)                        \
    X(setupDiDestroyDeviceInfoList, "SetupDiDestroyDeviceInfoList", true)        \
    X(regOpenKeyEx, "RegOpenKeyExA", true)                                       \
    X(regQueryValueEx, "RegQueryValueExA", true)                                 \
    X(regCloseKey, "RegCloseKey", true)                                          \
    X(initializeCriticalSection, "InitializeCriticalSection", true)              \
    X(enterCriticalSection, "EnterCriticalSection", false)                       \
    X(leaveCriticalSection, "LeaveCriticalSection", false)                       \
    X(deleteCriticalSection, "DeleteCriticalSection", false)                     \
    X(getLastError, "GetLastError", false)                                       \
    X(setLastError, "SetLastError", false)                                       \
    X(setupDiGetDeviceInstanceId, "SetupDiGetDeviceInstanceIdA", true)           \
    X(setupDiGetDeviceRegistryProperty, "SetupDiGetDeviceRegistryPropertyA", true)

#define WINSTANDIN_CALL_ENUMERATOR(call, name, canFail) call,
enum class tCall : std::size_t { WINSTANDIN_CALLS(WINSTANDIN_CALL_ENUMERATOR) };
#undef WINSTANDIN_CALL_ENUMERATOR

// Each expansion adds one to the sum that follows the 0: a term, not an expression of its own.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define WINSTANDIN_CALL_ONE(call, name, canFail) +1
constexpr std::size_t kCallCount = 0 WINSTANDIN_CALLS(WINSTANDIN_CALL_ONE);
#undef WINSTANDIN_CALL_ONE

// The Windows name of the call ("SetupDiGetClassDevsA", ...); "unknown call" for a value
// outside the list.
WINSTANDIN_CONTROL const char* callName(tCall call);
// Whether failCall can target the call.
WINSTANDIN_CONTROL bool canFail(tCall call);

// Forgets the machine, faults, call counts and every open handle, and frees what they held.
WINSTANDIN_CONTROL void reset();

// Fault injection. The nth call of `call` from now on (counting from 1) fails with `error`:
// the handle-returning SetupAPI calls return INVALID_HANDLE_VALUE with `error` as the last
// error, the BOOL ones FALSE with it, the registry calls return it, InitializeCriticalSection
// raises tStructuredException(error). A later arming of the same call replaces this one.
// Returns false, arming nothing, for a call that cannot fail. Cleanup calls
// (SetupDiDestroyDeviceInfoList, RegCloseKey) that are made to fail still release the handle.
WINSTANDIN_CONTROL bool failCall(tCall call, unsigned nth, DWORD error);
// As failCall, but every call from the nth on fails.
WINSTANDIN_CONTROL bool failCallsFrom(tCall call, unsigned nth, DWORD error);
// A fault of one device: every call of `call` that reads that device's registry
// (SetupDiOpenDevRegKey for its hardware key, RegOpenKeyExA below one of its keys,
// RegQueryValueExA on one, SetupDiGetDeviceRegistryPropertyA for any of its registry
// properties) fails with `error`, as a read the system refuses would, until
// clearFaults() or reset(). Returns false, arming nothing, for any other call or no such device.
WINSTANDIN_CONTROL bool failDeviceCalls(int device, tCall call, DWORD error);
// A fault of one registry property of one device: SetupDiGetDeviceRegistryPropertyA for that
// device and property fails with `error` (the device's other properties read as usual) until
// clearFaults() or reset(). Returns false, arming nothing, for no such device or a code SetupAPI
// does not know.
WINSTANDIN_CONTROL bool failRegistryPropertyRead(int device, DWORD property, DWORD error);
WINSTANDIN_CONTROL void clearFaults();
// A fault of one value: every RegQueryValueExA of `valueName` (letter case aside) under the
// device's DeviceProperties key fails with `error`, until clearFaults() or reset(). Returns false
// for no such device.
WINSTANDIN_CONTROL bool failValueQueries(int device, const std::string& valueName, DWORD error);

// The rights of the process on the devices' keys. By default it runs as an ordinary user, whom
// Windows grants only the rights to read a device's keys (KEY_READ; also asked for through
// MAXIMUM_ALLOWED or with a KEY_WOW64_* flag): SetupDiOpenDevRegKey and RegOpenKeyExA asking for
// any other right fail with ERROR_ACCESS_DENIED. An elevated process is granted everything.
// reset() makes the process an ordinary user again.
WINSTANDIN_CONTROL void setElevated(bool elevated);

// The record of calls: while on, each call of the kinds the module makes (SetupDiGetClassDevsA,
// SetupDiEnumDeviceInterfaces, SetupDiGetDeviceInterfaceDetailA, SetupDiOpenDevRegKey,
// SetupDiDestroyDeviceInfoList, RegOpenKeyExA, RegQueryValueExA, RegCloseKey) is kept,
// in the order made, with the device it concerns (a control number; -1 when it names none, as a
// class enumeration, a set's destruction, an enumeration past the end or a handle never handed
// out do) and a line that says what it named and how it ended, e.g.
// "RegOpenKeyExA DeviceProperties access 0x20019", "RegQueryValueExA modelName fails 2",
// "SetupDiOpenDevRegKey global DIREG_DEV access 0x20019". Turning it on or off forgets what was
// kept; reset() turns it off.
struct sRecordedCall {
    tCall call;
    int device;
    std::string text;
};
WINSTANDIN_CONTROL void recordCalls(bool on);
WINSTANDIN_CONTROL std::vector<sRecordedCall> recordedCalls();

// Calls made since the last reset() or resetCallCounts().
WINSTANDIN_CONTROL std::uint64_t callCount(tCall call);
WINSTANDIN_CONTROL void resetCallCounts();

// Accounting of device information sets and registry keys handed out by the calls.
WINSTANDIN_CONTROL std::size_t openDeviceInfoSets();
WINSTANDIN_CONTROL std::size_t openRegistryKeys();
// Empty when everything that was opened has been closed, and nothing else; otherwise one line
// per handle still open, naming what it is and which call opened it, and one per close
// (RegCloseKey, SetupDiDestroyDeviceInfoList) of a handle that was never handed out or was given
// back already (null and INVALID_HANDLE_VALUE among them): the caller's fault, as a leak is.
// reset() forgets both.
WINSTANDIN_CONTROL std::string openHandlesReport();

// Accounting of critical sections: each counts its EnterCriticalSection and LeaveCriticalSection
// calls and knows the thread that holds it. Empty when every section initialised and not yet
// deleted is free and no call misused a section; otherwise one line per section held (or
// entered more often than left), naming it, the call that initialised it, the thread that holds
// it and how deep, one line per section whose storage changed since it was initialised (a
// check value in the caller's CRITICAL_SECTION, made from its address, no longer matches), and
// one line per kind of misuse (entering, leaving or deleting a section that is not initialised
// or whose storage changed, leaving one the thread does not hold, deleting one that is held),
// which Windows answers with a hang or a corrupted section. A call on a changed section does
// nothing else. reset() forgets the misuses, not the sections.
WINSTANDIN_CONTROL std::string criticalSectionsReport();
// The calling thread's number as criticalSectionsReport names threads.
WINSTANDIN_CONTROL std::uint64_t threadNumber();
// A one-shot action at a release: the next LeaveCriticalSection that frees `section` (its
// holder's last leave) runs `action` on that thread right after the section is released, before
// the call returns; then nothing is armed. Arming again replaces the action (an empty one
// disarms); reset() disarms. Arm it while no other thread uses the section.
WINSTANDIN_CONTROL void runAtNextRelease(LPCRITICAL_SECTION section, std::function<void()> action);

}  // namespace nWinstandin

#endif
