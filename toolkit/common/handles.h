// Owners of the Windows handles that the tools, the device trees and the tests open: a registry
// key and a device information set. Each closes what it holds once, on every path.
#ifndef VOPXILUR_TOOLKIT_COMMON_HANDLES_H
#define VOPXILUR_TOOLKIT_COMMON_HANDLES_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <setupapi.h>

namespace nCommon {

// The owner of one Windows handle of a kind (see the kinds below). Null and
// INVALID_HANDLE_VALUE (what SetupDiOpenDevRegKey and SetupDiGetClassDevsA return when they
// fail) both mean that none is held.
template <typename tKind>
class tOwnedHandle {
public:
    using tHandle = typename tKind::tHandle;

    tOwnedHandle() = default;
    explicit tOwnedHandle(tHandle handle) noexcept : handle_(handle) {}
    ~tOwnedHandle() { reset(); }
    tOwnedHandle(const tOwnedHandle&) = delete;
    tOwnedHandle& operator=(const tOwnedHandle&) = delete;
    tOwnedHandle(tOwnedHandle&& other) noexcept : handle_(other.release()) {}
    tOwnedHandle& operator=(tOwnedHandle&& other) noexcept
    {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }

    bool valid() const noexcept { return handle_ != nullptr && handle_ != static_cast<tHandle>(INVALID_HANDLE_VALUE); }
    tHandle get() const noexcept { return handle_; }
    // For a call that opens a handle into *out(): whatever was held is closed first.
    tHandle* out() noexcept
    {
        reset();
        return &handle_;
    }
    void reset(tHandle handle = tKind::none()) noexcept
    {
        if (valid()) {
            tKind::close(handle_);
        }
        handle_ = handle;
    }
    // Hands the handle over to the caller, who closes it from now on.
    tHandle release() noexcept
    {
        const tHandle handle = handle_;
        handle_ = tKind::none();
        return handle;
    }

private:
    tHandle handle_ = tKind::none();
};

struct sRegistryKeyKind {
    using tHandle = HKEY;
    static HKEY none() noexcept { return nullptr; }
    static void close(HKEY key) noexcept { RegCloseKey(key); }
};

struct sDeviceInfoSetKind {
    using tHandle = HDEVINFO;
    static HDEVINFO none() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(HDEVINFO set) noexcept { SetupDiDestroyDeviceInfoList(set); }
};

// A registry key; a device information set.
using tRegistryKey = tOwnedHandle<sRegistryKeyKind>;
using tDeviceInfoSet = tOwnedHandle<sDeviceInfoSetKind>;

}  // namespace nCommon

#endif
