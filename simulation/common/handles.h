// Owners of the Windows handles that the simulation's tools and device trees open: a registry
// key and a device information set. Each closes what it holds once, on every path.
#ifndef VOPXILUR_SIMULATION_COMMON_HANDLES_H
#define VOPXILUR_SIMULATION_COMMON_HANDLES_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <setupapi.h>

namespace nSimulation {

// A registry key. Null and INVALID_HANDLE_VALUE (what SetupDiOpenDevRegKey returns when it
// fails) both mean no key.
class tRegistryKey {
public:
    tRegistryKey() = default;
    explicit tRegistryKey(HKEY key) noexcept : key_(key) {}
    ~tRegistryKey() { reset(); }
    tRegistryKey(const tRegistryKey&) = delete;
    tRegistryKey& operator=(const tRegistryKey&) = delete;

    bool valid() const noexcept { return key_ != nullptr && key_ != static_cast<HKEY>(INVALID_HANDLE_VALUE); }
    HKEY get() const noexcept { return key_; }
    // For a call that opens a key into *out(): whatever was held is closed first.
    HKEY* out() noexcept
    {
        reset();
        return &key_;
    }
    void reset(HKEY key = nullptr) noexcept
    {
        if (valid()) {
            RegCloseKey(key_);
        }
        key_ = key;
    }
    // Hands the key over to the caller, who closes it from now on.
    HKEY release() noexcept
    {
        const HKEY key = key_;
        key_ = nullptr;
        return key;
    }

private:
    HKEY key_ = nullptr;
};

// A device information set; INVALID_HANDLE_VALUE means none.
class tDeviceInfoSet {
public:
    tDeviceInfoSet() = default;
    explicit tDeviceInfoSet(HDEVINFO set) noexcept : set_(set) {}
    ~tDeviceInfoSet() { reset(); }
    tDeviceInfoSet(const tDeviceInfoSet&) = delete;
    tDeviceInfoSet& operator=(const tDeviceInfoSet&) = delete;

    bool valid() const noexcept { return set_ != INVALID_HANDLE_VALUE && set_ != nullptr; }
    HDEVINFO get() const noexcept { return set_; }
    void reset(HDEVINFO set = INVALID_HANDLE_VALUE) noexcept
    {
        if (valid()) {
            SetupDiDestroyDeviceInfoList(set_);
        }
        set_ = set;
    }
    // Hands the set over to the caller, who destroys it from now on.
    HDEVINFO release() noexcept
    {
        const HDEVINFO set = set_;
        set_ = INVALID_HANDLE_VALUE;
        return set;
    }

private:
    HDEVINFO set_ = INVALID_HANDLE_VALUE;
};

}  // namespace nSimulation

#endif
