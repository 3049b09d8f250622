// The device tree of the Windows build: real device nodes ROOT\VOPXISIM\nnnn made through
// SetupAPI, with their keys and values in the registry. Meant for Wine: a present interface
// is one whose Control\Linked value is set, which on Windows only the system may write.
#include <cstdio>
#include <stdexcept>

#include "deviceTree/deviceTree.h"

namespace nSimulation {

namespace {

// A setup class of the simulation's own for the device nodes.
const GUID kSimulationSetupClass = {0xa9c7e4f2, 0x3b51, 0x4d08, {0x9e, 0x6a, 0x7f, 0x0d, 0x2c, 0x4b, 0x8e, 0x13}};
// Also the marker by which cleanup recognises the simulation's own devices and interface keys.
// kEnumKey spells the same name out, so the two must change together.
constexpr const char* kDeviceName = "VOPXISIM";
constexpr const char* kEnumKey = "System\\CurrentControlSet\\Enum\\ROOT\\VOPXISIM";
constexpr const char* kDeviceClassesKey = "System\\CurrentControlSet\\Control\\DeviceClasses";

// The error comes in as an argument, so GetLastError is read before snprintf or the exception can
// disturb it. A message longer than 159 characters is cut.
[[noreturn]] void fail(const char* what, DWORD error)
{
    char message[160];
    std::snprintf(message, sizeof message, "device tree: %s failed with error %lu", what,
                  static_cast<unsigned long>(error));
    throw std::runtime_error(message);
}

// Registry functions return their error code instead of setting the last error, so the result
// itself goes into the message.
void check(const char* what, LSTATUS result)
{
    if (result != ERROR_SUCCESS) {
        fail(what, static_cast<DWORD>(result));
    }
}

// Gives 38 characters, braces included, which fit the buffer with their NUL. kSimulationSetupClass
// becomes {a9c7e4f2-3b51-4d08-9e6a-7f0d2c4b8e13}. link relies on this length when it cuts a device
// path.
std::string guidText(const GUID& guid)
{
    char text[40];
    std::snprintf(text, sizeof text, "{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                  static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                  guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

// Both strings are taken by value because they are raised to upper case in place. Only ASCII
// letters are folded, independent of the locale.
bool containsIgnoringCase(std::string text, std::string part)
{
    for (char& c : text) {
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    for (char& c : part) {
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return text.find(part) != std::string::npos;
}

// Closes its key on scope exit, also when check or fail throws. out() does not close a key already
// held, so it is for an empty tKey only.
class tKey {
public:
    tKey() = default;
    explicit tKey(HKEY key) : key_(key) {}
    tKey(const tKey&) = delete;
    tKey& operator=(const tKey&) = delete;
    ~tKey()
    {
        if (key_ != nullptr) {
            RegCloseKey(key_);
        }
    }
    HKEY get() const { return key_; }
    HKEY* out() { return &key_; }

private:
    HKEY key_ = nullptr;
};

// Removes the interface keys of simulated devices under one interface class.
void removeInterfaceKeys(const GUID& interfaceClass)
{
    const std::string classKeyName = std::string(kDeviceClassesKey) + "\\" + guidText(interfaceClass);
    tKey classKey;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, classKeyName.c_str(), 0, KEY_ALL_ACCESS, classKey.out()) != ERROR_SUCCESS) {
        return;
    }
    // Names are gathered first and deleted afterwards, because deleting a key during the
    // enumeration would shift the indexes and skip entries.
    std::vector<std::string> ours;
    char name[512];
    for (DWORD index = 0;; ++index) {
        // Set again on each turn: the call replaces it with the length of the name it returned.
        DWORD length = sizeof name;
        if (RegEnumKeyExA(classKey.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        // Key names carry the instance path with # in place of the backslashes, as in
        // ##?#ROOT#VOPXISIM#0000#{class}, so this picks out the simulation's devices alone.
        if (containsIgnoringCase(name, std::string("#ROOT#") + kDeviceName + "#")) {
            ours.emplace_back(name);
        }
    }
    for (const std::string& key : ours) {
        // RegDeleteKeyA refuses a key that still has subkeys, so the tree goes first. Results are
        // ignored, and one stubborn key does not stop the others from being removed.
        RegDeleteTreeA(classKey.get(), key.c_str());
        RegDeleteKeyA(classKey.get(), key.c_str());
    }
}

// A device's number is its index in devices_, and each element there belongs to set_, the one set
// through which devices, interfaces and keys are made. The two are therefore replaced together.
class tWindowsDeviceTree final : public tDeviceTree {
public:
    tWindowsDeviceTree()
    {
        removeEverything();
        openCreationSet();
    }

    // Frees only the set in memory. Registered devices and their keys stay in the system until the
    // next tree is constructed or clear is called.
    ~tWindowsDeviceTree() override
    {
        if (set_ != INVALID_HANDLE_VALUE) {
            SetupDiDestroyDeviceInfoList(set_);
        }
    }

    tWindowsDeviceTree(const tWindowsDeviceTree&) = delete;
    tWindowsDeviceTree& operator=(const tWindowsDeviceTree&) = delete;

    int addDevice() override
    {
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        // DICD_GENERATE_ID has SetupAPI choose the nnnn part, so repeated calls with the same name
        // give separate devices.
        if (SetupDiCreateDeviceInfoA(set_, kDeviceName, &kSimulationSetupClass, nullptr, nullptr, DICD_GENERATE_ID,
                                     &device) == FALSE) {
            fail("SetupDiCreateDeviceInfoA", GetLastError());
        }
        // Registration makes the device node persistent; a hardware key can be created only for a
        // registered device.
        if (SetupDiRegisterDeviceInfo(set_, &device, 0, nullptr, nullptr, nullptr) == FALSE) {
            fail("SetupDiRegisterDeviceInfo", GetLastError());
        }
        devices_.push_back(device);
        return static_cast<int>(devices_.size() - 1);
    }

    void addInterface(int device, const GUID& interfaceClass, bool present, const std::string& referenceString) override
    {
        SP_DEVICE_INTERFACE_DATA interfaceData{};
        interfaceData.cbSize = sizeof interfaceData;
        // An empty reference string is passed as null, meaning an interface without one.
        if (SetupDiCreateDeviceInterfaceA(set_, &deviceAt(device), &interfaceClass,
                                          referenceString.empty() ? nullptr : referenceString.c_str(), 0,
                                          &interfaceData) == FALSE) {
            fail("SetupDiCreateDeviceInterfaceA", GetLastError());
        }
        if (present) {
            link(interfaceData, interfaceClass, referenceString);
        }
    }

    // The handle is closed at once; the key itself stays in the registry, without a
    // DeviceProperties subkey.
    void addHardwareKey(int device) override { tKey hardware(createHardwareKey(device)); }

    void addDevicePropertiesKey(int device) override
    {
        tKey hardware(createHardwareKey(device));
        tKey properties;
        check("RegCreateKeyExA DeviceProperties", RegCreateKeyExA(hardware.get(), "DeviceProperties", 0, nullptr, 0,
                                                                  KEY_ALL_ACCESS, nullptr, properties.out(), nullptr));
    }

    // Creates the hardware key and DeviceProperties when they are missing and opens them
    // otherwise, so neither add method has to be called first.
    void setProperty(int device, const std::string& name, const sRegistryValue& value) override
    {
        tKey hardware(createHardwareKey(device));
        tKey properties;
        check("RegCreateKeyExA DeviceProperties", RegCreateKeyExA(hardware.get(), "DeviceProperties", 0, nullptr, 0,
                                                                  KEY_ALL_ACCESS, nullptr, properties.out(), nullptr));
        // RegSetValueExA counts a string's NUL when the caller left it out but the byte after
        // the data is one; a non-NUL byte there keeps a value without terminator as it is.
        std::vector<BYTE> data(value.bytes.begin(), value.bytes.end());
        data.push_back(0xff);
        // The size leaves out the extra byte: for the bytes 41 42 the buffer holds 41 42 ff and
        // the size is 2.
        check("RegSetValueExA", RegSetValueExA(properties.get(), name.c_str(), 0, value.type, data.data(),
                                               static_cast<DWORD>(value.bytes.size())));
    }

    void clear() override
    {
        if (set_ != INVALID_HANDLE_VALUE) {
            SetupDiDestroyDeviceInfoList(set_);
            // Marked empty at once, so that if a later step throws, the destructor does not
            // destroy the same set twice.
            set_ = INVALID_HANDLE_VALUE;
        }
        devices_.clear();
        removeEverything();
        openCreationSet();
    }

private:
    // The negative test comes before the cast, which would turn -1 into a huge index. The
    // reference holds only until addDevice next grows the vector.
    SP_DEVINFO_DATA& deviceAt(int device)
    {
        if (device < 0 || static_cast<std::size_t>(device) >= devices_.size()) {
            throw std::out_of_range("device tree: no device " + std::to_string(device));
        }
        return devices_[static_cast<std::size_t>(device)];
    }

    void openCreationSet()
    {
        set_ = SetupDiCreateDeviceInfoList(&kSimulationSetupClass, nullptr);
        if (set_ == INVALID_HANDLE_VALUE) {
            fail("SetupDiCreateDeviceInfoList", GetLastError());
        }
    }

    // Failure is reported as INVALID_HANDLE_VALUE, not null, and is thrown here, so it never
    // reaches a tKey. The caller owns the key returned.
    HKEY createHardwareKey(int device)
    {
        HKEY key = SetupDiCreateDevRegKeyA(set_, &deviceAt(device), DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
        if (key == INVALID_HANDLE_VALUE) {
            fail("SetupDiCreateDevRegKeyA", GetLastError());
        }
        return key;
    }

    // Marks the interface present: DWORD Linked = 1 under the Control subkey of the interface's
    // key, DeviceClasses\{class}\##?#<instance>#{class}\#<reference string>. The key's name
    // comes from the device path, \\?\<instance>#{class}[\<reference string>].
    void link(SP_DEVICE_INTERFACE_DATA& interfaceData, const GUID& interfaceClass, const std::string& referenceString)
    {
        DWORD required = 0;
        // This call is expected to fail for want of a buffer; only the size it writes matters. If
        // none is written, required stays 0 and the next test throws.
        SetupDiGetDeviceInterfaceDetailA(set_, &interfaceData, nullptr, 0, &required, nullptr);
        if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) {
            fail("SetupDiGetDeviceInterfaceDetailA (size)", GetLastError());
        }
        std::vector<char> buffer(required);
        auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(buffer.data());
        // The size of the fixed structure, not of the buffer; SetupAPI checks it.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (SetupDiGetDeviceInterfaceDetailA(set_, &interfaceData, detail, required, nullptr, nullptr) == FALSE) {
            fail("SetupDiGetDeviceInterfaceDetailA", GetLastError());
        }
        std::string path = detail->DevicePath;
        const std::string classText = guidText(interfaceClass);
        const std::size_t classAt = path.find('{');
        if (path.compare(0, 4, "\\\\?\\") != 0 || classAt == std::string::npos) {
            throw std::runtime_error("device tree: unexpected device path " + path);
        }
        const std::string interfaceKey = "##?#" + path.substr(4, classAt + classText.size() - 4);
        const std::string name =
            std::string(kDeviceClassesKey) + "\\" + classText + "\\" + interfaceKey + "\\#" + referenceString;
        tKey instance;
        // Opened, not created: SetupDiCreateDeviceInterfaceA has to have made this key already.
        // With an empty reference string its name ends in a bare #.
        check(("RegOpenKeyExA " + name).c_str(),
              RegOpenKeyExA(HKEY_LOCAL_MACHINE, name.c_str(), 0, KEY_ALL_ACCESS, instance.out()));
        tKey control;
        check("RegCreateKeyExA Control", RegCreateKeyExA(instance.get(), "Control", 0, nullptr, 0, KEY_ALL_ACCESS,
                                                         nullptr, control.out(), nullptr));
        const DWORD linked = 1;
        check("RegSetValueExA Linked", RegSetValueExA(control.get(), "Linked", 0, REG_DWORD,
                                                      reinterpret_cast<const BYTE*>(&linked), sizeof linked));
    }

    // Removes every simulated device, this run's and any an earlier run left behind.
    static void removeEverything()
    {
        // DIGCF_PRESENT is left out so that devices not currently present are listed too.
        HDEVINFO all = SetupDiGetClassDevsA(nullptr, "ROOT", nullptr, DIGCF_ALLCLASSES);
        if (all != INVALID_HANDLE_VALUE) {
            SP_DEVINFO_DATA device{};
            device.cbSize = sizeof device;
            // The closing backslash keeps out devices whose name merely begins with VOPXISIM.
            const std::string prefix = std::string("ROOT\\") + kDeviceName + "\\";
            for (DWORD index = 0; SetupDiEnumDeviceInfo(all, index, &device) != FALSE; ++index) {
                char id[256];
                if (SetupDiGetDeviceInstanceIdA(all, &device, id, sizeof id, nullptr) != FALSE &&
                    containsIgnoringCase(id, prefix)) {
                    SetupDiRemoveDevice(all, &device);
                }
            }
            SetupDiDestroyDeviceInfoList(all);
        }
        // Interface keys are cleaned under these two classes only; a test that uses another class
        // needs its own line here.
        removeInterfaceKeys(kSupportedInterfaceClass);
        removeInterfaceKeys(kUnrelatedInterfaceClass);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kEnumKey);
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kEnumKey);
    }

    HDEVINFO set_ = INVALID_HANDLE_VALUE;
    std::vector<SP_DEVINFO_DATA> devices_;
};

}  // namespace

// The native device tree defines the same function, so a program links one of the two files. The
// tree returned is already empty, and construction throws if its set cannot be created.
std::unique_ptr<tDeviceTree> makeDeviceTree()
{
    return std::make_unique<tWindowsDeviceTree>();
}

}  // namespace nSimulation
