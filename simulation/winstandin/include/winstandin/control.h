// Control of the Windows stand-in, for tests and simulation tools: the simulated machine that
// the SetupAPI and registry calls see, fault injection, call counts and accounting of open
// handles. Control calls may allocate freely; tests make them outside allocation sweeps.
#ifndef WINSTANDIN_CONTROL_H
#define WINSTANDIN_CONTROL_H

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#define WINSTANDIN_CONTROL __attribute__((visibility("default")))

namespace winstandin {

// The stand-in's calls, as counted and as targets of fault injection.
enum class tCall : std::size_t {
    setupDiGetClassDevs,
    setupDiEnumDeviceInterfaces,
    setupDiGetDeviceInterfaceDetail,
    setupDiOpenDevRegKey,
    setupDiDestroyDeviceInfoList,
    regOpenKeyEx,
    regQueryValueEx,
    regCloseKey,
    initializeCriticalSection,
    enterCriticalSection,
    leaveCriticalSection,
    deleteCriticalSection,
    getLastError,
    setLastError,
};
constexpr std::size_t kCallCount = static_cast<std::size_t>(tCall::setLastError) + 1;

// The Windows name of the call ("SetupDiGetClassDevsA", ...).
WINSTANDIN_CONTROL const char* callName(tCall call);
// Whether failCall can target the call: the SetupAPI and registry calls, and
// InitializeCriticalSection (which then raises a structured exception).
WINSTANDIN_CONTROL bool canFail(tCall call);

// Forgets the machine, faults, call counts and every open handle.
WINSTANDIN_CONTROL void reset();

// The machine. Devices are numbered 0, 1, ... in creation order, which is the order in which
// they are enumerated; their instance identifiers are ROOT\VOPXISIM\0000, 0001, ...
WINSTANDIN_CONTROL int addDevice();
WINSTANDIN_CONTROL void addInterface(int device, const GUID& interfaceClass, bool present,
                                     const std::string& referenceString);
WINSTANDIN_CONTROL void addHardwareKey(int device);
// Also gives the device its hardware key.
WINSTANDIN_CONTROL void addDevicePropertiesKey(int device);
// Stores (or replaces) a value under the device's DeviceProperties key, making both keys.
WINSTANDIN_CONTROL void setProperty(int device, const std::string& name, DWORD type,
                                    const std::vector<std::uint8_t>& bytes);
WINSTANDIN_CONTROL std::string instanceId(int device);
// Removes every device; numbering starts again at 0. Handles stay open and accounted for:
// a set keeps its interfaces, while a key of a removed device fails with ERROR_KEY_DELETED.
WINSTANDIN_CONTROL void removeAllDevices();

// Fault injection. The nth call of `call` from now on (counting from 1) fails with `error`:
// the handle-returning SetupAPI calls return INVALID_HANDLE_VALUE with `error` as the last
// error, the BOOL ones FALSE with it, the registry calls return it, InitializeCriticalSection
// raises tStructuredException(error). A later arming of the same call replaces this one.
// Returns false, arming nothing, for a call that cannot fail. Cleanup calls
// (SetupDiDestroyDeviceInfoList, RegCloseKey) that are made to fail still release the handle.
WINSTANDIN_CONTROL bool failCall(tCall call, unsigned nth, DWORD error);
// As failCall, but every call from the nth on fails.
WINSTANDIN_CONTROL bool failCallsFrom(tCall call, unsigned nth, DWORD error);
WINSTANDIN_CONTROL void clearFaults();

// Calls made since the last reset() or resetCallCounts().
WINSTANDIN_CONTROL std::uint64_t callCount(tCall call);
WINSTANDIN_CONTROL void resetCallCounts();

// Accounting of device information sets and registry keys handed out by the calls.
WINSTANDIN_CONTROL std::size_t openDeviceInfoSets();
WINSTANDIN_CONTROL std::size_t openRegistryKeys();
// Empty when everything that was opened has been closed; otherwise one line per handle still
// open, naming what it is and which call opened it.
WINSTANDIN_CONTROL std::string openHandlesReport();

}  // namespace winstandin

#endif
