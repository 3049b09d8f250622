#include "bareWalk.h"

#include <cstring>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// setupapi.h needs the types of windows.h before it.
#include <setupapi.h>

namespace nBench {

namespace {

// The interface class and the model names of the module's two rows, in table order.
const GUID kInterfaceClass = {0x7d5fbccc, 0x02cc, 0x439c, {0xa9, 0x8d, 0xcc, 0xde, 0xd9, 0x36, 0x0d, 0x4e}};
const char* const kModelNames[] = {"VO PXIe-9731", "VO PXIe-9742"};

constexpr DWORD kValueSize = 128;

// One property read: device of the interface, hardware key, DeviceProperties, value, two closes.
bool readProperty(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& interfaceData, const char* name, char (&value)[kValueSize])
{
    SP_DEVINFO_DATA deviceInfo{};
    deviceInfo.cbSize = sizeof deviceInfo;
    SetupDiGetDeviceInterfaceDetailA(set, &interfaceData, nullptr, 0, nullptr, &deviceInfo);
    HKEY hardware = SetupDiOpenDevRegKey(set, &deviceInfo, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (hardware == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool read = false;
    HKEY properties = nullptr;
    if (RegOpenKeyExA(hardware, "DeviceProperties", 0, KEY_READ, &properties) == ERROR_SUCCESS) {
        DWORD type = REG_NONE;
        DWORD size = kValueSize;
        read =
            RegQueryValueExA(properties, name, nullptr, &type, reinterpret_cast<LPBYTE>(value), &size) == ERROR_SUCCESS;
        RegCloseKey(properties);
    }
    RegCloseKey(hardware);
    return read;
}

}  // namespace

std::size_t bareWalk()
{
    std::size_t matched = 0;
    for (const char* model : kModelNames) {
        HDEVINFO set = SetupDiGetClassDevsA(&kInterfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (set == INVALID_HANDLE_VALUE) {
            continue;
        }
        SP_DEVICE_INTERFACE_DATA interfaceData{};
        interfaceData.cbSize = sizeof interfaceData;
        for (DWORD index = 0;
             SetupDiEnumDeviceInterfaces(set, nullptr, &kInterfaceClass, index, &interfaceData) != FALSE; ++index) {
            char modelName[kValueSize] = {};
            if (!readProperty(set, interfaceData, "modelName", modelName) || std::strcmp(modelName, model) != 0) {
                continue;
            }
            char manufacturer[kValueSize] = {};
            char serial[kValueSize] = {};
            if (readProperty(set, interfaceData, "manufacturerName", manufacturer) &&
                readProperty(set, interfaceData, "serialNumber", serial)) {
                ++matched;
            }
        }
        SetupDiDestroyDeviceInfoList(set);
    }
    return matched;
}

}  // namespace nBench
