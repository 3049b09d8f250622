// Every place in the module that records a failure, as the status record names it.
//
// A site's identity is the pair of a source file identifier and a line: the values a status
// record carries in its `file` and `line` fields, which are part of what the module reports.
// They are not the name of one of our files nor a line in it, and they stay the same when our
// sources are moved or edited. Each site records through its constant here; tests read the
// same constants.
#ifndef VOPXILUR_PLATFORM_REPORTINGSITES_H
#define VOPXILUR_PLATFORM_REPORTINGSITES_H

#include <cstdint>

namespace nPlatform {

struct sReportingSite {
    const char* file;
    std::uint32_t line;
};

// The identifiers below are the module's fixed reporting identifiers, the same in every build
// and release: "source\\user\\cLurSessionManager" with 52 is no path of this tree
// (source/user/cLurSessionManager.cpp) nor a line of it, and "protons\\driver\\..." names
// no folder here.
namespace nSite {

// The module lock could not be created at load: no memory.
constexpr sReportingSite kLockNoMemory{"quarks/synchronization", 877};

// An open after the module's unload step.
constexpr sReportingSite kModuleUnloaded{"source\\user\\cLurSessionManager", 52};
// The session manager could not be allocated.
constexpr sReportingSite kManagerNoMemory{"protons\\cppNewDelete\\memoryAllocation", 291};
// Lists are counted open, but no session manager is present.
constexpr sReportingSite kCountWithoutManager{"source\\user\\cLurSessionManager", 66};
// A list handle and index that name no item of an open list.
constexpr sReportingSite kNoListItem{"source\\user\\cLurSessionManager", 156};
// The new list could not be made or registered: no memory.
constexpr sReportingSite kListNotRegistered{"source\\user\\cLurSessionManager", 249};
// An item handle that no open list holds.
constexpr sReportingSite kItemNotHeld{"source\\user\\cLurSessionManager", 320};

// An identifier that names no 32-bit attribute.
constexpr sReportingSite kNoU32Attribute{"source\\user\\cLurDevice", 61};
// An identifier that names no string attribute.
constexpr sReportingSite kNoStringAttribute{"source\\user\\cLurDevice", 111};

// SetupDiGetClassDevsA failed.
constexpr sReportingSite kClassDevsFailed{"protons\\enumeration\\windows\\tDeviceInterfaceIterator", 45};
// SetupDiOpenDevRegKey gave no hardware key.
constexpr sReportingSite kOpenDevRegKeyFailed{"protons\\enumeration\\windows\\tDeviceInterfaceIterator", 164};
// A value that filled the whole property buffer without a terminating NUL.
constexpr sReportingSite kUnterminatedValue{"protons\\enumeration\\windows\\tDeviceInterfaceIterator", 171};

// RegOpenKeyExA failed.
constexpr sReportingSite kOpenKeyFailed{"protons\\driver\\tWinRegistryKey", 316};
// RegQueryValueExA reported ERROR_MORE_DATA.
constexpr sReportingSite kValueTooLarge{"protons\\driver\\tWinRegistryKey", 100};
// RegQueryValueExA failed otherwise.
constexpr sReportingSite kQueryFailed{"protons\\driver\\tWinRegistryKey", 105};

}  // namespace nSite

}  // namespace nPlatform

#endif
