// The device tree of the native build: the stand-in's simulated machine.
#include <winstandin/control.h>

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

    // Open handles survive, so a test's leak still shows in the stand-in's accounting.
    void clear() override { winstandin::removeAllDevices(); }
};

}  // namespace

std::unique_ptr<tDeviceTree> makeDeviceTree()
{
    return std::make_unique<tNativeDeviceTree>();
}

}  // namespace nSimulation
