// The device tree of the native build: the stand-in's simulated machine.
#include <winstandin/control.h>

#include <algorithm>

#include "deviceTree/deviceTree.h"

namespace nSimulation {

namespace {

class tNativeDeviceTree final : public tDeviceTree {
public:
    tNativeDeviceTree() { winstandin::removeAllDevices(); }

    int addDevice() override { return winstandin::addDevice(); }

    void addInterface(int device, const GUID& interfaceClass, bool present, const std::string& referenceString) override
    {
        winstandin::addInterface(device, interfaceClass, present, referenceString);
    }

    void addHardwareKey(int device) override { winstandin::addHardwareKey(device); }

    void addDevicePropertiesKey(int device) override { winstandin::addDevicePropertiesKey(device); }

    void setProperty(int device, const std::string& name, const sRegistryValue& value) override
    {
        winstandin::setProperty(device, name, value.type, value.bytes);
    }

    void denyDevicePropertiesReads(int device) override
    {
        winstandin::addDevicePropertiesKey(device);
        // RegOpenKeyExA on the device's keys: the module opens DeviceProperties that way only.
        winstandin::failDeviceCalls(device, winstandin::tCall::regOpenKeyEx, ERROR_ACCESS_DENIED);
    }

    // Open handles survive, so a test's leak still shows in the stand-in's accounting.
    void clear() override { winstandin::removeAllDevices(); }
};

}  // namespace

std::unique_ptr<tDeviceTree> makeDeviceTree()
{
    return std::make_unique<tNativeDeviceTree>();
}

std::vector<sDevice> simulatedDevices()
{
    std::vector<sDevice> result = winstandin::devices();
    for (sDevice& device : result) {
        const auto others =
            std::remove_if(device.interfaces.begin(), device.interfaces.end(), [](const sInterface& interface) {
                return interface.interfaceClass != kSupportedInterfaceClass &&
                       interface.interfaceClass != kUnrelatedInterfaceClass;
            });
        device.interfaces.erase(others, device.interfaces.end());
    }
    return result;
}

}  // namespace nSimulation
