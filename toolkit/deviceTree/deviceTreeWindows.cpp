// The device tree of the Windows build: real device nodes ROOT\VOPXISIM\nnnn made through
// SetupAPI, with their keys and values in the registry. Meant for Wine: a present interface
// is one whose Control\Linked value is set, which on Windows only the system may write.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include "toolkit/common/classWalk.h"
#include "toolkit/common/handles.h"
#include "toolkit/common/product.h"
#include "toolkit/common/registryProperties.h"
#include "toolkit/deviceTree/deviceTree.h"
#include "toolkit/deviceTree/simulatedCalls.h"
#include "values/simulatedDevice.h"
#include "values/text.h"

namespace nDeviceTree {

namespace {

// A setup class of the simulation's own for the device nodes.
const GUID kSimulationSetupClass = {0xa9c7e4f2, 0x3b51, 0x4d08, {0x9e, 0x6a, 0x7f, 0x0d, 0x2c, 0x4b, 0x8e, 0x13}};
// The registry key that holds the simulated device nodes.
std::string enumKey()
{
    return std::string("System\\CurrentControlSet\\Enum\\") + nValues::kSimulatedEnumerator;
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

// Lets the DeviceProperties keys of the simulated devices be read, written and removed again,
// after denyDevicePropertiesReads or grantOnlyReadsOfDeviceProperties: a null access list allows
// everyone.
void allowEveryDevicePropertiesKey()
{
    nCommon::tRegistryKey devices;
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
        nCommon::tRegistryKey properties;
        const std::string path = std::string(name) + "\\Device Parameters\\" + nCommon::kDevicePropertiesKey;
        if (RegOpenKeyExA(devices.get(), path.c_str(), 0, WRITE_DAC, properties.out()) == ERROR_SUCCESS) {
            RegSetKeySecurity(properties.get(), DACL_SECURITY_INFORMATION, &allowAll);
        }
    }
}

// Removes the interface keys of simulated devices under one interface class.
void removeInterfaceKeys(const GUID& interfaceClass)
{
    const std::string classKeyName = std::string(kDeviceClassesKey) + "\\" + nValues::guidText(interfaceClass);
    nCommon::tRegistryKey classKey;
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
        if (nValues::isSimulatedInstanceId(instanceIdOfInterfaceKey(name))) {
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
        if (SetupDiCreateDeviceInfoA(set_.get(), nValues::kSimulatedDeviceName, &kSimulationSetupClass, nullptr,
                                     nullptr, DICD_GENERATE_ID, &device) == FALSE) {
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

    void addHardwareKey(int device) override { nCommon::tRegistryKey hardware(createHardwareKey(device)); }

    void addDevicePropertiesKey(int device) override
    {
        nCommon::tRegistryKey properties(createDevicePropertiesKey(device));
    }

    void setProperty(int device, const std::string& name, const nValues::sRegistryValue& value) override
    {
        nCommon::tRegistryKey properties(createDevicePropertiesKey(device));
        // RegSetValueExA counts a string's NUL when the caller left it out but the byte after
        // the data is one; a non-NUL byte there keeps a value without terminator as it is.
        std::vector<BYTE> data(value.bytes.begin(), value.bytes.end());
        data.push_back(0xff);
        check("RegSetValueExA", RegSetValueExA(properties.get(), name.c_str(), 0, value.type, data.data(),
                                               static_cast<DWORD>(value.bytes.size())));
    }

    void setRegistryProperty(int device, DWORD property, const nValues::sRegistryValue& value) override
    {
        if (value.type != REG_SZ) {
            throw std::invalid_argument("device tree: SetupAPI sets registry property " + std::to_string(property) +
                                        " as REG_SZ only, not as type " + std::to_string(value.type));
        }
        // As for setProperty: a non-NUL byte after the data keeps a value without terminator as it is.
        std::vector<BYTE> data(value.bytes.begin(), value.bytes.end());
        data.push_back(0xff);
        if (SetupDiSetDeviceRegistryPropertyA(set_.get(), &deviceAt(device), property, data.data(),
                                              static_cast<DWORD>(value.bytes.size())) == FALSE) {
            fail("SetupDiSetDeviceRegistryPropertyA", GetLastError());
        }
    }

    // A security descriptor whose access list is empty lets no one open the key; the system
    // may still remove it with the device.
    void denyDevicePropertiesReads(int device) override
    {
        nCommon::tRegistryKey properties(createDevicePropertiesKey(device));
        SECURITY_DESCRIPTOR descriptor{};
        ACL empty{};
        if (InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) == FALSE ||
            InitializeAcl(&empty, sizeof empty, ACL_REVISION) == FALSE ||
            SetSecurityDescriptorDacl(&descriptor, TRUE, &empty, FALSE) == FALSE) {
            fail("a security descriptor without access", GetLastError());
        }
        check("RegSetKeySecurity", RegSetKeySecurity(properties.get(), DACL_SECURITY_INFORMATION, &descriptor));
    }

    // Wine opens the global hardware key for DICS_FLAG_CONFIGSPECIFIC too: writing "its" values
    // would change the key the module reads.
    void addProfileDevicePropertiesKey(int /*device*/) override { refuseProfileKey(); }
    void setProfileProperty(int /*device*/, const std::string& /*name*/,
                            const nValues::sRegistryValue& /*value*/) override
    {
        refuseProfileKey();
    }

    // An access list of one entry: everyone may read the key (KEY_READ), and do nothing else.
    void grantOnlyReadsOfDeviceProperties(int device) override
    {
        nCommon::tRegistryKey properties(createDevicePropertiesKey(device));
        SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
        PSID everyone = nullptr;
        if (AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone) == FALSE) {
            fail("AllocateAndInitializeSid of everyone", GetLastError());
        }
        alignas(DWORD) BYTE storage[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE] = {};
        auto* readOnly = reinterpret_cast<PACL>(storage);
        SECURITY_DESCRIPTOR descriptor{};
        const bool made = InitializeAcl(readOnly, sizeof storage, ACL_REVISION) != FALSE &&
                          AddAccessAllowedAce(readOnly, ACL_REVISION, KEY_READ, everyone) != FALSE &&
                          InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) != FALSE &&
                          SetSecurityDescriptorDacl(&descriptor, TRUE, readOnly, FALSE) != FALSE;
        const DWORD error = GetLastError();
        FreeSid(everyone);
        if (!made) {
            fail("an access list that grants only reads", error);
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
    [[noreturn]] static void refuseProfileKey()
    {
        throw std::runtime_error(
            "device tree: Wine keeps no configuration-specific hardware key apart from the global one");
    }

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
        nCommon::tRegistryKey hardware(createHardwareKey(device));
        HKEY properties = nullptr;
        check((std::string("RegCreateKeyExA ") + nCommon::kDevicePropertiesKey).c_str(),
              RegCreateKeyExA(hardware.get(), nCommon::kDevicePropertiesKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &properties, nullptr));
        return properties;
    }

    // Marks the interface present: DWORD Linked = 1 under the Control subkey of the interface's
    // key, DeviceClasses\{class}\##?#<instance>#{class}\#<reference string>. The key's name
    // comes from the device path, \\?\<instance>#{class}[\<reference string>].
    void link(SP_DEVICE_INTERFACE_DATA& interfaceData, const GUID& interfaceClass, const std::string& referenceString)
    {
        const nCommon::sFoundInterface identity = nCommon::identifyInterface(set_.get(), interfaceData);
        if (identity.failure.failed()) {
            fail(identity.failure.call, identity.failure.error);
        }
        const std::string& path = identity.path;
        const std::string classText = nValues::guidText(interfaceClass);
        const std::size_t classAt = path.find('{');
        if (path.compare(0, 4, "\\\\?\\") != 0 || classAt == std::string::npos) {
            throw std::runtime_error("device tree: unexpected device path " + path);
        }
        const std::string interfaceKey = "##?#" + path.substr(4, classAt + classText.size() - 4);
        const std::string name =
            std::string(kDeviceClassesKey) + "\\" + classText + "\\" + interfaceKey + "\\#" + referenceString;
        nCommon::tRegistryKey instance;
        check(("RegOpenKeyExA " + name).c_str(),
              RegOpenKeyExA(HKEY_LOCAL_MACHINE, name.c_str(), 0, KEY_ALL_ACCESS, instance.out()));
        nCommon::tRegistryKey control;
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
        const nCommon::tDeviceInfoSet all(SetupDiGetClassDevsA(nullptr, "ROOT", nullptr, DIGCF_ALLCLASSES));
        if (all.valid()) {
            SP_DEVINFO_DATA device{};
            device.cbSize = sizeof device;
            for (DWORD index = 0; SetupDiEnumDeviceInfo(all.get(), index, &device) != FALSE; ++index) {
                if (nValues::isSimulatedInstanceId(instanceIdOf(all.get(), device))) {
                    SetupDiRemoveDevice(all.get(), &device);
                }
            }
        }
        removeInterfaceKeys(nCommon::kPxieInterfaceClass);
        removeInterfaceKeys(kUnrelatedInterfaceClass);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, enumKey().c_str());
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, enumKey().c_str());
    }

    nCommon::tDeviceInfoSet set_;
    std::vector<SP_DEVINFO_DATA> devices_;
};

}  // namespace

tDeviceSource deviceSource()
{
    const char* chosen = std::getenv("VOPXILUR_DEVICE_SOURCE");
    const std::string source = chosen != nullptr ? chosen : "";
    if (source.empty() || source == "system") {
        return tDeviceSource::system;
    }
    if (source == "simulated") {
        return tDeviceSource::simulated;
    }
    throw std::invalid_argument("device tree: VOPXILUR_DEVICE_SOURCE is '" + source +
                                "'; it is 'system' (or unset) or 'simulated'");
}

std::unique_ptr<tDeviceTree> makeDeviceTree()
{
    if (deviceSource() == tDeviceSource::simulated) {
        return makeSimulatedDeviceTree();
    }
    return std::make_unique<tWindowsDeviceTree>();
}

namespace {

// Every interface of `interfaceClass` on a simulated device, present or not, by instance id.
void collectInterfaces(const GUID& interfaceClass, std::map<std::string, nValues::sDevice>& devices)
{
    nCommon::tClassWalk presentWalk(nCommon::tClassWalk::tWhich::present, interfaceClass);
    std::vector<std::string> presentPaths;
    for (const nCommon::sFoundInterface& found : presentWalk.rest()) {
        presentPaths.push_back(found.path);
    }
    nCommon::tClassWalk all(nCommon::tClassWalk::tWhich::all, interfaceClass);
    for (const nCommon::sFoundInterface& found : all.rest()) {
        if (found.failure.failed() || !nValues::isSimulatedInstanceId(found.instanceId)) {
            continue;
        }
        const bool present = std::find(presentPaths.begin(), presentPaths.end(), found.path) != presentPaths.end();
        nValues::sDevice& entry = devices[found.instanceId];
        entry.name = found.instanceId;
        entry.interfaces.push_back(nValues::sInterface{interfaceClass, present, found.reference(), found.path});
    }
}

// The device's keys, and every value under DeviceProperties in the registry's order.
void readProperties(HDEVINFO set, const SP_DEVINFO_DATA& device, nValues::sDevice& into)
{
    const nCommon::sDeviceKeys keys = nCommon::openDeviceKeys(set, device);
    into.hardwareKey = keys.hardware.valid();
    into.devicePropertiesKey = keys.outcome == nCommon::tKeysOpened::both;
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
        into.properties.push_back({name, nValues::sRegistryValue{type, bytes}});
    }
}

// The device's registry properties of the table that it has; one that cannot be read is left out.
void readRegistryProperties(HDEVINFO set, const SP_DEVINFO_DATA& device, nValues::sDevice& into)
{
    for (const nCommon::sRegistryPropertyName& known : nCommon::kRegistryPropertyNames) {
        nCommon::sValueRead read = nCommon::readRegistryProperty(set, device, known.property);
        if (read.outcome == nCommon::tValueOutcome::read) {
            into.registryProperties.push_back({known.property, std::move(read.value)});
        }
    }
}

}  // namespace

std::vector<nValues::sDevice> simulatedDevices()
{
    if (deviceSource() == tDeviceSource::simulated) {
        return simulatedMachineDevices();
    }
    std::map<std::string, nValues::sDevice> devices;  // by instance identifier, so in creation order
    collectInterfaces(nCommon::kPxieInterfaceClass, devices);
    collectInterfaces(kUnrelatedInterfaceClass, devices);
    const nCommon::tDeviceInfoSet all(SetupDiGetClassDevsA(nullptr, "ROOT", nullptr, DIGCF_ALLCLASSES));
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; all.valid() && SetupDiEnumDeviceInfo(all.get(), index, &device) != FALSE; ++index) {
        const std::string id = instanceIdOf(all.get(), device);
        if (nValues::isSimulatedInstanceId(id)) {
            nValues::sDevice& entry = devices[id];
            entry.name = id;
            readProperties(all.get(), device, entry);
            readRegistryProperties(all.get(), device, entry);
        }
    }
    std::vector<nValues::sDevice> result;
    result.reserve(devices.size());
    for (auto& entry : devices) {
        result.push_back(std::move(entry.second));
    }
    return result;
}

}  // namespace nDeviceTree
