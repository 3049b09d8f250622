#include "source/platform/tDeviceInterfaceIterator.h"

#include <cstring>

#include "source/platform/reportingSites.h"
#include "source/platform/tWinRegistryKey.h"
#include "source/platform/win32StatusMap.h"

namespace nPlatform {

namespace {
constexpr DWORD kInterfaceDataSize = 32;
constexpr DWORD kDeviceInfoDataSize = 32;
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == kInterfaceDataSize, "SP_DEVICE_INTERFACE_DATA is 32 bytes");
static_assert(sizeof(SP_DEVINFO_DATA) == kDeviceInfoDataSize, "SP_DEVINFO_DATA is 32 bytes");
}  // namespace

tDeviceInterfaceIterator::tDeviceInterfaceIterator(const GUID& interfaceClass, tStatusBlock& status)
    : interfaceClass_(interfaceClass)
{
    interfaceData_.cbSize = kInterfaceDataSize;
    deviceInfoSet_ = SetupDiGetClassDevsA(&interfaceClass_, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (deviceInfoSet_ == INVALID_HANDLE_VALUE) {
        statusFromWin32Error(GetLastError(), status, nSite::kClassDevsFailed);
        return;
    }
    enumerate();
}

tDeviceInterfaceIterator::~tDeviceInterfaceIterator()
{
    if (deviceInfoSet_ != INVALID_HANDLE_VALUE) {
        SetupDiDestroyDeviceInfoList(deviceInfoSet_);
        deviceInfoSet_ = INVALID_HANDLE_VALUE;
    }
}

void tDeviceInterfaceIterator::next()
{
    ++memberIndex_;
    enumerate();
}

void tDeviceInterfaceIterator::enumerate()
{
    // FALSE ends the walk whatever its cause; the last error is not consulted, so running out of
    // interfaces and a failed call look the same.
    valid_ =
        SetupDiEnumDeviceInterfaces(deviceInfoSet_, nullptr, &interfaceClass_, memberIndex_, &interfaceData_) != FALSE;
}

void tDeviceInterfaceIterator::getProperty(const char* name, tPropertyBuffer& buffer, tStatusBlock& status) const
{
    // Only fills deviceInfo with the device that owns the interface; without a detail buffer
    // the call reports ERROR_INSUFFICIENT_BUFFER, so its result says nothing here.
    SP_DEVINFO_DATA deviceInfo{};
    deviceInfo.cbSize = kDeviceInfoDataSize;
    // The call takes a non-const pointer, while this method is const, so it gets a copy.
    SP_DEVICE_INTERFACE_DATA interfaceData = interfaceData_;
    SetupDiGetDeviceInterfaceDetailA(deviceInfoSet_, &interfaceData, nullptr, 0, nullptr, &deviceInfo);

    HKEY hardwareKey = SetupDiOpenDevRegKey(deviceInfoSet_, &deviceInfo, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    // Failure is INVALID_HANDLE_VALUE here, not a null key.
    if (hardwareKey == INVALID_HANDLE_VALUE) {
        statusFromWin32Error(GetLastError(), status, nSite::kOpenDevRegKeyFailed);
        return;
    }
    {
        // The inner scope ends this object before its parent key is closed below.
        const tWinRegistryKey properties(hardwareKey, kDevicePropertiesKey, KEY_READ, status);
        properties.getValue(name, buffer, kPropertyBufferSize, status);
    }
    RegCloseKey(hardwareKey);

    // A value that fills the buffer with no NUL becomes an error, so on success the buffer can be
    // read as a C string.
    if (!isError(status) && std::memchr(buffer, '\0', kPropertyBufferSize) == nullptr) {
        setStatus(status, kStatusBufferTooSmall, nSite::kUnterminatedValue);
    }
}

}  // namespace nPlatform
