#include "tools/devsim/devsim.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "toolkit/common/product.h"
#include "toolkit/common/registryProperties.h"
#include "toolkit/deviceTree/deviceTree.h"
#include "toolkit/host/moduleLoader.h"
#include "toolkit/machine/machine.h"
#include "values/text.h"

namespace nDevsim {

namespace {

const char* const kUsage =
    "Usage: vopxi-devsim load FILE | clear | list | capture [--anonymize] [FILE] | --version\n"
    "Simulated PXI Express devices in this Windows (Wine) registry, as device nodes ROOT\\VOPXISIM\\nnnn.\n"
    "\n"
    "  load FILE   replace the simulated devices by the machine described in FILE (JSON)\n"
    "  clear       remove every simulated device\n"
    "  list        print the simulated devices: location, description and friendly name,\n"
    "              interfaces and the values the module reads\n"
    "  capture     write a machine description of every device with an interface of the supported\n"
    "              class, simulated or not, to FILE or to standard output; only reads the registry.\n"
    "              --anonymize replaces each serial number by a placeholder of the same length.\n"
    "  --version   print this program's version and that of the module beside it\n"
    "\n"
    "load and clear run under Wine only: on Windows only the system's PnP manager makes a device\n"
    "interface present, so the nodes they made would stay behind, never seen by a host. To check a\n"
    "Windows machine, run the conformance kit (vopxi-kit check-machine reads its devices).\n"
    "\n"
    "Exit status: 0 done, 1 the registry refused a change or a read, FILE could not be written, or\n"
    "load or clear was asked for on a system that is not Wine, 2 bad usage or machine description.\n";

#if defined(_WIN32)
// Wine's ntdll exports wine_get_version; Windows' does not.
bool runningUnderWine()
{
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Why load and clear refuse on Windows itself, before anything of the registry is touched.
const char* const kNotWine =
    "vopxi-devsim: %s refused: this system is not Wine. On Windows only the system's PnP manager\n"
    "makes a device interface present; the device nodes vopxi-devsim writes would stay in the\n"
    "registry, never present for a host. Nothing was changed. To check this machine, run the\n"
    "conformance kit: vopxi-kit check-machine lists what the module finds on its real devices,\n"
    "and vopxi-kit run tests the module on simulated devices inside its own processes.\n";
#endif

std::string valueText(DWORD type, const std::vector<std::uint8_t>& bytes)
{
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && !bytes.empty() && bytes.back() == 0 &&
        std::find(bytes.begin(), bytes.end() - 1, 0) == bytes.end() - 1) {
        return "\"" + std::string(bytes.begin(), bytes.end() - 1) + "\"";
    }
    return "type " + std::to_string(type) + ", bytes " + (bytes.empty() ? "(none)" : nValues::hexBytes(bytes));
}

int list(std::ostream& out)
{
    const std::vector<nValues::sDevice> devices = nDeviceTree::simulatedDevices();
    for (const nValues::sDevice& device : devices) {
        out << device.name << '\n';
        for (const nCommon::sRegistryPropertyName& known : nCommon::kRegistryPropertyNames) {
            if (const nValues::sRegistryValue* value = nValues::registryPropertyOf(device, known.property)) {
                out << "  " << known.words << ": " << valueText(value->type, value->bytes) << '\n';
            }
        }
        if (device.interfaces.empty()) {
            out << "  no interfaces of the supported or the unrelated class\n";
        }
        for (const nValues::sInterface& seen : device.interfaces) {
            out << "  interface " << nMachine::interfaceClassText(seen.interfaceClass)
                << (seen.present ? ", present: " : ", absent: ") << seen.path << '\n';
        }
        if (!device.hardwareKey) {
            out << "  no hardware key\n";
        } else if (!device.devicePropertiesKey) {
            out << "  hardware key without " << nCommon::kDevicePropertiesKey << '\n';
        } else {
            out << "  " << nCommon::kDevicePropertiesKey << ":\n";
            for (const auto& property : device.properties) {
                out << "    " << property.name << " = " << valueText(property.value.type, property.value.bytes) << '\n';
            }
        }
    }
    out << devices.size() << (devices.size() == 1 ? " simulated device\n" : " simulated devices\n");
    return kExitSuccess;
}

int capture(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    bool anonymize = false;
    std::string path;
    // Starts at 1 because arguments[0] is the word capture itself. The option and the path may
    // come in either order, but a second path, an empty argument or any other word with a leading
    // dash ends in kExitUsage: `capture a.json b.json` fails on b.json.
    for (std::size_t at = 1; at < arguments.size(); ++at) {
        if (arguments[at] == "--anonymize") {
            anonymize = true;
        } else if (path.empty() && !arguments[at].empty() && arguments[at][0] != '-') {
            path = arguments[at];
        } else {
            err << "vopxi-devsim: bad usage of capture: '" << arguments[at] << "'\n" << kUsage;
            return kExitUsage;
        }
    }
    // Declared outside the try block so that the finished text outlives it. A tCaptureError
    // therefore returns before the output file is opened, and an existing file keeps its contents.
    std::string text;
    try {
        nMachine::sMachine machine = nMachine::captureMachine();
        if (anonymize) {
            nMachine::anonymizeSerialNumbers(machine);
        }
        text = nMachine::writeMachine(machine);
    } catch (const nMachine::tCaptureError& error) {
        err << "vopxi-devsim: " << error.what() << '\n';
        return kExitFailure;
    }
    if (path.empty()) {
        out << text;
        return kExitSuccess;
    }
    // Binary mode keeps the newlines as writeMachine made them; text mode on Windows would turn
    // each into CR LF.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing flushes the buffered text, so the test below also sees a write that fails only at
    // the flush, as on a full disk. A file that could not be opened is caught by the same test.
    file.close();
    if (!file) {
        err << "vopxi-devsim: cannot write " << path << '\n';
        return kExitFailure;
    }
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
    if (command == "capture") {
        return capture(arguments, out, err);
    }
    if (command == "--version" && arguments.size() == 1) {
        const bool loaded = nHost::printVersions("vopxi-devsim", nHost::defaultModulePath(), out, err);
        return loaded ? kExitSuccess : kExitFailure;
    }
    if ((command != "load" && command != "clear" && command != "list") || arguments.size() != expected) {
        err << "vopxi-devsim: " << (command.empty() ? "no command" : "bad usage") << '\n' << kUsage;
        return kExitUsage;
    }
#if defined(_WIN32)
    if (command != "list" && !runningUnderWine()) {
        char message[640];
        static_cast<void>(std::snprintf(message, sizeof message, kNotWine, command.c_str()));
        err << message;
        return kExitFailure;
    }
#endif
    try {
        if (command == "list") {
            return list(out);
        }
        if (command == "clear") {
            nDeviceTree::makeDeviceTree();  // making the tree removes every simulated device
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
        const std::unique_ptr<nDeviceTree::tDeviceTree> tree = nDeviceTree::makeDeviceTree();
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
