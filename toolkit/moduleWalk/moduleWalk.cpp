#include "toolkit/moduleWalk/moduleWalk.h"

#include <cstring>

namespace nModuleWalk {

bool sPropertyRead::succeeded() const
{
    return openDevRegKeyError == ERROR_SUCCESS && openPropertiesResult == ERROR_SUCCESS &&
           queryResult == ERROR_SUCCESS && std::memchr(buffer, '\0', sizeof buffer) != nullptr;
}

tInterfaceWalk::tInterfaceWalk(const GUID& interfaceClass) : interfaceClass_(interfaceClass)
{
    interfaceData_.cbSize = sizeof interfaceData_;
    set_ = SetupDiGetClassDevsA(&interfaceClass_, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set_ == INVALID_HANDLE_VALUE) {
        openError_ = GetLastError();
    }
}

tInterfaceWalk::~tInterfaceWalk()
{
    static_cast<void>(destroy());
}

BOOL tInterfaceWalk::destroy()
{
    if (set_ == INVALID_HANDLE_VALUE) {
        return FALSE;
    }
    const BOOL destroyed = SetupDiDestroyDeviceInfoList(set_);
    set_ = INVALID_HANDLE_VALUE;
    return destroyed;
}

bool tInterfaceWalk::next()
{
    if (set_ == INVALID_HANDLE_VALUE) {
        return false;
    }
    if (started_) {
        ++index_;
    }
    started_ = true;
    return SetupDiEnumDeviceInterfaces(set_, nullptr, &interfaceClass_, index_, &interfaceData_) != FALSE;
}

sPropertyRead tInterfaceWalk::read(const char* valueName, bool askDetailError) const
{
    sPropertyRead read;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    SP_DEVICE_INTERFACE_DATA interfaceData = interfaceData_;
    read.detailResult = SetupDiGetDeviceInterfaceDetailA(set_, &interfaceData, nullptr, 0, nullptr, &device);
    if (askDetailError) {
        read.detailError = GetLastError();
    }
    HKEY hardware = SetupDiOpenDevRegKey(set_, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (hardware == INVALID_HANDLE_VALUE) {
        read.openDevRegKeyError = GetLastError();
        return read;
    }
    HKEY properties = nullptr;
    read.openPropertiesResult = RegOpenKeyExA(hardware, nCommon::kDevicePropertiesKey, 0, KEY_READ, &properties);
    if (read.openPropertiesResult == ERROR_SUCCESS) {
        read.size = sizeof read.buffer;
        read.queryResult = RegQueryValueExA(properties, valueName, nullptr, &read.type, read.buffer, &read.size);
        read.closePropertiesResult = RegCloseKey(properties);
    }
    read.closeHardwareKeyResult = RegCloseKey(hardware);
    return read;
}

namespace {

// Whether a read model name is the row's: byte for byte up to and including its NUL.
bool isModel(const sPropertyRead& read, const char* modelName)
{
    return std::memcmp(modelName, read.buffer, std::strlen(modelName) + 1) == 0;
}

}  // namespace

std::size_t discoveryPass()
{
    std::size_t listed = 0;
    for (const nCommon::sModelDescriptor& model : nCommon::kModelDescriptors) {
        tInterfaceWalk interfaces(nCommon::kPxieInterfaceClass);
        while (interfaces.next()) {
            const sPropertyRead modelName = interfaces.read(nCommon::kModelNameValue);
            if (!isModel(modelName, model.modelName) || !modelName.succeeded() ||
                !interfaces.read(nCommon::kManufacturerNameValue).succeeded() ||
                !interfaces.read(nCommon::kSerialNumberValue).succeeded()) {
                continue;
            }
            ++listed;
        }
    }
    return listed;
}

}  // namespace nModuleWalk
