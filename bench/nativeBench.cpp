// Benchmarks of the module on the stand-in: open and close against the bare walk, the two
// lookups at their worst case, attribute reads from several threads, and the memory an open
// list holds. Run by bench/run-bench.sh, which turns the JSON output into the report.
#include <benchmark/benchmark.h>

#include "simulation/winstandin/control.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <vopxilur/vopxilur.h>
#include "bench/machines.h"
#include "bench/openAndClose.h"
#include "toolkit/allocationHook/allocationHook.h"
#include "toolkit/moduleWalk/moduleWalk.h"

namespace {

using nWinstandin::tCall;

nDeviceTree::tDeviceTree& tree()
{
    static const std::unique_ptr<nDeviceTree::tDeviceTree> machine = nDeviceTree::makeDeviceTree();
    return *machine;
}

bool isLockCall(tCall call)
{
    return call == tCall::initializeCriticalSection || call == tCall::enterCriticalSection ||
           call == tCall::leaveCriticalSection || call == tCall::deleteCriticalSection;
}

struct sCallTally {
    std::uint64_t counts[nWinstandin::kCallCount];
};

template <typename tRun>
sCallTally tallyCalls(tRun run)
{
    nWinstandin::resetCallCounts();
    run();
    sCallTally tally{};
    for (std::size_t i = 0; i < nWinstandin::kCallCount; ++i) {
        tally.counts[i] = nWinstandin::callCount(static_cast<tCall>(i));
    }
    return tally;
}

// Builds the machine and checks, once, that an open and close makes exactly the Windows calls
// of the bare walk (the module's lock aside) and finds every device. False, with the run
// marked as failed, when not.
bool prepareOpenClose(benchmark::State& state, int devices)
{
    nBench::buildMachine(tree(), devices);
    std::uint32_t found = 0;
    const sCallTally module = tallyCalls([&found] { found = nBench::openAndClose(); });
    std::size_t matched = 0;
    const sCallTally bare = tallyCalls([&matched] { matched = nModuleWalk::discoveryPass(); });
    if (found != static_cast<std::uint32_t>(devices) || matched != static_cast<std::size_t>(devices)) {
        state.SkipWithError(("found " + std::to_string(found) + " and " + std::to_string(matched) + " of " +
                             std::to_string(devices) + " devices")
                                .c_str());
        return false;
    }
    std::uint64_t walkCalls = 0;
    for (std::size_t i = 0; i < nWinstandin::kCallCount; ++i) {
        const auto call = static_cast<tCall>(i);
        if (isLockCall(call)) {
            continue;
        }
        if (module.counts[i] != bare.counts[i]) {
            state.SkipWithError((std::string("the module makes ") + std::to_string(module.counts[i]) + " calls of " +
                                 nWinstandin::callName(call) + ", the bare walk " + std::to_string(bare.counts[i]))
                                    .c_str());
            return false;
        }
        walkCalls += bare.counts[i];
    }
    state.counters["devices"] = devices;
    state.counters["windowsCalls"] = static_cast<double>(walkCalls);
    return true;
}

void openClose(benchmark::State& state)
{
    if (!prepareOpenClose(state, static_cast<int>(state.range(0)))) {
        return;
    }
    const sCallTally module = tallyCalls(nBench::openAndClose);
    state.counters["moduleLockEnters"] =
        static_cast<double>(module.counts[static_cast<std::size_t>(tCall::enterCriticalSection)]);
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
        benchmark::DoNotOptimize(nBench::openAndClose());
    }
}

void bareWalk(benchmark::State& state)
{
    if (!prepareOpenClose(state, static_cast<int>(state.range(0)))) {
        return;
    }
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
        benchmark::DoNotOptimize(nModuleWalk::discoveryPass());
    }
}

void machineSizes(benchmark::internal::Benchmark* benchmark)
{
    for (const int devices : nBench::kMachineSizes) {
        benchmark->Arg(devices);
    }
    benchmark->Unit(benchmark::kMicrosecond);
}

BENCHMARK(openClose)->Name("openClose")->Apply(machineSizes);
BENCHMARK(bareWalk)->Name("bareWalk")->Apply(machineSizes);

// Lookups: range(0) lists open on a machine of range(1) devices. The worst case of both
// linear walks is the last item of the last list.
struct sLookupMachine {
    std::vector<nVOPXIFINDER100_tListHandle> lists;
    std::uint32_t lastIndex = 0;
    nVOPXIFINDER100_tItemHandle lastItem = nullptr;
    bool ready = false;
};
sLookupMachine gLookup;

void openLookupLists(const benchmark::State& state)
{
    gLookup = {};
    nBench::buildMachine(tree(), static_cast<int>(state.range(1)));
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        std::uint32_t count = 0;
        nVOPXIFINDER100_tListHandle list = nullptr;
        if (nVOPXIFINDER100_openList(&count, &list) != kStatusSuccess || count != state.range(1)) {
            return;
        }
        gLookup.lists.push_back(list);
        gLookup.lastIndex = count - 1;
    }
    gLookup.ready =
        nVOPXIFINDER100_getNthItem(gLookup.lists.back(), gLookup.lastIndex, &gLookup.lastItem) == kStatusSuccess;
}

void closeLookupLists(const benchmark::State& /*state*/)
{
    for (const nVOPXIFINDER100_tListHandle list : gLookup.lists) {
        nVOPXIFINDER100_closeList(list);
    }
    gLookup = {};
}

template <typename tCallOnce>
void measureLookup(benchmark::State& state, tCallOnce callOnce)
{
    if (!gLookup.ready) {
        state.SkipWithError("the lookup machine could not be opened");
        return;
    }
    const nAllocationHook::tCountingScope counting;
    const std::uint64_t before = nAllocationHook::allocationCounts().allocations;
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
        if (callOnce() != kStatusSuccess) {
            state.SkipWithError("a lookup failed");
            break;
        }
    }
    const std::uint64_t allocations = nAllocationHook::allocationCounts().allocations - before;
    state.counters["allocationsPerCall"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.counters["lists"] = static_cast<double>(state.range(0));
    state.counters["itemsPerList"] = static_cast<double>(state.range(1));
}

void getStringAttribute(benchmark::State& state)
{
    measureLookup(state, [] {
        const char* value = nullptr;
        const std::int32_t code = nVOPXIFINDER100_getStringAttribute(gLookup.lastItem, kAttrSerialNumber, &value);
        benchmark::DoNotOptimize(value);
        return code;
    });
}

void getNthItem(benchmark::State& state)
{
    measureLookup(state, [] {
        nVOPXIFINDER100_tItemHandle item = nullptr;
        const std::int32_t code = nVOPXIFINDER100_getNthItem(gLookup.lists.back(), gLookup.lastIndex, &item);
        benchmark::DoNotOptimize(item);
        return code;
    });
}

void lookupMachines(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Args({1, 18})->Args({16, 68})->Setup(openLookupLists)->Teardown(closeLookupLists);
}

BENCHMARK(getStringAttribute)->Name("getStringAttribute")->Apply(lookupMachines);
BENCHMARK(getNthItem)->Name("getNthItem")->Apply(lookupMachines);

// Attribute reads of the worst-case item from several threads at once: all of them queue on
// the one module lock. items_per_second is the throughput of all threads together.
void threadedReads(benchmark::State& state)
{
    if (!gLookup.ready) {
        state.SkipWithError("the lookup machine could not be opened");
        return;
    }
    const nVOPXIFINDER100_tItemHandle item = gLookup.lastItem;
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
        const char* value = nullptr;
        benchmark::DoNotOptimize(nVOPXIFINDER100_getStringAttribute(item, kAttrSerialNumber, &value));
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(threadedReads)->Name("threadedReads")->Apply(lookupMachines)->ThreadRange(1, 16)->UseRealTime();

// Memory: the bytes and blocks that an open allocates and that stay allocated until its close.
// range(1) lists are already open (0: this open also makes the session manager).
void memoryHeld(benchmark::State& state)
{
    const int devices = static_cast<int>(state.range(0));
    nBench::buildMachine(tree(), devices);
    std::vector<nVOPXIFINDER100_tListHandle> others;
    for (std::int64_t i = 0; i < state.range(1); ++i) {
        std::uint32_t count = 0;
        nVOPXIFINDER100_tListHandle list = nullptr;
        nVOPXIFINDER100_openList(&count, &list);
        others.push_back(list);
    }
    // One open and close first: a list opened beside others may grow the registry of open
    // lists, which keeps its capacity after the close.
    nBench::openAndClose();
    const nAllocationHook::tCountingScope counting;
    std::int64_t heldBytes = -1;
    std::int64_t heldBlocks = -1;
    std::uint64_t allocations = 0;
    bool steady = true;
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
        const nAllocationHook::sAllocationCounts before = nAllocationHook::allocationCounts();
        std::uint32_t count = 0;
        nVOPXIFINDER100_tListHandle list = nullptr;
        nVOPXIFINDER100_openList(&count, &list);
        const nAllocationHook::sAllocationCounts open = nAllocationHook::allocationCounts();
        nVOPXIFINDER100_closeList(list);
        const nAllocationHook::sAllocationCounts after = nAllocationHook::allocationCounts();
        if (after.liveBytes != before.liveBytes || count != static_cast<std::uint32_t>(devices) ||
            (heldBytes >= 0 && heldBytes != open.liveBytes - before.liveBytes)) {
            steady = false;
        }
        heldBytes = open.liveBytes - before.liveBytes;
        heldBlocks = open.liveBlocks - before.liveBlocks;
        allocations = open.allocations - before.allocations;
    }
    for (const nVOPXIFINDER100_tListHandle list : others) {
        nVOPXIFINDER100_closeList(list);
    }
    if (!steady) {
        state.SkipWithError("an open did not hold the same memory each time, or its close did not release it");
        return;
    }
    state.counters["devices"] = devices;
    state.counters["listsAlreadyOpen"] = static_cast<double>(state.range(1));
    state.counters["heldBytes"] = static_cast<double>(heldBytes);
    state.counters["heldBlocks"] = static_cast<double>(heldBlocks);
    state.counters["allocationsPerOpen"] = static_cast<double>(allocations);
}

BENCHMARK(memoryHeld)
    ->Name("memoryHeld")
    ->ArgsProduct({{1, 18, 72, 288}, {0, 1}})
    ->Iterations(5)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
