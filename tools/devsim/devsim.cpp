#include "devsim/devsim.h"

#include <windows.h>

#include <setupapi.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>

#include "deviceTree/deviceTree.h"
#include "machine/machine.h"

namespace nDevsim {

namespace {

const char* const kUsage =
    "Usage: vopxi-devsim load FILE | clear | list\n"
    "Simulated PXI Express devices in this Windows (Wine) registry, as device nodes ROOT\\VOPXISIM\\nnnn.\n"
    "\n"
    "  load FILE   replace the simulated devices by the machine described in FILE (JSON)\n"
    "  clear       remove every simulated device\n"
    "  list        print the simulated devices, their interfaces and DeviceProperties values\n"
    "\n"
    "Exit status: 0 done, 1 the registry refused a change, 2 bad usage or machine description.\n";

constexpr const char* kInstancePrefix = "ROOT\\VOPXISIM\\";

bool isSimulated(const std::string& instanceId)
{
    std::string upper = instanceId;
    for (char& c : upper) {
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return upper.rfind(kInstancePrefix, 0) == 0;
}

class tDeviceSet {
public:
    explicit tDeviceSet(HDEVINFO set) : set_(set) {}
    ~tDeviceSet()
    {
        if (set_ != INVALID_HANDLE_VALUE) {
            SetupDiDestroyDeviceInfoList(set_);
        }
    }
    tDeviceSet(const tDeviceSet&) = delete;
    tDeviceSet& operator=(const tDeviceSet&) = delete;
    HDEVINFO get() const { return set_; }
    bool valid() const { return set_ != INVALID_HANDLE_VALUE; }

private:
    HDEVINFO set_;
};

class tKey {
public:
    tKey() = default;
    ~tKey()
    {
        if (key_ != nullptr && key_ != INVALID_HANDLE_VALUE) {
            RegCloseKey(key_);
        }
    }
    tKey(const tKey&) = delete;
    tKey& operator=(const tKey&) = delete;
    HKEY get() const { return key_; }
    HKEY* out() { return &key_; }
    void reset(HKEY key) { key_ = key; }
    bool valid() const { return key_ != nullptr && key_ != INVALID_HANDLE_VALUE; }

private:
    HKEY key_ = nullptr;
};

std::string instanceIdOf(HDEVINFO set, SP_DEVINFO_DATA& device)
{
    char id[512];
    return SetupDiGetDeviceInstanceIdA(set, &device, id, sizeof id, nullptr) != FALSE ? std::string(id) : std::string();
}

struct sInterfaceSeen {
    std::string classText;
    std::string path;
    bool present;
};

// Every interface of `interfaceClass` by the instance identifier of its device.
void collectInterfaces(const GUID& interfaceClass, std::multimap<std::string, sInterfaceSeen>& seen)
{
    std::vector<std::string> presentPaths;
    for (int pass = 0; pass < 2; ++pass) {
        const DWORD flags = DIGCF_DEVICEINTERFACE | (pass == 0 ? DIGCF_PRESENT : 0);
        tDeviceSet set(SetupDiGetClassDevsA(&interfaceClass, nullptr, nullptr, flags));
        if (!set.valid()) {
            continue;
        }
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof data;
        for (DWORD index = 0; SetupDiEnumDeviceInterfaces(set.get(), nullptr, &interfaceClass, index, &data) != FALSE;
             ++index) {
            DWORD required = 0;
            SetupDiGetDeviceInterfaceDetailA(set.get(), &data, nullptr, 0, &required, nullptr);
            if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) {
                continue;
            }
            std::vector<char> buffer(required);
            auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(buffer.data());
            detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
            SP_DEVINFO_DATA device{};
            device.cbSize = sizeof device;
            if (SetupDiGetDeviceInterfaceDetailA(set.get(), &data, detail, required, nullptr, &device) == FALSE) {
                continue;
            }
            const std::string path = detail->DevicePath;
            if (pass == 0) {
                presentPaths.push_back(path);
                continue;
            }
            const std::string id = instanceIdOf(set.get(), device);
            if (isSimulated(id)) {
                const bool present = std::find(presentPaths.begin(), presentPaths.end(), path) != presentPaths.end();
                seen.emplace(id, sInterfaceSeen{nMachine::interfaceClassText(interfaceClass), path, present});
            }
        }
    }
}

std::string valueText(DWORD type, const std::vector<BYTE>& bytes)
{
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && !bytes.empty() && bytes.back() == 0 &&
        std::find(bytes.begin(), bytes.end() - 1, 0) == bytes.end() - 1) {
        return "\"" + std::string(bytes.begin(), bytes.end() - 1) + "\"";
    }
    std::string text = "type " + std::to_string(type) + ", bytes";
    char pair[4];
    for (BYTE byte : bytes) {
        std::snprintf(pair, sizeof pair, " %02x", byte);
        text += pair;
    }
    return bytes.empty() ? text + " (none)" : text;
}

void listProperties(HDEVINFO set, SP_DEVINFO_DATA& device, std::ostream& out)
{
    tKey hardware;
    hardware.reset(SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ));
    if (!hardware.valid()) {
        out << "  no hardware key\n";
        return;
    }
    tKey properties;
    if (RegOpenKeyExA(hardware.get(), "DeviceProperties", 0, KEY_READ, properties.out()) != ERROR_SUCCESS) {
        out << "  hardware key without DeviceProperties\n";
        return;
    }
    out << "  DeviceProperties:\n";
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD nameLength = sizeof name;
        DWORD type = 0;
        DWORD size = 0;
        if (RegEnumValueA(properties.get(), index, name, &nameLength, nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS) {
            break;
        }
        std::vector<BYTE> bytes(size);
        nameLength = sizeof name;
        if (RegEnumValueA(properties.get(), index, name, &nameLength, nullptr, &type, bytes.data(), &size) !=
            ERROR_SUCCESS) {
            break;
        }
        bytes.resize(size);
        out << "    " << name << " = " << valueText(type, bytes) << '\n';
    }
}

int list(std::ostream& out)
{
    std::multimap<std::string, sInterfaceSeen> interfaces;
    collectInterfaces(nSimulation::kSupportedInterfaceClass, interfaces);
    collectInterfaces(nSimulation::kUnrelatedInterfaceClass, interfaces);

    tDeviceSet all(SetupDiGetClassDevsA(nullptr, "ROOT", nullptr, DIGCF_ALLCLASSES));
    std::map<std::string, DWORD> devices;  // by instance identifier, so in creation order
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; all.valid() && SetupDiEnumDeviceInfo(all.get(), index, &device) != FALSE; ++index) {
        const std::string id = instanceIdOf(all.get(), device);
        if (isSimulated(id)) {
            devices.emplace(id, index);
        }
    }
    for (const auto& entry : devices) {
        out << entry.first << '\n';
        const auto range = interfaces.equal_range(entry.first);
        if (range.first == range.second) {
            out << "  no interfaces of the supported or the unrelated class\n";
        }
        for (auto seen = range.first; seen != range.second; ++seen) {
            out << "  interface " << seen->second.classText << (seen->second.present ? ", present: " : ", absent: ")
                << seen->second.path << '\n';
        }
        SetupDiEnumDeviceInfo(all.get(), entry.second, &device);
        listProperties(all.get(), device, out);
    }
    out << devices.size() << (devices.size() == 1 ? " simulated device\n" : " simulated devices\n");
    return kExitSuccess;
}

}  // namespace

int runDevsim(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    const std::string command = arguments.empty() ? std::string() : arguments.front();
    const std::size_t expected = command == "load" ? 2 : 1;
    if (command == "--help" || command == "-h") {
        out << kUsage;
        return kExitSuccess;
    }
    if ((command != "load" && command != "clear" && command != "list") || arguments.size() != expected) {
        err << "vopxi-devsim: " << (command.empty() ? "no command" : "bad usage") << '\n' << kUsage;
        return kExitUsage;
    }
    try {
        if (command == "list") {
            return list(out);
        }
        if (command == "clear") {
            nSimulation::makeDeviceTree();  // making the tree removes every simulated device
            out << "vopxi-devsim: removed every simulated device\n";
            return kExitSuccess;
        }
        nMachine::sMachine machine;
        try {
            machine = nMachine::loadMachine(arguments[1]);
        } catch (const nMachine::tMachineError& error) {
            err << "vopxi-devsim: " << error.what() << '\n';
            return kExitUsage;
        }
        const std::unique_ptr<nSimulation::tDeviceTree> tree = nSimulation::makeDeviceTree();
        nMachine::applyMachine(machine, *tree);
        out << "vopxi-devsim: loaded " << machine.devices.size()
            << (machine.devices.size() == 1 ? " device from " : " devices from ") << arguments[1] << '\n';
        return kExitSuccess;
    } catch (const std::exception& error) {
        err << "vopxi-devsim: " << error.what() << '\n';
        return kExitFailure;
    }
}

}  // namespace nDevsim
