// The Windows error sweep on the shipped bytes: the real DLL under Wine, its imports of the
// SetupAPI and registry functions of an open pointed at the test's own (importHook.h), which
// count every call, fail the chosen one as the stand-in does, and keep account of every set and
// key handed to the module; its imports of the critical-section calls count enters and leaves.
// The calls, the errors, the outcomes and the named cases are the native sweep's own table
// (windowsFaultTable.h).
#include <gtest/gtest.h>

#include <windows.h>

#include <setupapi.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/childProcess.h"
#include "tests/support/importHook.h"
#include "tests/support/loadedModule.h"
#include "tests/support/windowsFaultTable.h"
#include "toolkit/deviceTree/deviceTree.h"

namespace {

// The swept calls, in the order of the shared table's list (checked when they are hooked).
enum tCall : std::size_t {
    kGetClassDevs,
    kEnumDeviceInterfaces,
    kGetDeviceInterfaceDetail,
    kOpenDevRegKey,
    kDestroyDeviceInfoList,
    kRegOpenKeyEx,
    kRegQueryValueEx,
    kRegCloseKey,
    kCallCount
};
// The name of a swept call, from the shared table.
const char* callName(std::size_t call)
{
    return nSupport::sweptWindowsCalls().at(call).c_str();
}

// The name each replacement was put in for, in the order of tCall: the same as the table's.
std::array<std::string, kCallCount> gHookedNames;
const char* hookedAs(tCall call, const char* name)
{
    gHookedNames[call] = name;
    return name;
}

// The calls the module made, the one armed fault, what it holds open, and its closes of
// handles it was never given. The replacements run in the module's threads.
struct sAccount {
    std::mutex mutex;
    std::array<unsigned, kCallCount> calls{};
    std::size_t armed = kCallCount;
    unsigned armedNth = 0;
    DWORD armedError = 0;
    std::set<void*> openSets;
    std::set<void*> openKeys;
    std::vector<std::string> strayCloses;
    std::atomic<long> lockDepth{0};
};
sAccount gAccount;

// Counts the call; the error it is to fail with, or 0.
DWORD countCall(tCall call)
{
    const std::lock_guard<std::mutex> hold(gAccount.mutex);
    const unsigned nth = ++gAccount.calls[call];
    return gAccount.armed == call && gAccount.armedNth == nth ? gAccount.armedError : 0;
}

void noteOpened(std::set<void*>& open, void* handle)
{
    const std::lock_guard<std::mutex> hold(gAccount.mutex);
    open.insert(handle);
}

void noteClosed(std::set<void*>& open, void* handle, tCall call)
{
    const std::lock_guard<std::mutex> hold(gAccount.mutex);
    if (open.erase(handle) == 0) {
        gAccount.strayCloses.push_back(callName(call));
    }
}

// The real functions, which the replacements pass their calls on to.
struct sReal {
    decltype(&SetupDiGetClassDevsA) getClassDevs = nullptr;
    decltype(&SetupDiEnumDeviceInterfaces) enumDeviceInterfaces = nullptr;
    decltype(&SetupDiGetDeviceInterfaceDetailA) getDeviceInterfaceDetail = nullptr;
    decltype(&SetupDiOpenDevRegKey) openDevRegKey = nullptr;
    decltype(&SetupDiDestroyDeviceInfoList) destroyDeviceInfoList = nullptr;
    decltype(&RegOpenKeyExA) regOpenKeyEx = nullptr;
    decltype(&RegQueryValueExA) regQueryValueEx = nullptr;
    decltype(&RegCloseKey) regCloseKey = nullptr;
    decltype(&EnterCriticalSection) enterCriticalSection = nullptr;
    decltype(&LeaveCriticalSection) leaveCriticalSection = nullptr;
};
sReal gReal;

// As the stand-in fails them (simulation/winstandin/control.h): the handle-returning SetupAPI calls return
// INVALID_HANDLE_VALUE with the error as the last error, the BOOL ones FALSE with it, the
// registry calls return it; a failing call does nothing else, except the clean-up calls, which
// still release the handle.
HDEVINFO WINAPI hookedGetClassDevs(const GUID* interfaceClass, PCSTR enumerator, HWND parent, DWORD flags)
{
    if (const DWORD error = countCall(kGetClassDevs); error != 0) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    const HDEVINFO set = gReal.getClassDevs(interfaceClass, enumerator, parent, flags);
    if (set != INVALID_HANDLE_VALUE) {
        noteOpened(gAccount.openSets, set);
    }
    return set;
}

BOOL WINAPI hookedEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA device, const GUID* interfaceClass, DWORD index,
                                       PSP_DEVICE_INTERFACE_DATA interfaceData)
{
    if (const DWORD error = countCall(kEnumDeviceInterfaces); error != 0) {
        SetLastError(error);
        return FALSE;
    }
    return gReal.enumDeviceInterfaces(set, device, interfaceClass, index, interfaceData);
}

BOOL WINAPI hookedGetDeviceInterfaceDetail(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                           PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD detailSize,
                                           PDWORD requiredSize, PSP_DEVINFO_DATA device)
{
    if (const DWORD error = countCall(kGetDeviceInterfaceDetail); error != 0) {
        SetLastError(error);
        return FALSE;
    }
    return gReal.getDeviceInterfaceDetail(set, interfaceData, detail, detailSize, requiredSize, device);
}

HKEY WINAPI hookedOpenDevRegKey(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD scope, DWORD profile, DWORD keyType,
                                REGSAM access)
{
    if (const DWORD error = countCall(kOpenDevRegKey); error != 0) {
        SetLastError(error);
        return static_cast<HKEY>(INVALID_HANDLE_VALUE);
    }
    const HKEY key = gReal.openDevRegKey(set, device, scope, profile, keyType, access);
    if (key != INVALID_HANDLE_VALUE) {
        noteOpened(gAccount.openKeys, key);
    }
    return key;
}

BOOL WINAPI hookedDestroyDeviceInfoList(HDEVINFO set)
{
    const DWORD error = countCall(kDestroyDeviceInfoList);
    noteClosed(gAccount.openSets, set, kDestroyDeviceInfoList);
    const BOOL destroyed = gReal.destroyDeviceInfoList(set);
    if (error != 0) {
        SetLastError(error);
        return FALSE;
    }
    return destroyed;
}

LSTATUS WINAPI hookedRegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result)
{
    if (const DWORD error = countCall(kRegOpenKeyEx); error != 0) {
        return static_cast<LSTATUS>(error);
    }
    const LSTATUS opened = gReal.regOpenKeyEx(key, subKey, options, access, result);
    if (opened == ERROR_SUCCESS) {
        noteOpened(gAccount.openKeys, *result);
    }
    return opened;
}

LSTATUS WINAPI hookedRegQueryValueEx(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                     LPDWORD dataSize)
{
    if (const DWORD error = countCall(kRegQueryValueEx); error != 0) {
        return static_cast<LSTATUS>(error);
    }
    return gReal.regQueryValueEx(key, name, reserved, type, data, dataSize);
}

LSTATUS WINAPI hookedRegCloseKey(HKEY key)
{
    const DWORD error = countCall(kRegCloseKey);
    noteClosed(gAccount.openKeys, key, kRegCloseKey);
    const LSTATUS closed = gReal.regCloseKey(key);
    return error != 0 ? static_cast<LSTATUS>(error) : closed;
}

void WINAPI hookedEnterCriticalSection(LPCRITICAL_SECTION section)
{
    gReal.enterCriticalSection(section);
    ++gAccount.lockDepth;
}

void WINAPI hookedLeaveCriticalSection(LPCRITICAL_SECTION section)
{
    --gAccount.lockDepth;
    gReal.leaveCriticalSection(section);
}

// The module loaded with those calls of its own pointed at the replacements.
class tHookedModule {
public:
    tHookedModule()
        : image_(GetModuleHandleA(nHost::moduleUnderTest().c_str())),
          getClassDevs_(image_, "SETUPAPI.dll", hookedAs(kGetClassDevs, "SetupDiGetClassDevsA"), hookedGetClassDevs),
          enumDeviceInterfaces_(image_, "SETUPAPI.dll", hookedAs(kEnumDeviceInterfaces, "SetupDiEnumDeviceInterfaces"),
                                hookedEnumDeviceInterfaces),
          getDeviceInterfaceDetail_(image_, "SETUPAPI.dll",
                                    hookedAs(kGetDeviceInterfaceDetail, "SetupDiGetDeviceInterfaceDetailA"),
                                    hookedGetDeviceInterfaceDetail),
          openDevRegKey_(image_, "SETUPAPI.dll", hookedAs(kOpenDevRegKey, "SetupDiOpenDevRegKey"), hookedOpenDevRegKey),
          destroyDeviceInfoList_(image_, "SETUPAPI.dll",
                                 hookedAs(kDestroyDeviceInfoList, "SetupDiDestroyDeviceInfoList"),
                                 hookedDestroyDeviceInfoList),
          regOpenKeyEx_(image_, "ADVAPI32.dll", hookedAs(kRegOpenKeyEx, "RegOpenKeyExA"), hookedRegOpenKeyEx),
          regQueryValueEx_(image_, "ADVAPI32.dll", hookedAs(kRegQueryValueEx, "RegQueryValueExA"),
                           hookedRegQueryValueEx),
          regCloseKey_(image_, "ADVAPI32.dll", hookedAs(kRegCloseKey, "RegCloseKey"), hookedRegCloseKey),
          enterCriticalSection_(image_, "KERNEL32.dll", "EnterCriticalSection", hookedEnterCriticalSection),
          leaveCriticalSection_(image_, "KERNEL32.dll", "LeaveCriticalSection", hookedLeaveCriticalSection)
    {
        const std::vector<std::string> names(gHookedNames.begin(), gHookedNames.end());
        if (names != nSupport::sweptWindowsCalls()) {
            throw std::logic_error("the replacements are not the table's calls in its order");
        }
        gReal = {
            getClassDevs_.original(),        enumDeviceInterfaces_.original(),  getDeviceInterfaceDetail_.original(),
            openDevRegKey_.original(),       destroyDeviceInfoList_.original(), regOpenKeyEx_.original(),
            regQueryValueEx_.original(),     regCloseKey_.original(),           enterCriticalSection_.original(),
            leaveCriticalSection_.original()};
    }

    const nHost::sEntryPoints& entry() const { return module_.entry(); }

private:
    // The replacements pass calls on from the moment they are in place: until the originals are
    // copied, the module is not called.
    nSupport::tLoadedModule module_;
    HMODULE image_;
    nSupport::tImportHook<decltype(&SetupDiGetClassDevsA)> getClassDevs_;
    nSupport::tImportHook<decltype(&SetupDiEnumDeviceInterfaces)> enumDeviceInterfaces_;
    nSupport::tImportHook<decltype(&SetupDiGetDeviceInterfaceDetailA)> getDeviceInterfaceDetail_;
    nSupport::tImportHook<decltype(&SetupDiOpenDevRegKey)> openDevRegKey_;
    nSupport::tImportHook<decltype(&SetupDiDestroyDeviceInfoList)> destroyDeviceInfoList_;
    nSupport::tImportHook<decltype(&RegOpenKeyExA)> regOpenKeyEx_;
    nSupport::tImportHook<decltype(&RegQueryValueExA)> regQueryValueEx_;
    nSupport::tImportHook<decltype(&RegCloseKey)> regCloseKey_;
    nSupport::tImportHook<decltype(&EnterCriticalSection)> enterCriticalSection_;
    nSupport::tImportHook<decltype(&LeaveCriticalSection)> leaveCriticalSection_;
};

// Counts from zero, with `call` failing at its `nth` call from now (kCallCount: none).
void arm(std::size_t call, unsigned nth, DWORD error)
{
    const std::lock_guard<std::mutex> hold(gAccount.mutex);
    gAccount.calls.fill(0);
    gAccount.armed = call;
    gAccount.armedNth = nth;
    gAccount.armedError = error;
}

// Nothing fails any more; the counts stay.
void disarm()
{
    const std::lock_guard<std::mutex> hold(gAccount.mutex);
    gAccount.armed = kCallCount;
}

// What the module still holds open and the handles it closed without being given them;
// "" when nothing.
std::string openHandlesReport()
{
    const std::lock_guard<std::mutex> hold(gAccount.mutex);
    std::string report;
    if (!gAccount.openSets.empty()) {
        report += std::to_string(gAccount.openSets.size()) + " device information sets left open; ";
    }
    if (!gAccount.openKeys.empty()) {
        report += std::to_string(gAccount.openKeys.size()) + " keys left open; ";
    }
    for (const std::string& call : gAccount.strayCloses) {
        report += call + " of a handle never handed out; ";
    }
    gAccount.strayCloses.clear();
    return report;
}

std::size_t callIndex(const std::string& name)
{
    for (std::size_t call = 0; call < kCallCount; ++call) {
        if (name == callName(call)) {
            return call;
        }
    }
    ADD_FAILURE() << "no replacement for " << name;
    return kCallCount;
}

// The serial numbers the module lists, through the host's walk.
std::vector<std::string> openSerials(const nHost::sEntryPoints& entry, std::int32_t& status)
{
    std::vector<std::string> serials;
    for (const nSupport::sItem& item : nSupport::readAllItems(entry, status)) {
        serials.push_back(item.serial);
    }
    return serials;
}

// What the sweep checks after each faulted open, in this process or a child's.
void sweepCall(const tHookedModule& module, std::size_t call, const std::vector<std::string>& clean)
{
    std::int32_t status = -1;
    arm(kCallCount, 0, 0);
    EXPECT_EQ(openSerials(module.entry(), status), clean);
    const unsigned calls = gAccount.calls[call];
    ASSERT_GT(calls, 0u) << callName(call) << " is not called by an open";
    for (unsigned nth = 1; nth <= calls; ++nth) {
        for (const std::uint32_t error : nSupport::sweptWindowsErrors()) {
            SCOPED_TRACE(std::string(callName(call)) + " call " + std::to_string(nth) + " error " +
                         std::to_string(error));
            arm(call, nth, error);
            const std::vector<std::string> found = openSerials(module.entry(), status);
            disarm();
            EXPECT_EQ(status, nSupport::kOpenStatusWhileACallFails);
            ASSERT_EQ(nSupport::notAnInOrderSubset(found, clean), "");
            ASSERT_EQ(openHandlesReport(), "");
            ASSERT_EQ(gAccount.lockDepth.load(), 0) << "a critical section of the module is still held";
        }
    }
    std::printf("%s: %u calls, %zu faulted opens\n", callName(call), calls,
                calls * nSupport::sweptWindowsErrors().size());
}

class DllWindowsFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree_ = nDeviceTree::makeDeviceTree();
        nSupport::makeWindowsFaultMachine(*tree_);
        module_ = std::make_unique<tHookedModule>();
        arm(kCallCount, 0, 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(openHandlesReport(), "");
        EXPECT_EQ(gAccount.lockDepth.load(), 0) << "a critical section of the module is still held";
        module_.reset();
        tree_->clear();
    }

    // The outcome of one open with `call` failing at its `nth` call.
    std::vector<std::string> openFailing(std::size_t call, unsigned nth, DWORD error, std::int32_t& status)
    {
        arm(call, nth, error);
        std::vector<std::string> found = openSerials(module_->entry(), status);
        disarm();
        return found;
    }

    std::unique_ptr<nDeviceTree::tDeviceTree> tree_;
    std::unique_ptr<tHookedModule> module_;
};

TEST_F(DllWindowsFaults, TheNamedCasesFindExactlyWhatTheNativeSweepFinds)
{
    for (const nSupport::sWindowsFaultCase& c : nSupport::windowsFaultCases()) {
        SCOPED_TRACE(c.name);
        std::int32_t status = -1;
        EXPECT_EQ(openFailing(callIndex(c.call), c.nth, c.error, status), c.serials);
        EXPECT_EQ(status, nSupport::kOpenStatusWhileACallFails);
        EXPECT_EQ(openHandlesReport(), "");
        EXPECT_EQ(gAccount.lockDepth.load(), 0);
    }
}

// Each call of an open, failed at each of its calls with each error of the table: one child
// process per call (this program, run with --child), all at once.
TEST_F(DllWindowsFaults, SweepOfEveryCallSiteAndError)
{
    std::int32_t status = -1;
    const std::vector<std::string> clean = openFailing(kCallCount, 0, 0, status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(clean, (std::vector<std::string>{"A", "C", "B"}));
    const std::array<unsigned, kCallCount> perCall = gAccount.calls;

    std::vector<nSupport::sProgramRun> runs(kCallCount);
    std::vector<std::thread> runners;
    for (std::size_t call = 0; call < kCallCount; ++call) {
        runners.emplace_back(
            [&runs, call] { runs[call] = nSupport::runProgram(nSupport::childCommandLine(std::to_string(call))); });
    }
    for (std::thread& runner : runners) {
        runner.join();
    }
    std::size_t opens = 0;
    for (std::size_t call = 0; call < kCallCount; ++call) {
        EXPECT_TRUE(nSupport::childPassedItsTest(runs[call])) << callName(call) << ": exit code " << runs[call].exitCode
                                                              << (runs[call].timedOut ? " (timed out)" : "") << "\n"
                                                              << runs[call].output;
        opens += perCall[call] * nSupport::sweptWindowsErrors().size();
    }
    std::printf("DLL Windows error sweep: %zu faulted opens in %zu child processes\n", opens,
                static_cast<std::size_t>(kCallCount));
}

// The call a child sweeps; none in the parent.
std::size_t gChildCall = kCallCount;

// A child's sweep of one call, on the machine its parent made (a simulated machine is the
// process's own: the child makes the same one).
TEST(DllWindowsFaultsChild, SweepOfOneCall)
{
    ASSERT_LT(gChildCall, kCallCount) << "run by SweepOfEveryCallSiteAndError";
    std::unique_ptr<nDeviceTree::tDeviceTree> ownMachine;
    if (!nDeviceTree::systemAnswers()) {
        ownMachine = nDeviceTree::makeDeviceTree();
        nSupport::makeWindowsFaultMachine(*ownMachine);
    }
    const tHookedModule module;
    sweepCall(module, gChildCall, {"A", "C", "B"});
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (nSupport::selectChildTests(argc, argv, "DllWindowsFaultsChild.*") && argc == 3) {
        gChildCall = std::strtoul(argv[2], nullptr, 10);
    }
    return RUN_ALL_TESTS();
}
