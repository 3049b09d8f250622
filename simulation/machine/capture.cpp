// A machine description read from the registry, through SetupAPI, as the module would see it.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <setupapi.h>

#include <algorithm>
#include <map>

#include "common/deviceInterfaces.h"
#include "common/handles.h"
#include "common/simulatedDevice.h"
#include "machine/machine.h"

namespace nMachine {

namespace {

// Builds a machine description from the devices that have an interface of the supported class.
// captureMachine opens one set with every registered interface and one with only the present ones,
// and tells presence by comparing device paths. It groups the interfaces by instance id into
// devices, and readDevice then adds each device's keys and values through the full set, which must
// still be open. SetupAPI and registry errors that reach fail end the capture with an exception,
// so no partial machine is returned. anonymizeSerialNumbers is a separate pass over a finished
// machine and touches no registry.
constexpr const char* kValueNames[] = {"modelName", "manufacturerName", "serialNumber"};

[[noreturn]] void fail(const std::string& what, DWORD error)
{
    throw tCaptureError("capture: " + what + " failed with Windows error " + std::to_string(error));
}

// The identity of an interface; a failure stops the capture.
nSimulation::sInterfaceIdentity identify(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& interfaceData)
{
    // A non-null failedCall both marks the failure and supplies the call's name for the message.
    nSimulation::sInterfaceIdentity identity = nSimulation::identifyInterface(set, interfaceData);
    if (identity.failedCall != nullptr) {
        fail(identity.failedCall, GetLastError());
    }
    return identity;
}

// Every interface of the class in the set, in enumeration order, with what identifies each.
std::vector<nSimulation::sInterfaceIdentity> enumerate(const nSimulation::tDeviceInfoSet& set,
                                                       const GUID& interfaceClass)
{
    std::vector<nSimulation::sInterfaceIdentity> found;
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    // SetupAPI checks cbSize to learn the structure's version, so it is set before the first call;
    // the same structure then serves every index.
    interfaceData.cbSize = sizeof interfaceData;
    // The null device argument makes the index run over the interfaces of all devices in the set,
    // so a device with two interfaces turns up twice.
    for (DWORD index = 0;
         SetupDiEnumDeviceInterfaces(set.get(), nullptr, &interfaceClass, index, &interfaceData) != FALSE; ++index) {
        found.push_back(identify(set.get(), interfaceData));
    }
    return found;
}

// The device's keys and its three values, each value with exactly its stored bytes: the size
// is asked first, and a buffer of exactly that size leaves no room for a NUL to be added.
void readDevice(HDEVINFO set, SP_DEVINFO_DATA& device, sDevice& into)
{
    const nSimulation::tRegistryKey hardware(
        SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ));
    if (!hardware.valid()) {
        // Saved before the message is put together, because later calls may overwrite the thread's
        // last error.
        const DWORD error = GetLastError();
        // A device without a hardware key is an ordinary result: it stays in the machine with both
        // key flags false and no properties.
        if (error != static_cast<DWORD>(ERROR_KEY_DOES_NOT_EXIST)) {
            fail("SetupDiOpenDevRegKey for " + into.name, error);
        }
        return;
    }
    into.hardwareKey = true;
    nSimulation::tRegistryKey properties;
    // Registry calls return their error code instead of setting the last error, so the result
    // itself is tested and reported.
    const LSTATUS opened = RegOpenKeyExA(hardware.get(), "DeviceProperties", 0, KEY_READ, properties.out());
    if (opened == ERROR_FILE_NOT_FOUND) {
        return;
    }
    if (opened != ERROR_SUCCESS) {
        fail("RegOpenKeyExA DeviceProperties for " + into.name, static_cast<DWORD>(opened));
    }
    into.devicePropertiesKey = true;
    for (const char* name : kValueNames) {
        DWORD type = REG_NONE;
        DWORD size = 0;
        // With no data buffer this query yields only the type and size. An absent value is
        // skipped; any other error bypasses the loop below and reaches fail.
        LSTATUS result = RegQueryValueExA(properties.get(), name, nullptr, &type, nullptr, &size);
        if (result == ERROR_FILE_NOT_FOUND) {
            continue;
        }
        std::vector<std::uint8_t> bytes;
        // A value that grows between the two queries is asked for again.
        for (int attempt = 0; result == ERROR_SUCCESS; ++attempt) {
            bytes.resize(size);
            DWORD got = size;
            result =
                RegQueryValueExA(properties.get(), name, nullptr, &type, bytes.empty() ? nullptr : bytes.data(), &got);
            // On ERROR_MORE_DATA the call puts the size now needed in got. If a value grows from 8
            // to 12 bytes, the next round asks with 12. Attempts 0 to 2 may retry, so the fourth
            // data query is the last and its error is reported.
            if (result == ERROR_MORE_DATA && attempt < 3) {
                size = got;
                result = ERROR_SUCCESS;
                continue;
            }
            if (result == ERROR_SUCCESS) {
                // The value may also have shrunk since its size was asked, so the unused tail is
                // cut off.
                bytes.resize(got);
            }
            break;
        }
        if (result != ERROR_SUCCESS) {
            fail(std::string("RegQueryValueExA ") + name + " for " + into.name, static_cast<DWORD>(result));
        }
        into.properties.push_back({name, nSimulation::sRegistryValue{type, bytes}});
    }
}

}  // namespace

sMachine captureMachine()
{
    const GUID& supported = nSimulation::kSupportedInterfaceClass;
    // Without DIGCF_PRESENT the set also holds interfaces of devices that are not connected now.
    const nSimulation::tDeviceInfoSet all(SetupDiGetClassDevsA(&supported, nullptr, nullptr, DIGCF_DEVICEINTERFACE));
    if (!all.valid()) {
        fail("SetupDiGetClassDevsA", GetLastError());
    }
    const nSimulation::tDeviceInfoSet presentSet(
        SetupDiGetClassDevsA(&supported, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    if (!presentSet.valid()) {
        fail("SetupDiGetClassDevsA (present)", GetLastError());
    }
    std::vector<std::string> presentPaths;
    for (const nSimulation::sInterfaceIdentity& found : enumerate(presentSet, supported)) {
        presentPaths.push_back(found.path);
    }

    sMachine machine;
    // Maps an instance id to an index in machine.devices. deviceData grows in step with that
    // vector, so the same index finds the matching SP_DEVINFO_DATA. An index stays right when the
    // vectors reallocate; a pointer would not.
    std::map<std::string, std::size_t> byInstance;
    std::vector<SP_DEVINFO_DATA> deviceData;
    for (nSimulation::sInterfaceIdentity& found : enumerate(all, supported)) {
        auto known = byInstance.find(found.instanceId);
        if (known == byInstance.end()) {
            // The size is taken before the push_back below, so it is the index the new device is
            // about to get.
            known = byInstance.emplace(found.instanceId, machine.devices.size()).first;
            sDevice device;
            device.name = found.instanceId;
            machine.devices.push_back(device);
            deviceData.push_back(found.device);
        }
        const bool present = std::find(presentPaths.begin(), presentPaths.end(), found.path) != presentPaths.end();
        machine.devices[known->second].interfaces.push_back(
            sInterface{supported, present, nSimulation::referenceOfDevicePath(found.path), ""});
    }
    for (std::size_t d = 0; d < machine.devices.size(); ++d) {
        // The device data belongs to the full set and is only meaningful with it. The name is
        // still the instance id here, which lets errors in readDevice say which device failed.
        readDevice(all.get(), deviceData[d], machine.devices[d]);
        // A simulated device's identifier is the simulation's numbering, not a name.
        if (nSimulation::isSimulatedInstanceId(machine.devices[d].name)) {
            machine.devices[d].name.clear();
        }
    }
    machine.description = "Captured by vopxi-devsim: " + std::to_string(machine.devices.size()) +
                          (machine.devices.size() == 1 ? " device" : " devices") +
                          " with an interface of the supported class.";
    return machine;
}

// Gives equal serial numbers equal placeholders across all devices, and makes the same
// substitution inside device names.
void anonymizeSerialNumbers(sMachine& machine)
{
    std::map<std::vector<std::uint8_t>, std::vector<std::uint8_t>> placeholders;
    constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The array's size counts its terminating NUL, so 37 - 1 leaves base 36.
    constexpr std::size_t kBase = sizeof kDigits - 1;
    for (sDevice& device : machine.devices) {
        for (auto& property : device.properties) {
            if (property.name != "serialNumber") {
                continue;
            }
            std::vector<std::uint8_t>& bytes = property.value.bytes;
            auto known = placeholders.find(bytes);
            if (known == placeholders.end()) {
                // The placeholder's number counts the serial numbers seen, written in digits
                // and capital letters from the last byte backwards; the NULs stay where they are.
                std::vector<std::uint8_t> placeholder = bytes;
                // Numbering starts at 1. As the first serial, "AB12" with its NUL becomes "0001"
                // with its NUL; a 36th of that length becomes "0010". Once the number is used up,
                // the remaining positions get '0'.
                std::size_t number = placeholders.size() + 1;
                for (auto at = placeholder.rbegin(); at != placeholder.rend(); ++at) {
                    if (*at != 0) {
                        *at = static_cast<std::uint8_t>(kDigits[number % kBase]);
                        number /= kBase;
                    }
                }
                known = placeholders.emplace(bytes, placeholder).first;
            }
            // The text ends at the first NUL. The placeholder has its NULs at the same positions,
            // so this end holds for both strings.
            const std::size_t end = std::find(bytes.begin(), bytes.end(), 0) - bytes.begin();
            const std::string serial(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end));
            const std::string replacement(known->second.begin(),
                                          known->second.begin() + static_cast<std::ptrdiff_t>(end));
            // An empty serial would be found at every position of the name, so it is not searched
            // for.
            std::size_t at = serial.empty() ? std::string::npos : device.name.find(serial);
            while (at != std::string::npos) {
                device.name.replace(at, serial.size(), replacement);
                // The search goes on behind the inserted text. A first serial of "1" has the
                // placeholder "1", and searching again from the same place would never end.
                at = device.name.find(serial, at + replacement.size());
            }
            bytes = known->second;
        }
    }
    machine.description += " Serial numbers are replaced by placeholders.";
}

}  // namespace nMachine
