// The stand-in's machine as its builder makes it and reads it back (simulation/winstandin/machine.h).
#include <string>
#include <utility>
#include <vector>

#include "simulation/winstandin/machine.h"
#include "simulation/winstandin/state.h"
#include "values/simulatedDevice.h"
#include "values/text.h"

namespace nWinstandin {

namespace {

// Stores (or replaces) value `name` of a subkey of values, letter case aside.
void storeValue(std::vector<nValues::sProperty>& values, const std::string& name, nValues::sRegistryValue value)
{
    for (nValues::sProperty& stored : values) {
        if (sameRegistryName(stored.name, name.c_str())) {
            stored.value = std::move(value);
            return;
        }
    }
    values.push_back({name, std::move(value)});
}

}  // namespace

int addDevice()
{
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    char id[nValues::kSimulatedInstanceIdSize];
    const std::size_t number = machine.devices.size() - machine.firstDevice;
    nValues::formatSimulatedInstanceId(number, id);
    sDeviceRecord device;
    device.name = id;
    machine.devices.push_back(std::move(device));
    machine.machineBuilt = true;
    return static_cast<int>(number);
}

void removeAllDevices()
{
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    for (sDeviceRecord& device : machine.devices) {
        device.removed = true;
    }
    machine.firstDevice = machine.devices.size();
    machine.machineBuilt = true;
}

void addInterface(int device, const GUID& interfaceClass, bool present, const std::string& referenceString)
{
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    // Wine enumerates the interfaces of one device by reference string, letter case aside (it
    // keeps them as registry subkeys), not in the order they were made; so does the stand-in.
    std::vector<nValues::sInterface>& interfaces = deviceAt(machine, device).interfaces;
    auto place = interfaces.begin();
    while (place != interfaces.end() && !nValues::beforeIgnoringCase(referenceString, place->reference)) {
        ++place;
    }
    interfaces.insert(place, {interfaceClass, present, referenceString, ""});
}

void addHardwareKey(int device)
{
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    deviceAt(machine, device).hardwareKey = true;
}

void addDevicePropertiesKey(int device, const std::string& keyName)
{
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    sDeviceRecord& node = deviceAt(machine, device);
    node.valuesKey = keyName;
    node.hardwareKey = true;
    node.devicePropertiesKey = true;
}

void setProperty(int device, const std::string& keyName, const std::string& name, DWORD type,
                 const std::vector<std::uint8_t>& bytes)
{
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    sDeviceRecord& node = deviceAt(machine, device);
    node.valuesKey = keyName;
    node.hardwareKey = true;
    node.devicePropertiesKey = true;
    storeValue(node.properties, name, {type, bytes});
}

void setRegistryProperty(int device, DWORD property, DWORD type, const std::vector<std::uint8_t>& bytes)
{
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    sDeviceRecord& node = deviceAt(machine, device);
    for (nValues::sRegistryProperty& stored : node.registryProperties) {
        if (stored.property == property) {
            stored.value = {type, bytes};
            return;
        }
    }
    node.registryProperties.push_back({property, {type, bytes}});
}

void addProfileDevicePropertiesKey(int device, const std::string& keyName)
{
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    sDeviceRecord& node = deviceAt(machine, device);
    node.valuesKey = keyName;
    node.hardwareKey = true;
    node.profileDevicePropertiesKey = true;
}

void setProfileProperty(int device, const std::string& keyName, const std::string& name, DWORD type,
                        const std::vector<std::uint8_t>& bytes)
{
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    sDeviceRecord& node = deviceAt(machine, device);
    node.valuesKey = keyName;
    node.hardwareKey = true;
    node.profileDevicePropertiesKey = true;
    storeValue(node.profileProperties, name, {type, bytes});
}

std::vector<nValues::sDevice> devices()
{
    sState& machine = state();
    const std::lock_guard<std::mutex> hold(machine.mutex);
    std::vector<nValues::sDevice> views;
    for (std::size_t d = machine.firstDevice; d < machine.devices.size(); ++d) {
        const sDeviceRecord& device = machine.devices[d];
        nValues::sDevice view = static_cast<const nValues::sDevice&>(device);
        for (nValues::sInterface& interface : view.interfaces) {
            std::string path(devicePathLength(device, interface) + 1, '\0');
            writeDevicePath(device, interface, path.data());
            path.pop_back();
            interface.path = std::move(path);
        }
        views.push_back(std::move(view));
    }
    return views;
}

}  // namespace nWinstandin
