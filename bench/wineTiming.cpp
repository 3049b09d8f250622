// The timing program of the Windows build: loads the real vopxilur.dll, builds each machine as
// real device nodes in the registry (under Wine, the prefix's) and times an open and close of
// the module against the bare walk, the two lookups at their worst case, and attribute reads
// from several threads. Module and walk take turns within each round, so that both see the
// same machine state; the ratio is that of the medians of one run. First, before anything else
// holds the module, it times loading and unloading the module in a process that holds its
// imports. Writes JSON on stdout.
//
// Usage: vopxilur_wine_timing [--quick] [module path]

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <vopxilur/vopxilur.h>
#include "bench/machines.h"
#include "toolkit/host/hostPath.h"
#include "toolkit/host/moduleLoader.h"
#include "toolkit/moduleWalk/moduleWalk.h"
#include "toolkit/peImage/peImage.h"

namespace {

using tClock = std::chrono::steady_clock;

// The entry points of the loaded module.
nHost::sEntryPoints gModule;

double secondsSince(tClock::time_point start)
{
    return std::chrono::duration<double>(tClock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::uint32_t openAndClose()
{
    std::uint32_t count = 0;
    nVOPXIFINDER100_tListHandle list = nullptr;
    if (gModule.openList(&count, &list) != kStatusSuccess) {
        return UINT32_MAX;
    }
    gModule.closeList(list);
    return count;
}

// Rounds of one open and close and one bare walk, in alternating order, until both have run
// at least `minRounds` times and for `minSeconds` in all (at most `maxRounds`).
bool timeOpenClose(int devices, int minRounds, int maxRounds, double minSeconds, std::string& json)
{
    const std::uint32_t found = openAndClose();
    const std::size_t matched = nModuleWalk::discoveryPass();
    if (found != static_cast<std::uint32_t>(devices) || matched != static_cast<std::size_t>(devices)) {
        static_cast<void>(std::fprintf(stderr, "machine of %d devices: the module found %lu, the bare walk %lu\n",
                                       devices, static_cast<unsigned long>(found),
                                       static_cast<unsigned long>(matched)));
        return false;
    }
    std::vector<double> module;
    std::vector<double> bare;
    const tClock::time_point start = tClock::now();
    for (int round = 0; round < maxRounds && (round < minRounds || secondsSince(start) < minSeconds); ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool moduleTurn = (turn == 0) == (round % 2 == 0);
            const tClock::time_point begin = tClock::now();
            if (moduleTurn) {
                openAndClose();
            } else {
                nModuleWalk::discoveryPass();
            }
            (moduleTurn ? module : bare).push_back(secondsSince(begin) * 1e6);
        }
    }
    char line[256];
    static_cast<void>(
        std::snprintf(line, sizeof line,
                      "    {\"devices\": %d, \"rounds\": %zu, \"moduleMedianUs\": %.3f, \"bareMedianUs\": %.3f, "
                      "\"moduleMinUs\": %.3f, \"bareMinUs\": %.3f}",
                      devices, module.size(), median(module), median(bare),
                      *std::min_element(module.begin(), module.end()), *std::min_element(bare.begin(), bare.end())));
    json += line;
    return true;
}

struct sLookupMachine {
    std::vector<nVOPXIFINDER100_tListHandle> lists;
    std::uint32_t lastIndex = 0;
    nVOPXIFINDER100_tItemHandle lastItem = nullptr;
};

bool openLookupLists(nDeviceTree::tDeviceTree& tree, int lists, int items, sLookupMachine& machine)
{
    nBench::buildMachine(tree, items);
    for (int i = 0; i < lists; ++i) {
        std::uint32_t count = 0;
        nVOPXIFINDER100_tListHandle list = nullptr;
        if (gModule.openList(&count, &list) != kStatusSuccess || count != static_cast<std::uint32_t>(items)) {
            return false;
        }
        machine.lists.push_back(list);
        machine.lastIndex = count - 1;
    }
    return gModule.getNthItem(machine.lists.back(), machine.lastIndex, &machine.lastItem) == kStatusSuccess;
}

void closeLookupLists(sLookupMachine& machine)
{
    for (const nVOPXIFINDER100_tListHandle list : machine.lists) {
        gModule.closeList(list);
    }
    machine = {};
}

// Nanoseconds per call: the median of `batches` batches of `calls` calls.
template <typename tCallOnce>
double nanosecondsPerCall(int batches, int calls, tCallOnce callOnce)
{
    std::vector<double> perCall;
    for (int batch = 0; batch < batches; ++batch) {
        const tClock::time_point begin = tClock::now();
        for (int i = 0; i < calls; ++i) {
            callOnce();
        }
        perCall.push_back(secondsSince(begin) * 1e9 / calls);
    }
    return median(perCall);
}

// Attribute reads per second of `threads` threads together, each reading for `seconds`.
double readsPerSecond(nVOPXIFINDER100_tItemHandle item, int threads, double seconds)
{
    std::atomic<bool> go{false};
    std::atomic<bool> stop{false};
    std::vector<std::uint64_t> reads(static_cast<std::size_t>(threads), 0);
    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(threads));
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            std::uint64_t done = 0;
            const char* value = nullptr;
            while (!stop.load(std::memory_order_relaxed)) {
                for (int i = 0; i < 64; ++i) {
                    gModule.getStringAttribute(item, kAttrSerialNumber, &value);
                }
                done += 64;
            }
            reads[static_cast<std::size_t>(t)] = done;
        });
    }
    const tClock::time_point begin = tClock::now();
    go.store(true);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop.store(true);
    for (std::thread& worker : workers) {
        worker.join();
    }
    const double elapsed = secondsSince(begin);
    std::uint64_t total = 0;
    for (const std::uint64_t count : reads) {
        total += count;
    }
    return static_cast<double>(total) / elapsed;
}

// Microseconds per LoadLibrary and FreeLibrary of the module at `path`, the median of `rounds`
// rounds of `cycles` cycles, in a process that holds every DLL the module imports: what is timed
// is the module's own load and unload. Negative when the module does not load.
double loadUnloadMicroseconds(const std::string& path, int rounds, int cycles)
{
    std::vector<HMODULE> held;
    for (const std::string& dll : nPeImage::importedDllsOf(path)) {
        held.push_back(LoadLibraryA(dll.c_str()));
    }
    std::vector<double> perCycle;
    for (int round = 0; round < rounds; ++round) {
        const tClock::time_point begin = tClock::now();
        for (int i = 0; i < cycles; ++i) {
            const HMODULE module = LoadLibraryA(path.c_str());
            if (module == nullptr) {
                return -1;
            }
            FreeLibrary(module);
        }
        perCycle.push_back(secondsSince(begin) * 1e6 / cycles);
    }
    for (const HMODULE dll : held) {
        if (dll != nullptr) {
            FreeLibrary(dll);
        }
    }
    return median(perCycle);
}

}  // namespace

int main(int argc, char** argv)
{
    bool quick = false;
    std::string path = nHost::moduleUnderTest();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else {
            path = argv[i];
        }
    }
    // Before the module is loaded for the rest: each cycle loads and unloads it for real.
    const int loadRounds = quick ? 3 : 9;
    const int loadCycles = quick ? 20 : 100;
    const double loadUnloadUs = loadUnloadMicroseconds(path, loadRounds, loadCycles);
    if (loadUnloadUs < 0) {
        static_cast<void>(std::fprintf(stderr, "cannot load %s (error %lu)\n", path.c_str(),
                                       static_cast<unsigned long>(GetLastError())));
        return 1;
    }
    std::unique_ptr<nHost::tModule> module;
    try {
        module = std::make_unique<nHost::tModule>(path);
    } catch (const nHost::tLoadError& error) {
        static_cast<void>(std::fprintf(stderr, "%s\n", error.what()));
        return 1;
    }
    gModule = module->entry();
    const std::unique_ptr<nDeviceTree::tDeviceTree> tree = nDeviceTree::makeDeviceTree();

    char loadLine[160];
    static_cast<void>(std::snprintf(loadLine, sizeof loadLine,
                                    "{\n  \"loadUnload\": {\"rounds\": %d, \"cycles\": %d, \"medianUs\": %.1f},\n",
                                    loadRounds, loadCycles, loadUnloadUs));
    std::string json = std::string(loadLine) + "  \"openClose\": [\n";
    bool first = true;
    for (const int devices : nBench::kMachineSizes) {
        nBench::buildMachine(*tree, devices);
        json += first ? "" : ",\n";
        first = false;
        if (!timeOpenClose(devices, quick ? 3 : 9, quick ? 5 : 201, quick ? 0.2 : 3.0, json)) {
            return 1;
        }
        static_cast<void>(std::fprintf(stderr, "open and close on %d devices: done\n", devices));
    }
    json += "\n  ],\n  \"lookups\": [\n";

    const int lookupShapes[][2] = {{1, 18}, {16, 68}};
    first = true;
    std::string threadsJson;
    for (const auto& shape : lookupShapes) {
        sLookupMachine machine;
        if (!openLookupLists(*tree, shape[0], shape[1], machine)) {
            static_cast<void>(std::fprintf(stderr, "cannot open %d lists of %d items\n", shape[0], shape[1]));
            return 1;
        }
        const int calls = quick ? 20000 : 200000;
        const double attribute = nanosecondsPerCall(quick ? 3 : 15, calls, [&machine] {
            const char* value = nullptr;
            gModule.getStringAttribute(machine.lastItem, kAttrSerialNumber, &value);
        });
        const double nth = nanosecondsPerCall(quick ? 3 : 15, calls, [&machine] {
            nVOPXIFINDER100_tItemHandle item = nullptr;
            gModule.getNthItem(machine.lists.back(), machine.lastIndex, &item);
        });
        char line[200];
        static_cast<void>(std::snprintf(line, sizeof line,
                                        "%s    {\"lists\": %d, \"itemsPerList\": %d, \"getStringAttributeNs\": %.2f, "
                                        "\"getNthItemNs\": %.2f}",
                                        first ? "" : ",\n", shape[0], shape[1], attribute, nth));
        json += line;
        for (const int threads : {1, 2, 4, 8, 16}) {
            const double rate = readsPerSecond(machine.lastItem, threads, quick ? 0.1 : 0.5);
            static_cast<void>(
                std::snprintf(line, sizeof line,
                              "%s    {\"lists\": %d, \"itemsPerList\": %d, \"threads\": %d, \"readsPerSecond\": %.0f}",
                              threadsJson.empty() ? "" : ",\n", shape[0], shape[1], threads, rate));
            threadsJson += line;
        }
        first = false;
        closeLookupLists(machine);
    }
    tree->clear();
    json += "\n  ],\n  \"threadedReads\": [\n" + threadsJson + "\n  ]\n}\n";
    return std::fputs(json.c_str(), stdout) < 0 ? 1 : 0;
}
