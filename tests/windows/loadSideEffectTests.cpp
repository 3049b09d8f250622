// What loading the module does to the host's process, seen from a host that already holds every
// DLL the module imports: the loader maps the module and nothing else (not even for a moment),
// and nothing of the process changes that the host did not ask for: no handler put in front of
// the host's own, no unhandled-exception filter, no thread.
#include <gtest/gtest.h>

#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "toolkit/host/hostPath.h"
#include "toolkit/peImage/peImage.h"
#include "values/text.h"

namespace {

// ntdll's DLL notifications, which are not in the SDK headers: resolved at run time.
struct sUnicodeString {
    USHORT length;
    USHORT maximumLength;
    PWSTR buffer;
};
struct sDllNotificationData {
    ULONG flags;
    const sUnicodeString* fullDllName;
    const sUnicodeString* baseDllName;
    PVOID dllBase;
    ULONG sizeOfImage;
};
constexpr ULONG kDllLoaded = 1;
constexpr ULONG kDllUnloaded = 2;
using tDllNotification = VOID(CALLBACK*)(ULONG reason, const sDllNotificationData* data, PVOID context);
using tRegisterDllNotification = LONG(NTAPI*)(ULONG flags, tDllNotification notification, PVOID context, PVOID* cookie);
using tUnregisterDllNotification = LONG(NTAPI*)(PVOID cookie);

// What the loader reported while it ran. The notification runs under the loader lock: it only
// copies the name into room made before.
struct sDllEvents {
    static constexpr int kRoom = 64;
    static constexpr int kNameRoom = 128;
    int count = 0;
    ULONG reason[kRoom] = {};
    char name[kRoom][kNameRoom] = {};

    std::set<std::string> namesFor(ULONG which) const
    {
        std::set<std::string> names;
        for (int i = 0; i < count && i < kRoom; ++i) {
            if (reason[i] == which) {
                names.insert(nValues::asciiLower(name[i]));
            }
        }
        return names;
    }
};

VOID CALLBACK recordDllEvent(ULONG reason, const sDllNotificationData* data, PVOID context)
{
    auto* events = static_cast<sDllEvents*>(context);
    const int slot = events->count++;
    if (slot >= sDllEvents::kRoom) {
        return;
    }
    events->reason[slot] = reason;
    const sUnicodeString* name = data->baseDllName;
    const int length = name != nullptr ? static_cast<int>(name->length / sizeof(WCHAR)) : 0;
    for (int i = 0; i < length && i + 1 < sDllEvents::kNameRoom; ++i) {
        const WCHAR c = name->buffer[i];
        events->name[slot][i] = c < 0x80 ? static_cast<char>(c) : '?';
    }
}

// The base names of the modules the process holds.
std::set<std::string> loadedModules()
{
    HMODULE modules[512];
    DWORD bytes = 0;
    EXPECT_TRUE(K32EnumProcessModules(GetCurrentProcess(), modules, sizeof modules, &bytes));
    EXPECT_LE(bytes, sizeof modules);
    std::set<std::string> names;
    for (DWORD i = 0; i < bytes / sizeof(HMODULE) && i < 512; ++i) {
        char name[MAX_PATH] = {};
        if (K32GetModuleBaseNameA(GetCurrentProcess(), modules[i], name, MAX_PATH) > 0) {
            names.insert(nValues::asciiLower(name));
        }
    }
    return names;
}

int threadsOfThisProcess()
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    EXPECT_NE(snapshot, INVALID_HANDLE_VALUE);
    int threads = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more != FALSE; more = Thread32Next(snapshot, &entry)) {
        threads += entry.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
    }
    CloseHandle(snapshot);
    return threads;
}

std::string fileName(const std::string& path)
{
    return nValues::asciiLower(path.substr(path.find_last_of("\\/") + 1));
}

// A host that holds the module's imports and watches the loader: each test loads the module once.
class ModuleLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::vector<std::string> imports = nPeImage::importedDllsOf(nHost::moduleUnderTest());
        ASSERT_FALSE(imports.empty()) << "no import directory read from " << nHost::moduleUnderTest();
        for (const std::string& dll : imports) {
            const HMODULE held = LoadLibraryA(dll.c_str());
            ASSERT_NE(held, nullptr) << dll;
            held_.push_back(held);
        }
        ASSERT_EQ(held_.size(), 4u) << "the module imports four system DLLs";
        const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        ASSERT_NE(ntdll, nullptr);
        registerNotification_ = reinterpret_cast<tRegisterDllNotification>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrRegisterDllNotification")));
        unregisterNotification_ = reinterpret_cast<tUnregisterDllNotification>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrUnregisterDllNotification")));
        ASSERT_NE(registerNotification_, nullptr);
        ASSERT_NE(unregisterNotification_, nullptr);
    }
    void TearDown() override
    {
        if (handler_ != nullptr) {
            RemoveVectoredExceptionHandler(handler_);
        }
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
        for (const HMODULE held : held_) {
            FreeLibrary(held);
        }
    }

    // Loads the module with the loader watched; it stays loaded until the test unloads it or ends.
    void loadWatched()
    {
        PVOID cookie = nullptr;
        ASSERT_EQ(registerNotification_(0, recordDllEvent, &events_, &cookie), 0);
        module_ = LoadLibraryA(nHost::moduleUnderTest().c_str());
        EXPECT_EQ(unregisterNotification_(cookie), 0);
        ASSERT_NE(module_, nullptr) << nHost::moduleUnderTest() << " (error " << GetLastError() << ")";
        ASSERT_LE(events_.count, sDllEvents::kRoom) << "more DLL events than were recorded";
    }

    std::vector<HMODULE> held_;
    tRegisterDllNotification registerNotification_ = nullptr;
    tUnregisterDllNotification unregisterNotification_ = nullptr;
    sDllEvents events_;
    HMODULE module_ = nullptr;
    PVOID handler_ = nullptr;
};

const std::string& moduleFileName()
{
    static const std::string name = fileName(nHost::moduleUnderTest());
    return name;
}

TEST_F(ModuleLoad, MapsTheModuleAloneAndLeavesNothingElseLoadedThenOrAfterItsUnload)
{
    const std::set<std::string> before = loadedModules();
    ASSERT_EQ(before.count(moduleFileName()), 0u) << "the module is loaded already";
    loadWatched();
    const std::set<std::string> after = loadedModules();

    EXPECT_EQ(events_.namesFor(kDllLoaded), std::set<std::string>{moduleFileName()})
        << "DLLs mapped while the module loaded";
    EXPECT_EQ(events_.namesFor(kDllUnloaded), std::set<std::string>{}) << "DLLs mapped and unmapped again";
    std::set<std::string> expected = before;
    expected.insert(moduleFileName());
    EXPECT_EQ(after, expected);

    ASSERT_TRUE(FreeLibrary(module_));
    module_ = nullptr;
    EXPECT_EQ(loadedModules(), before) << "what stays after the module is unloaded";
}

// The exception debuggers and hosts raise to name a thread.
constexpr DWORD kThreadNameException = 0x406D1388;

// How often the host's handler saw that exception.
int gThreadNamesSeen = 0;

LONG CALLBACK countThreadNames(EXCEPTION_POINTERS* exception)
{
    if (exception->ExceptionRecord->ExceptionCode != kThreadNameException) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    ++gThreadNamesSeen;
    return EXCEPTION_CONTINUE_EXECUTION;
}

// Names this thread the way a debugger's host does.
void nameThisThread()
{
    const ULONG_PTR information[4] = {0x1000, reinterpret_cast<ULONG_PTR>("load test"), ~ULONG_PTR{0}, 0};
    RaiseException(kThreadNameException, 0, 4, information);
}

TEST_F(ModuleLoad, LeavesTheHostsFirstHandlerFilterAndThreadsAsTheyWere)
{
    handler_ = AddVectoredExceptionHandler(1, countThreadNames);
    ASSERT_NE(handler_, nullptr);
    gThreadNamesSeen = 0;
    nameThisThread();
    ASSERT_EQ(gThreadNamesSeen, 1) << "the host's own handler does not see its exception before the module loads";
    const LPTOP_LEVEL_EXCEPTION_FILTER filterBefore = SetUnhandledExceptionFilter(nullptr);
    SetUnhandledExceptionFilter(filterBefore);
    const int threadsBefore = threadsOfThisProcess();

    loadWatched();
    nameThisThread();
    EXPECT_EQ(gThreadNamesSeen, 2)
        << "a handler put before the host's own took its exception while the module is loaded";
    const LPTOP_LEVEL_EXCEPTION_FILTER filterAfter = SetUnhandledExceptionFilter(filterBefore);
    EXPECT_EQ(reinterpret_cast<void*>(filterAfter), reinterpret_cast<void*>(filterBefore))
        << "loading set an unhandled-exception filter";
    EXPECT_EQ(threadsOfThisProcess(), threadsBefore) << "loading started a thread";
}

}  // namespace
