// The device tree of the Windows build: real device nodes ROOT\VOPXISIM\nnnn made through
// SetupAPI, with their keys and values in the registry. Meant for Wine: a present interface
// is one whose Control\Linked value is set, which on Windows only the system may write.
#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "common/classWalk.h"
#include "common/handles.h"
#include "common/simulatedDevice.h"
#include "common/text.h"
#include "deviceTree/deviceTree.h"

namespace nSimulation {

namespace {

// A setup class of the simulation's own for the device nodes.
const GUID kSimulationSetupClass = {0xa9c7e4f2, 0x3b51, 0x4d08, {0x9e, 0x6a, 0x7f, 0x0d, 0x2c, 0x4b, 0x8e, 0x13}};
// The registry key that holds the simulated device nodes.
std::string enumKey()
{
    return std::string("System\\CurrentControlSet\\Enum\\") + kSimulatedEnumerator;
}
constexpr const char* kDeviceClassesKey = "System\\CurrentControlSet\\Control\\DeviceClasses";

[[noreturn]] void fail(const char* what, DWORD error)
{
    char message[160];
    static_cast<void>(std::snprintf(message, sizeof message, "device tree: %s failed with error %lu", what,
                                    static_cast<unsigned long>(error)));
    throw std::runtime_error(message);
}

void check(const char* what, LSTATUS result)
{
    if (result != ERROR_SUCCESS) {
        fail(what, static_cast<DWORD>(result));
    }
}

// The instance identifier of a device, empty when it cannot be had.
std::string instanceIdOf(HDEVINFO set, SP_DEVINFO_DATA& device)
{
    char id[512];
    return SetupDiGetDeviceInstanceIdA(set, &device, id, sizeof id, nullptr) != FALSE ? std::string(id) : std::string();
}

// The instance identifier in the name of an interface's key, ##?#<instance with \ as #>#{class}.
std::string instanceIdOfInterfaceKey(const std::string& name)
{
    const std::size_t classAt = name.find("#{");
    if (name.compare(0, 4, "##?#") != 0 || classAt == std::string::npos) {
        return std::string();
    }
    std::string id = name.substr(4, classAt - 4);
    std::replace(id.begin(), id.end(), '#', '\\');
    return id;
}

// Lets the DeviceProperties keys of the simulated devices be read and removed again, after
// denyDevicePropertiesReads: a null access list allows everyone.
void allowEveryDevicePropertiesKey()
{
    tRegistryKey devices;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, enumKey().c_str(), 0, KEY_READ, devices.out()) != ERROR_SUCCESS) {
        return;
    }
    SECURITY_DESCRIPTOR allowAll{};
    if (InitializeSecurityDescriptor(&allowAll, SECURITY_DESCRIPTOR_REVISION) == FALSE ||
        SetSecurityDescriptorDacl(&allowAll, TRUE, nullptr, FALSE) == FALSE) {
        return;
    }
    char name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof name;
        if (RegEnumKeyExA(devices.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        tRegistryKey properties;
        const std::string path = std::string(name) + "\\Device Parameters\\DeviceProperties";
        if (RegOpenKeyExA(devices.get(), path.c_str(), 0, WRITE_DAC, properties.out()) == ERROR_SUCCESS) {
            RegSetKeySecurity(properties.get(), DACL_SECURITY_INFORMATION, &allowAll);
        }
    }
}

// Removes the interface keys of simulated devices under one interface class.
void removeInterfaceKeys(const GUID& interfaceClass)
{
    const std::string classKeyName = std::string(kDeviceClassesKey) + "\\" + guidText(interfaceClass);
    tRegistryKey classKey;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, classKeyName.c_str(), 0, KEY_ALL_ACCESS, classKey.out()) != ERROR_SUCCESS) {
        return;
    }
    std::vector<std::string> ours;
    char name[512];
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof name;
        if (RegEnumKeyExA(classKey.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        if (isSimulatedInstanceId(instanceIdOfInterfaceKey(name))) {
            ours.emplace_back(name);
        }
    }
    for (const std::string& key : ours) {
        RegDeleteTreeA(classKey.get(), key.c_str());
        RegDeleteKeyA(classKey.get(), key.c_str());
    }
}

class tWindowsDeviceTree final : public tDeviceTree {
public:
    tWindowsDeviceTree()
    {
        removeEverything();
        openCreationSet();
    }

    ~tWindowsDeviceTree() override = default;

    tWindowsDeviceTree(const tWindowsDeviceTree&) = delete;
    tWindowsDeviceTree& operator=(const tWindowsDeviceTree&) = delete;

    int addDevice() override
    {
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        if (SetupDiCreateDeviceInfoA(set_.get(), kSimulatedDeviceName, &kSimulationSetupClass, nullptr, nullptr,
                                     DICD_GENERATE_ID, &device) == FALSE) {
            fail("SetupDiCreateDeviceInfoA", GetLastError());
        }
        if (SetupDiRegisterDeviceInfo(set_.get(), &device, 0, nullptr, nullptr, nullptr) == FALSE) {
            fail("SetupDiRegisterDeviceInfo", GetLastError());
        }
        devices_.push_back(device);
        return static_cast<int>(devices_.size() - 1);
    }

    void addInterface(int device, const GUID& interfaceClass, bool present, const std::string& referenceString) override
    {
        SP_DEVICE_INTERFACE_DATA interfaceData{};
        interfaceData.cbSize = sizeof interfaceData;
        if (SetupDiCreateDeviceInterfaceA(set_.get(), &deviceAt(device), &interfaceClass,
                                          referenceString.empty() ? nullptr : referenceString.c_str(), 0,
                                          &interfaceData) == FALSE) {
            fail("SetupDiCreateDeviceInterfaceA", GetLastError());
        }
        if (present) {
            link(interfaceData, interfaceClass, referenceString);
        }
    }

    void addHardwareKey(int device) override { tRegistryKey hardware(createHardwareKey(device)); }

    void addDevicePropertiesKey(int device) override { tRegistryKey properties(createDevicePropertiesKey(device)); }

    void setProperty(int device, const std::string& name, const sRegistryValue& value) override
    {
        tRegistryKey properties(createDevicePropertiesKey(device));
        // RegSetValueExA counts a string's NUL when the caller left it out but the byte after
        // the data is one; a non-NUL byte there keeps a value without terminator as it is.
        std::vector<BYTE> data(value.bytes.begin(), value.bytes.end());
        data.push_back(0xff);
        check("RegSetValueExA", RegSetValueExA(properties.get(), name.c_str(), 0, value.type, data.data(),
                                               static_cast<DWORD>(value.bytes.size())));
    }

    // A security descriptor whose access list is empty lets no one open the key; the system
    // may still remove it with the device.
    void denyDevicePropertiesReads(int device) override
    {
        tRegistryKey properties(createDevicePropertiesKey(device));
        SECURITY_DESCRIPTOR descriptor{};
        ACL empty{};
        if (InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) == FALSE ||
            InitializeAcl(&empty, sizeof empty, ACL_REVISION) == FALSE ||
            SetSecurityDescriptorDacl(&descriptor, TRUE, &empty, FALSE) == FALSE) {
            fail("a security descriptor without access", GetLastError());
        }
        check("RegSetKeySecurity", RegSetKeySecurity(properties.get(), DACL_SECURITY_INFORMATION, &descriptor));
    }

    void clear() override
    {
        set_.reset();
        devices_.clear();
        removeEverything();
        openCreationSet();
    }

private:
    SP_DEVINFO_DATA& deviceAt(int device)
    {
        if (device < 0 || static_cast<std::size_t>(device) >= devices_.size()) {
            throw std::out_of_range("device tree: no device " + std::to_string(device));
        }
        return devices_[static_cast<std::size_t>(device)];
    }

    void openCreationSet()
    {
        set_.reset(SetupDiCreateDeviceInfoList(&kSimulationSetupClass, nullptr));
        if (!set_.valid()) {
            fail("SetupDiCreateDeviceInfoList", GetLastError());
        }
    }

    HKEY createHardwareKey(int device)
    {
        HKEY key =
            SetupDiCreateDevRegKeyA(set_.get(), &deviceAt(device), DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
        if (key == INVALID_HANDLE_VALUE) {
            fail("SetupDiCreateDevRegKeyA", GetLastError());
        }
        return key;
    }

    // The device's DeviceProperties key, made with its hardware key where they are missing.
    HKEY createDevicePropertiesKey(int device)
    {
        tRegistryKey hardware(createHardwareKey(device));
        HKEY properties = nullptr;
        check("RegCreateKeyExA DeviceProperties", RegCreateKeyExA(hardware.get(), kDevicePropertiesKey, 0, nullptr, 0,
                                                                  KEY_ALL_ACCESS, nullptr, &properties, nullptr));
        return properties;
    }

    // Marks the interface present: DWORD Linked = 1 under the Control subkey of the interface's
    // key, DeviceClasses\{class}\##?#<instance>#{class}\#<reference string>. The key's name
    // comes from the device path, \\?\<instance>#{class}[\<reference string>].
    void link(SP_DEVICE_INTERFACE_DATA& interfaceData, const GUID& interfaceClass, const std::string& referenceString)
    {
        const sFoundInterface identity = identifyInterface(set_.get(), interfaceData);
        if (identity.failure.failed()) {
            fail(identity.failure.call, identity.failure.error);
        }
        const std::string& path = identity.path;
        const std::string classText = guidText(interfaceClass);
        const std::size_t classAt = path.find('{');
        if (path.compare(0, 4, "\\\\?\\") != 0 || classAt == std::string::npos) {
            throw std::runtime_error("device tree: unexpected device path " + path);
        }
        const std::string interfaceKey = "##?#" + path.substr(4, classAt + classText.size() - 4);
        const std::string name =
            std::string(kDeviceClassesKey) + "\\" + classText + "\\" + interfaceKey + "\\#" + referenceString;
        tRegistryKey instance;
        check(("RegOpenKeyExA " + name).c_str(),
              RegOpenKeyExA(HKEY_LOCAL_MACHINE, name.c_str(), 0, KEY_ALL_ACCESS, instance.out()));
        tRegistryKey control;
        check("RegCreateKeyExA Control", RegCreateKeyExA(instance.get(), "Control", 0, nullptr, 0, KEY_ALL_ACCESS,
                                                         nullptr, control.out(), nullptr));
        const DWORD linked = 1;
        check("RegSetValueExA Linked", RegSetValueExA(control.get(), "Linked", 0, REG_DWORD,
                                                      reinterpret_cast<const BYTE*>(&linked), sizeof linked));
    }

    // Removes every simulated device, this run's and any an earlier run left behind.
    static void removeEverything()
    {
        allowEveryDevicePropertiesKey();
        const tDeviceInfoSet all(SetupDiGetClassDevsA(nullptr, "ROOT", nullptr, DIGCF_ALLCLASSES));
        if (all.valid()) {
            SP_DEVINFO_DATA device{};
            device.cbSize = sizeof device;
            for (DWORD index = 0; SetupDiEnumDeviceInfo(all.get(), index, &device) != FALSE; ++index) {
                if (isSimulatedInstanceId(instanceIdOf(all.get(), device))) {
                    SetupDiRemoveDevice(all.get(), &device);
                }
            }
        }
        removeInterfaceKeys(kSupportedInterfaceClass);
        removeInterfaceKeys(kUnrelatedInterfaceClass);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, enumKey().c_str());
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, enumKey().c_str());
    }

    tDeviceInfoSet set_;
    std::vector<SP_DEVINFO_DATA> devices_;
};

}  // namespace

std::unique_ptr<tDeviceTree> makeDeviceTree()
{
    return std::make_unique<tWindowsDeviceTree>();
}

namespace {

// Every interface of `interfaceClass` on a simulated device, present or not, by instance id.
void collectInterfaces(const GUID& interfaceClass, std::map<std::string, sDevice>& devices)
{
    tClassWalk presentWalk(tClassWalk::tWhich::present, interfaceClass);
    std::vector<std::string> presentPaths;
    for (const sFoundInterface& found : presentWalk.rest()) {
        presentPaths.push_back(found.path);
    }
    tClassWalk all(tClassWalk::tWhich::all, interfaceClass);
    for (const sFoundInterface& found : all.rest()) {
        if (found.failure.failed() || !isSimulatedInstanceId(found.instanceId)) {
            continue;
        }
        const bool present = std::find(presentPaths.begin(), presentPaths.end(), found.path) != presentPaths.end();
        sDevice& entry = devices[found.instanceId];
        entry.name = found.instanceId;
        entry.interfaces.push_back(sInterface{interfaceClass, present, found.reference(), found.path});
    }
}

// The device's keys, and every value under DeviceProperties in the registry's order.
void readProperties(HDEVINFO set, const SP_DEVINFO_DATA& device, sDevice& into)
{
    const sDeviceKeys keys = openDeviceKeys(set, device);
    into.hardwareKey = keys.hardware.valid();
    into.devicePropertiesKey = keys.outcome == tKeysOpened::both;
    for (DWORD index = 0; into.devicePropertiesKey; ++index) {
        char name[256];
        DWORD nameLength = sizeof name;
        DWORD type = 0;
        DWORD size = 0;
        if (RegEnumValueA(keys.properties.get(), index, name, &nameLength, nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS) {
            break;
        }
        std::vector<std::uint8_t> bytes(size);
        nameLength = sizeof name;
        if (RegEnumValueA(keys.properties.get(), index, name, &nameLength, nullptr, &type, bytes.data(), &size) !=
            ERROR_SUCCESS) {
            break;
        }
        bytes.resize(size);
        into.properties.push_back({name, sRegistryValue{type, bytes}});
    }
}

}  // namespace

std::vector<sDevice> simulatedDevices()
{
    std::map<std::string, sDevice> devices;  // by instance identifier, so in creation order
    collectInterfaces(kSupportedInterfaceClass, devices);
    collectInterfaces(kUnrelatedInterfaceClass, devices);
    const tDeviceInfoSet all(SetupDiGetClassDevsA(nullptr, "ROOT", nullptr, DIGCF_ALLCLASSES));
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; all.valid() && SetupDiEnumDeviceInfo(all.get(), index, &device) != FALSE; ++index) {
        const std::string id = instanceIdOf(all.get(), device);
        if (isSimulatedInstanceId(id)) {
            sDevice& entry = devices[id];
            entry.name = id;
            readProperties(all.get(), device, entry);
        }
    }
    std::vector<sDevice> result;
    result.reserve(devices.size());
    for (auto& entry : devices) {
        result.push_back(std::move(entry.second));
    }
    return result;
}

}  // namespace nSimulation
