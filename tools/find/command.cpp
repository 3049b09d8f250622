#include "tools/find/command.h"

#include "toolkit/host/listing.h"
#include "toolkit/host/moduleLoader.h"
#include "tools/find/explanation.h"
#include "tools/find/explanationReport.h"
#include "tools/find/reports.h"

#if !defined(_WIN32)
#include <exception>

#include "toolkit/machine/machine.h"
#endif

namespace nFind {

namespace {

const char* const kUsage =
    "Usage: vopxi-find [--module PATH] [--json] [--explain] [--version]"
#if !defined(_WIN32)
    " [--machine FILE]"
#endif
    "\n"
    "Loads the vopxilur finder module and lists the PXI Express devices it finds.\n"
    "\n"
    "  --module PATH   the module to load (default: the module beside this program)\n"
    "  --json          print the devices as JSON instead of a table\n"
    "  --explain       then say for each interface of the supported class why it is listed or not\n"
#if !defined(_WIN32)
    "  --machine FILE  first build the simulated machine described in FILE\n"
#endif
    "  --version       print this program's version and the module's, then stop\n"
    "  --help          print this help\n"
    "\n"
    "Exit status: 0 listed, 1 the module did not load, returned an error or differs from the\n"
    "explanation, 2 bad usage or machine description.\n";

// --explain after a successful listing: prints the listing and its explanation, as a table or
// as JSON. kExitFailure when the module's list and the explanation differ.
int explainListing(const std::vector<nHost::sFoundDevice>& devices, bool json, std::ostream& out)
{
    sExplanation explanation = explainMachine();
    checkAgainstListing(explanation, devices);
    if (json) {
        printExplanationJson(devices, explanation, out);
    } else {
        printTable(devices, out);
        printExplanation(explanation, out);
    }
    return explanation.faults.empty() ? kExitSuccess : kExitFailure;
}

}  // namespace

int runFinder(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    std::string modulePath;
    std::string machinePath;
    bool json = false;
    bool explain = false;
    bool version = false;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        if (argument == "--help" || argument == "-h") {
            out << kUsage;
            return kExitSuccess;
        }
        if (argument == "--json") {
            json = true;
        } else if (argument == "--explain") {
            explain = true;
        } else if (argument == "--version") {
            version = true;
        } else if (argument == "--module" || argument == "--machine") {
            if (at + 1 == arguments.size() || arguments[at + 1].empty()) {
                err << "vopxi-find: " << argument << " needs a path\n" << kUsage;
                return kExitUsage;
            }
            (argument == "--module" ? modulePath : machinePath) = arguments[++at];
        } else {
            err << "vopxi-find: unknown argument '" << argument << "'\n" << kUsage;
            return kExitUsage;
        }
    }

    if (version) {
        const bool loaded =
            nHost::printVersions("vopxi-find", modulePath.empty() ? nHost::defaultModulePath() : modulePath, out, err);
        return loaded ? kExitSuccess : kExitFailure;
    }

    if (!machinePath.empty()) {
#if defined(_WIN32)
        err << "vopxi-find: --machine is for the native build; on Windows load the machine with "
               "'vopxi-devsim load FILE'\n";
        return kExitUsage;
#else
        // As vopxi-sim's machine library does: the whole description is read before the
        // stand-in's machine changes, and the machine is built before the module loads.
        try {
            nMachine::holdMachine(machinePath);
        } catch (const std::exception& failure) {
            err << "vopxi-find: " << failure.what() << '\n';
            return kExitUsage;
        }
#endif
    }

    try {
        const nHost::tModule module(modulePath.empty() ? nHost::defaultModulePath() : modulePath);
        const nHost::sListing listing = nHost::listDevices(module.entry());
        if (listing.openStatus < 0) {
            err << "vopxi-find: nVOPXIFINDER100_openList failed: " << nHost::statusText(listing.openStatus) << '\n';
            return kExitFailure;
        }
        if (listing.readFailure.failed()) {
            err << "vopxi-find: " << listing.readFailure.callText()
                << " failed: " << nHost::statusText(listing.readFailure.status) << '\n';
            return kExitFailure;
        }
        if (explain) {
            return explainListing(listing.devices, json, out);
        }
        if (json) {
            printJson(listing.devices, out);
        } else {
            printTable(listing.devices, out);
        }
    } catch (const nHost::tLoadError& error) {
        err << "vopxi-find: " << error.what() << '\n';
        return kExitFailure;
    }
    return kExitSuccess;
}

}  // namespace nFind
