// A machine description read from the registry, through SetupAPI, as the module would see it.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <setupapi.h>

#include <algorithm>
#include <map>

#include "toolkit/common/classWalk.h"
#include "toolkit/common/product.h"
#include "toolkit/common/registryProperties.h"
#include "toolkit/machine/machine.h"
#include "values/simulatedDevice.h"

namespace nMachine {

namespace {

// Throws instead of returning, so callers can go on after a check without a return of their own.
// The Windows error code is put in the text in decimal.
[[noreturn]] void fail(const std::string& what, DWORD error)
{
    throw tCaptureError("capture: " + what + " failed with Windows error " + std::to_string(error));
}

// Every interface of the walk's set, identified; any failure stops the capture.
std::vector<nCommon::sFoundInterface> enumerate(nCommon::tClassWalk& walk, const char* which)
{
    if (walk.failure().failed()) {
        fail(std::string(walk.failure().call) + which, walk.failure().error);
    }
    std::vector<nCommon::sFoundInterface> found = walk.rest();
    if (walk.failure().failed()) {
        fail(std::string(walk.failure().call) + which, walk.failure().error);
    }
    for (const nCommon::sFoundInterface& one : found) {
        if (one.failure.failed()) {
            fail(one.failure.call, one.failure.error);
        }
    }
    return found;
}

// The device's own registry properties that it has, each with exactly its stored type and bytes.
void readRegistryProperties(HDEVINFO set, const SP_DEVINFO_DATA& device, sDevice& into)
{
    for (const nCommon::sRegistryPropertyName& known : nCommon::kRegistryPropertyNames) {
        nCommon::sValueRead read = nCommon::readRegistryProperty(set, device, known.property);
        if (read.outcome == nCommon::tValueOutcome::missing) {
            continue;
        }
        if (read.outcome != nCommon::tValueOutcome::read) {
            fail(std::string(read.failure.call) + " " + known.field + " for " + into.name, read.failure.error);
        }
        into.registryProperties.push_back({known.property, std::move(read.value)});
    }
}

// The device's keys and its three values, each with exactly its stored type and bytes.
void readDevice(HDEVINFO set, const SP_DEVINFO_DATA& device, sDevice& into)
{
    const nCommon::sDeviceKeys keys = nCommon::openDeviceKeys(set, device);
    switch (keys.outcome) {
        case nCommon::tKeysOpened::noHardwareKey:
            return;
        case nCommon::tKeysOpened::noDevicePropertiesKey:
            into.hardwareKey = true;
            return;
        case nCommon::tKeysOpened::both:
        case nCommon::tKeysOpened::hardwareOnly:
            break;
        case nCommon::tKeysOpened::failed:
            fail(std::string(keys.failure.call) +
                     (keys.hardware.valid() ? std::string(" ") + nCommon::kDevicePropertiesKey : "") + " for " +
                     into.name,
                 keys.failure.error);
    }
    into.hardwareKey = true;
    into.devicePropertiesKey = true;
    for (const char* name : nCommon::kPropertyValueNames) {
        nCommon::sValueRead read = nCommon::readExactValue(keys.properties.get(), name);
        if (read.outcome == nCommon::tValueOutcome::missing) {
            continue;
        }
        if (read.outcome != nCommon::tValueOutcome::read) {
            fail(std::string(read.failure.call) + " " + name + " for " + into.name, read.failure.error);
        }
        into.properties.push_back({name, std::move(read.value)});
    }
}

}  // namespace

sMachine captureMachine()
{
    nCommon::tClassWalk all(nCommon::tClassWalk::tWhich::all);
    const std::vector<nCommon::sFoundInterface> interfaces = enumerate(all, "");
    nCommon::tClassWalk presentWalk(nCommon::tClassWalk::tWhich::present);
    std::vector<std::string> presentPaths;
    for (const nCommon::sFoundInterface& found : enumerate(presentWalk, " (present)")) {
        presentPaths.push_back(found.path);
    }

    sMachine machine;
    std::map<std::string, std::size_t> byInstance;
    std::vector<SP_DEVINFO_DATA> deviceData;
    for (const nCommon::sFoundInterface& found : interfaces) {
        auto known = byInstance.find(found.instanceId);
        if (known == byInstance.end()) {
            known = byInstance.emplace(found.instanceId, machine.devices.size()).first;
            sDevice device;
            device.name = found.instanceId;
            machine.devices.push_back(device);
            deviceData.push_back(found.device);
        }
        const bool present = std::find(presentPaths.begin(), presentPaths.end(), found.path) != presentPaths.end();
        machine.devices[known->second].interfaces.push_back(
            sInterface{nCommon::kPxieInterfaceClass, present, found.reference(), ""});
    }
    for (std::size_t d = 0; d < machine.devices.size(); ++d) {
        readRegistryProperties(all.set(), deviceData[d], machine.devices[d]);
        readDevice(all.set(), deviceData[d], machine.devices[d]);
        // A simulated device's identifier is the simulation's numbering, not a name.
        if (nValues::isSimulatedInstanceId(machine.devices[d].name)) {
            machine.devices[d].name.clear();
        }
    }
    machine.description = "Captured by vopxi-devsim: " + std::to_string(machine.devices.size()) +
                          (machine.devices.size() == 1 ? " device" : " devices") +
                          " with an interface of the supported class.";
    return machine;
}

namespace {

// Every `serial` in `text` becomes `replacement`, of the same length.
void replaceAll(std::string& text, const std::string& serial, const std::string& replacement)
{
    std::size_t at = serial.empty() ? std::string::npos : text.find(serial);
    while (at != std::string::npos) {
        text.replace(at, serial.size(), replacement);
        at = text.find(serial, at + replacement.size());
    }
}

}  // namespace

void anonymizeSerialNumbers(sMachine& machine)
{
    std::map<std::vector<std::uint8_t>, std::vector<std::uint8_t>> placeholders;
    constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    constexpr std::size_t kBase = sizeof kDigits - 1;
    for (sDevice& device : machine.devices) {
        for (auto& property : device.properties) {
            if (property.name != nCommon::kSerialNumberValue) {
                continue;
            }
            std::vector<std::uint8_t>& bytes = property.value.bytes;
            auto known = placeholders.find(bytes);
            if (known == placeholders.end()) {
                // The placeholder's number counts the serial numbers seen, written in digits
                // and capital letters from the last byte backwards; the NULs stay where they are.
                std::vector<std::uint8_t> placeholder = bytes;
                std::size_t number = placeholders.size() + 1;
                for (auto at = placeholder.rbegin(); at != placeholder.rend(); ++at) {
                    if (*at != 0) {
                        *at = static_cast<std::uint8_t>(kDigits[number % kBase]);
                        number /= kBase;
                    }
                }
                known = placeholders.emplace(bytes, placeholder).first;
            }
            const std::size_t end = std::find(bytes.begin(), bytes.end(), 0) - bytes.begin();
            const std::string serial(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end));
            const std::string replacement(known->second.begin(),
                                          known->second.begin() + static_cast<std::ptrdiff_t>(end));
            replaceAll(device.name, serial, replacement);
            for (nValues::sRegistryProperty& named : device.registryProperties) {
                std::string text(named.value.bytes.begin(), named.value.bytes.end());
                replaceAll(text, serial, replacement);
                named.value.bytes.assign(text.begin(), text.end());
            }
            bytes = known->second;
        }
    }
    machine.description += " Serial numbers are replaced by placeholders.";
}

}  // namespace nMachine
