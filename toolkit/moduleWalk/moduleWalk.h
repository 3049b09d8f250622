// The module's discovery walk, call for call, with nothing of the module around it: the
// SetupAPI and registry calls an open makes, with the same arguments and in the same order, into
// a stack buffer, allocating nothing. The benchmarks time it as the floor an open is measured
// against; the tests use its steps to see what the module sees. tests/native/callSequenceTests
// holds it to the module: the stand-in's record of calls for discoveryPass() is the record for
// an open, on a machine with every kind of device the pass tells apart. Not the walk of
// common/classWalk.h, which identifies devices for the tools and keeps what it reads.
#ifndef VOPXILUR_TOOLKIT_MODULEWALK_MODULEWALK_H
#define VOPXILUR_TOOLKIT_MODULEWALK_MODULEWALK_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// setupapi.h needs the types of windows.h before it.
#include <setupapi.h>

#include <cstddef>

#include "toolkit/common/product.h"

namespace nModuleWalk {

// What each step of one property read gave. A step after a failed one is not made; its result
// stays ERROR_SUCCESS, type and size are what the query left.
struct sPropertyRead {
    BOOL detailResult = FALSE;                 // the detail call, made without a buffer
    DWORD detailError = ERROR_SUCCESS;         // GetLastError() after it, when asked for
    DWORD openDevRegKeyError = ERROR_SUCCESS;  // GetLastError() when the hardware key did not open
    LSTATUS openPropertiesResult = ERROR_SUCCESS;
    LSTATUS queryResult = ERROR_SUCCESS;
    DWORD type = REG_NONE;
    DWORD size = 0;
    BYTE buffer[nCommon::kPropertyBufferSize] = {};  // zero-filled, then what the query wrote
    LSTATUS closePropertiesResult = ERROR_SUCCESS;
    LSTATUS closeHardwareKeyResult = ERROR_SUCCESS;

    // Whether the module takes the value: every step succeeded and the buffer holds a NUL.
    bool succeeded() const;
};

// The present interfaces of one interface class, as the module enumerates them: the set made at
// construction (SetupDiGetClassDevsA), each member by index (SetupDiEnumDeviceInterfaces), the
// set destroyed with the walk.
class tInterfaceWalk {
public:
    explicit tInterfaceWalk(const GUID& interfaceClass);
    ~tInterfaceWalk();
    tInterfaceWalk(const tInterfaceWalk&) = delete;
    tInterfaceWalk& operator=(const tInterfaceWalk&) = delete;

    // Whether the set was made; when not, the error GetLastError() gave then.
    bool opened() const { return set_ != INVALID_HANDLE_VALUE; }
    DWORD openError() const { return openError_; }
    // Enumerates the next member (the first on the first call); false past the last one, when
    // the caller's GetLastError() tells why. Nothing is enumerated when the set was not made.
    bool next();
    DWORD index() const { return index_; }
    const SP_DEVICE_INTERFACE_DATA& interfaceData() const { return interfaceData_; }
    // One property read of the current interface: its device (the detail call), hardware key,
    // DeviceProperties key, the value into a zero-filled buffer, then the keys closed again.
    // With `askDetailError` also the detail call's error, a GetLastError() the module does not
    // make (it ignores that call's result).
    sPropertyRead read(const char* valueName, bool askDetailError = false) const;
    // Destroys the set now (the destructor then does nothing); its result.
    BOOL destroy();

private:
    GUID interfaceClass_;
    HDEVINFO set_ = INVALID_HANDLE_VALUE;
    DWORD openError_ = ERROR_SUCCESS;
    SP_DEVICE_INTERFACE_DATA interfaceData_{};
    DWORD index_ = 0;
    bool started_ = false;
};

// The whole discovery pass of an open: for each supported model, in the order of the module's
// table, an interface walk, and for each interface its model name, and for a device of that
// model its manufacturer and serial number, a device's reads stopping at the first the module
// would not take. Returns how many devices an open would list.
std::size_t discoveryPass();

}  // namespace nModuleWalk

#endif
