// The device tree of the native build: the stand-in's simulated machine.
#include "simulation/winstandin/machine.h"

#include <algorithm>

#include "toolkit/deviceTree/deviceTree.h"

namespace nDeviceTree {

namespace {

class tNativeDeviceTree final : public tDeviceTree {
public:
    tNativeDeviceTree() { nWinstandin::removeAllDevices(); }

    int addDevice() override { return nWinstandin::addDevice(); }

    void addInterface(int device, const GUID& interfaceClass, bool present, const std::string& referenceString) override
    {
        nWinstandin::addInterface(device, interfaceClass, present, referenceString);
    }

    void addHardwareKey(int device) override { nWinstandin::addHardwareKey(device); }

    void addDevicePropertiesKey(int device) override
    {
        nWinstandin::addDevicePropertiesKey(device, nCommon::kDevicePropertiesKey);
    }

    void setProperty(int device, const std::string& name, const nValues::sRegistryValue& value) override
    {
        nWinstandin::setProperty(device, nCommon::kDevicePropertiesKey, name, value.type, value.bytes);
    }

    void setRegistryProperty(int device, DWORD property, const nValues::sRegistryValue& value) override
    {
        nWinstandin::setRegistryProperty(device, property, value.type, value.bytes);
    }

    void denyDevicePropertiesReads(int device) override
    {
        nWinstandin::addDevicePropertiesKey(device, nCommon::kDevicePropertiesKey);
        // RegOpenKeyExA on the device's keys: the module opens DeviceProperties that way only.
        nWinstandin::failDeviceCalls(device, nWinstandin::tCall::regOpenKeyEx, ERROR_ACCESS_DENIED);
    }

    void addProfileDevicePropertiesKey(int device) override
    {
        nWinstandin::addProfileDevicePropertiesKey(device, nCommon::kDevicePropertiesKey);
    }

    void setProfileProperty(int device, const std::string& name, const nValues::sRegistryValue& value) override
    {
        nWinstandin::setProfileProperty(device, nCommon::kDevicePropertiesKey, name, value.type, value.bytes);
    }

    void grantOnlyReadsOfDeviceProperties(int device) override
    {
        nWinstandin::addDevicePropertiesKey(device, nCommon::kDevicePropertiesKey);
    }

    // Open handles survive, so a test's leak still shows in the stand-in's accounting.
    void clear() override { nWinstandin::removeAllDevices(); }
};

}  // namespace

tDeviceSource deviceSource()
{
    return tDeviceSource::standIn;
}

std::unique_ptr<tDeviceTree> makeDeviceTree()
{
    return std::make_unique<tNativeDeviceTree>();
}

std::vector<nValues::sDevice> simulatedDevices()
{
    std::vector<nValues::sDevice> result = nWinstandin::devices();
    for (nValues::sDevice& device : result) {
        const auto others = std::remove_if(device.interfaces.begin(), device.interfaces.end(),
                                           [](const nValues::sInterface& interface) {
                                               return interface.interfaceClass != nCommon::kPxieInterfaceClass &&
                                                      interface.interfaceClass != kUnrelatedInterfaceClass;
                                           });
        device.interfaces.erase(others, device.interfaces.end());
    }
    return result;
}

}  // namespace nDeviceTree
