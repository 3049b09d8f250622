#include "tools/kit/kitBench.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <vopxilur/vopxilur.h>
#include "toolkit/common/product.h"
#include "toolkit/deviceTree/simulatedCalls.h"
#include "toolkit/deviceTree/simulatedImports.h"
#include "toolkit/host/moduleLoader.h"
#include "toolkit/moduleWalk/moduleWalk.h"
#include "tools/kit/moduleUnderTest.h"

namespace nKit {

namespace {

const char* const kUsage =
    "Usage: vopxi-kit bench [--module PATH] [--quick]\n"
    "Times the module's open and close against the bare walk of the same calls, on this machine's\n"
    "devices and on the simulated machine inside this process, and prints the ratio of the medians.\n"
    "Exit status: 0 measured, 1 the module did not load or found another number of devices than the\n"
    "bare walk, 2 bad usage.\n";

// What `make bench` holds the ratio against (bench/report.py).
constexpr double kOpenRatioTarget = 1.05;
// The simulated machines: `make bench`'s sizes (bench/machines.h).
constexpr int kMachineSizes[] = {0, 1, 18, 72, 288};

using tClock = std::chrono::steady_clock;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::uint32_t openAndClose(const nHost::sEntryPoints& entry)
{
    std::uint32_t count = 0;
    nVOPXIFINDER100_tListHandle list = nullptr;
    if (entry.openList(&count, &list) != kStatusSuccess) {
        return UINT32_MAX;
    }
    entry.closeList(list);
    return count;
}

struct sRow {
    std::string machine;
    std::size_t devices = 0;
    std::size_t rounds = 0;
    double moduleUs = 0;
    double bareUs = 0;
};

// Rounds of one open and close and one bare walk, in alternating order, so that both see the
// same state of the machine; false (said on `err`) when they find different numbers of devices.
bool timeOpenClose(const nHost::sEntryPoints& entry, const std::string& machine, bool quick, sRow& row,
                   std::ostream& err)
{
    const std::uint32_t found = openAndClose(entry);
    const std::size_t walked = nModuleWalk::discoveryPass();
    if (found == UINT32_MAX || found != walked) {
        err << "vopxi-kit bench: " << machine << ": the module "
            << (found == UINT32_MAX ? std::string("failed to open a list") : "found " + std::to_string(found))
            << ", the bare walk " << walked << '\n';
        return false;
    }
    const int minRounds = quick ? 3 : 9;
    const int maxRounds = quick ? 5 : 201;
    const double minSeconds = quick ? 0.2 : 2.0;
    std::vector<double> module;
    std::vector<double> bare;
    const tClock::time_point start = tClock::now();
    for (int round = 0;
         round < maxRounds &&
         (round < minRounds || std::chrono::duration<double>(tClock::now() - start).count() < minSeconds);
         ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool moduleTurn = (turn == 0) == (round % 2 == 0);
            const tClock::time_point begin = tClock::now();
            if (moduleTurn) {
                openAndClose(entry);
            } else {
                nModuleWalk::discoveryPass();
            }
            (moduleTurn ? module : bare).push_back(std::chrono::duration<double>(tClock::now() - begin).count() * 1e6);
        }
    }
    row = {machine, found, module.size(), median(module), median(bare)};
    return true;
}

// `devices` supported devices, alternating between the two models, each followed by a device of
// the unrelated class, as `make bench` builds them.
void buildMachine(nDeviceTree::tDeviceTree& tree, int devices)
{
    tree.clear();
    for (int i = 0; i < devices; ++i) {
        char serial[16];
        static_cast<void>(std::snprintf(serial, sizeof serial, "3B0A%04X", static_cast<unsigned>(i)));
        nDeviceTree::addSupportedDevice(tree, nCommon::kModelDescriptors[i % 2].modelName, "VO Instruments Corp.",
                                        serial);
        tree.addInterface(tree.addDevice(), nDeviceTree::kUnrelatedInterfaceClass, true, "");
    }
}

std::string figure(double value)
{
    char text[32];
    static_cast<void>(std::snprintf(text, sizeof text, value < 100 ? "%.2f" : "%.0f", value));
    return text;
}

void printTable(const std::vector<sRow>& rows, std::ostream& out)
{
    char target[16];
    static_cast<void>(std::snprintf(target, sizeof target, "%.2f", kOpenRatioTarget));
    out << "## Open + close against the bare walk (target: at most " << target << " times)\n\n"
        << "| machine | devices | module µs | bare µs | ratio (rounds) |\n"
        << "|---|---|---|---|---|\n";
    for (const sRow& row : rows) {
        const double ratio = row.bareUs > 0 ? row.moduleUs / row.bareUs : 0;
        char ratioText[64];
        static_cast<void>(std::snprintf(ratioText, sizeof ratioText, "%.3f (%zu) %s", ratio, row.rounds,
                                        ratio <= kOpenRatioTarget ? "met" : "**missed**"));
        out << "| " << row.machine << " | " << row.devices << " | " << figure(row.moduleUs) << " | "
            << figure(row.bareUs) << " | " << ratioText << " |\n";
    }
    out << "\nRatios are taken within one run; absolute times vary from machine to machine and run to run.\n";
}

}  // namespace

int runBench(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    if (!arguments.empty() && (arguments.front() == "--help" || arguments.front() == "-h")) {
        out << kUsage;
        return kBenchDone;
    }
    const sKitArguments read = kitArguments(arguments, true);
    if (!read.bad.empty()) {
        err << "vopxi-kit bench: bad usage: '" << read.bad << "'\n" << kUsage;
        return kBenchUsage;
    }
    std::unique_ptr<nHost::tModule> module;
    try {
        module = std::make_unique<nHost::tModule>(read.modulePath);
    } catch (const nHost::tLoadError& error) {
        err << "vopxi-kit bench: " << error.what() << '\n';
        return kBenchFailed;
    }
    out << "vopxi-kit bench: " << module->loadedPath() << " (FileVersion "
        << (module->fileVersion().empty() ? "none" : module->fileVersion()) << ")\n\n";
    std::vector<sRow> rows;
    sRow row;
    // This machine's devices first: then this program's calls, and the module's, are pointed at
    // the simulated machine for the rest of the run.
    if (!timeOpenClose(module->entry(), "this machine", read.quick, row, err)) {
        return kBenchFailed;
    }
    rows.push_back(row);
    nDeviceTree::useSimulatedDeviceSource();
    nDeviceTree::pointImportsAtSimulatedMachine(GetModuleHandleA(module->loadedPath().c_str()));
    const std::unique_ptr<nDeviceTree::tDeviceTree> tree = nDeviceTree::makeSimulatedDeviceTree();
    for (const int devices : kMachineSizes) {
        buildMachine(*tree, devices);
        if (!timeOpenClose(module->entry(), "simulated", read.quick, row, err)) {
            return kBenchFailed;
        }
        rows.push_back(row);
    }
    tree->clear();
    printTable(rows, out);
    return kBenchDone;
}

int runBench(const std::vector<std::string>& arguments)
{
    return runBench(arguments, std::cout, std::cerr);
}

}  // namespace nKit
