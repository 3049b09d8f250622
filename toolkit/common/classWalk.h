// The walk of the supported interface class from outside the module, for the tools, the
// device trees and the tests: enumerate the interfaces (all of them, or the present ones as the
// module does), identify each (device path, owning device, instance identifier), open the
// device's hardware key and its DeviceProperties key as the module opens them, and read a value
// with its exact type and bytes. Every step that fails says which call failed and with which
// Windows error, and tells "no key" and "no value" apart from a failed read. What is opened is
// held by the handle owners of handles.h.
//
// A device's own registry properties (SetupDiGetDeviceRegistryPropertyA) are read here too,
// next to the keys: an sFoundInterface carries the owning device and its walk the set.
#ifndef VOPXILUR_TOOLKIT_COMMON_CLASSWALK_H
#define VOPXILUR_TOOLKIT_COMMON_CLASSWALK_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <setupapi.h>

#include <cstddef>
#include <string>
#include <vector>

#include "toolkit/common/handles.h"
#include "toolkit/common/product.h"
#include "values/device.h"

namespace nCommon {

// The call of a step that failed, and its Windows error; call is null when nothing failed.
struct sFailedCall {
    const char* call = nullptr;
    DWORD error = 0;

    bool failed() const noexcept { return call != nullptr; }
    // "SetupDiOpenDevRegKey failed with Windows error 5"
    std::string text() const;
};

// One interface of the class, as an enumeration found it.
struct sFoundInterface {
    SP_DEVICE_INTERFACE_DATA data{};
    SP_DEVINFO_DATA device{};  // the device that owns the interface
    std::string path;          // \\?\<instance>#{class}[\<reference string>]
    std::string instanceId;
    // The call that failed while identifying it; the fields before it may be filled.
    sFailedCall failure;

    // The reference string of the path, empty when there is none.
    std::string reference() const;
};

// What identifies the interface `data` of `set`: its device path, its device and the device's
// instance identifier; failure names the call that failed, and the fields before it may be
// filled.
sFoundInterface identifyInterface(HDEVINFO set, const SP_DEVICE_INTERFACE_DATA& data);

// The interfaces of one class in one device information set, in enumeration order.
class tClassWalk {
public:
    enum class tWhich { all, present };

    // Opens the set: every interface of the class, or (tWhich::present) the present ones, with
    // the flags the module uses.
    explicit tClassWalk(tWhich which, const GUID& interfaceClass = kPxieInterfaceClass);

    // SetupDiGetClassDevsA's failure, or an enumeration that ended with another error than
    // ERROR_NO_MORE_ITEMS.
    const sFailedCall& failure() const noexcept { return failure_; }
    HDEVINFO set() const noexcept { return set_.get(); }
    // Hands the set over to the caller, who destroys it from now on.
    HDEVINFO releaseSet() noexcept { return set_.release(); }

    // The next interface, identified (its failure says when that went wrong); false at the end
    // of the enumeration, or when the enumeration itself failed.
    bool next(sFoundInterface& found);
    // next() until it returns false.
    std::vector<sFoundInterface> rest();

private:
    tDeviceInfoSet set_;
    GUID interfaceClass_;
    DWORD index_ = 0;
    sFailedCall failure_;
};

// A device's keys opened as the module opens them, for reading: the hardware key
// (SetupDiOpenDevRegKey, DIREG_DEV), then its DeviceProperties subkey (RegOpenKeyExA).
enum class tKeysOpened {
    both,
    hardwareOnly,           // asked for the hardware key only
    noHardwareKey,          // SetupDiOpenDevRegKey: ERROR_KEY_DOES_NOT_EXIST
    noDevicePropertiesKey,  // RegOpenKeyExA: ERROR_FILE_NOT_FOUND
    failed,                 // any other error
};

struct sDeviceKeys {
    tKeysOpened outcome = tKeysOpened::failed;
    // The call that stopped the opening (also for the two "no key" outcomes), and its error.
    sFailedCall failure;
    // Declared in the order of opening, so that they are closed the other way round.
    tRegistryKey hardware;
    tRegistryKey properties;
};

enum class tKeyDepth { hardwareKey, deviceProperties };
sDeviceKeys openDeviceKeys(HDEVINFO set, const SP_DEVINFO_DATA& device, tKeyDepth depth = tKeyDepth::deviceProperties);

// A value read from a key.
enum class tValueOutcome {
    read,
    missing,  // RegQueryValueExA: ERROR_FILE_NOT_FOUND
    tooLong,  // only for a read into a buffer: size says how many bytes the value has
    failed,   // failure says with which error
};

struct sValueRead {
    tValueOutcome outcome = tValueOutcome::failed;
    nValues::sRegistryValue value;  // type and bytes
    DWORD size = 0;                 // the size RegQueryValueExA reported
    sFailedCall failure;
};

// The value exactly as stored: its size is asked first, then a buffer of exactly that size
// leaves no room for a NUL to be added. A value that grows between the two queries is asked for
// again.
sValueRead readExactValue(HKEY key, const char* name);
// The value as the module reads it: into a zero-filled buffer of `capacity` bytes. When read,
// value.bytes is the whole buffer, the bytes beyond the value's size still zero.
sValueRead readValueInto(HKEY key, const char* name, std::size_t capacity);

// One of the device's own registry properties (an SPDRP_ code), exactly as stored: its size is
// asked first, then it is read into a buffer of exactly that size. `missing` when the device
// does not have it (ERROR_INVALID_DATA); size is the property's size in bytes.
sValueRead readRegistryProperty(HDEVINFO set, const SP_DEVINFO_DATA& device, DWORD property);

}  // namespace nCommon

#endif
