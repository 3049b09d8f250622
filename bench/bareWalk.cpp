// A deliberate call-for-call mirror of the module's discovery walk, not the shared walk of
// common/classWalk.h (which allocates and keeps what it reads): see bareWalk.h.
#include "bareWalk.h"

#include <cstring>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// setupapi.h needs the types of windows.h before it.
#include <setupapi.h>

#include "common/product.h"

namespace nBench {

namespace {

using nCommon::kSupportedInterfaceClass;
constexpr DWORD kValueSize = nCommon::kValueBufferSize;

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
    if (RegOpenKeyExA(hardware, nCommon::kDevicePropertiesKey, 0, KEY_READ, &properties) == ERROR_SUCCESS) {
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
    for (const nCommon::sSupportedModel& model : nCommon::kSupportedModels) {
        HDEVINFO set =
            SetupDiGetClassDevsA(&kSupportedInterfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (set == INVALID_HANDLE_VALUE) {
            continue;
        }
        SP_DEVICE_INTERFACE_DATA interfaceData{};
        interfaceData.cbSize = sizeof interfaceData;
        for (DWORD index = 0;
             SetupDiEnumDeviceInterfaces(set, nullptr, &kSupportedInterfaceClass, index, &interfaceData) != FALSE;
             ++index) {
            char modelName[kValueSize] = {};
            if (!readProperty(set, interfaceData, nCommon::kModelNameValue, modelName) ||
                std::strcmp(modelName, model.modelName) != 0) {
                continue;
            }
            char manufacturer[kValueSize] = {};
            char serial[kValueSize] = {};
            if (readProperty(set, interfaceData, nCommon::kManufacturerNameValue, manufacturer) &&
                readProperty(set, interfaceData, nCommon::kSerialNumberValue, serial)) {
                ++matched;
            }
        }
        SetupDiDestroyDeviceInfoList(set);
    }
    return matched;
}

}  // namespace nBench
