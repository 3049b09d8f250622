// The image entry point's answer to the process attach is the C runtime's: a DLL started the
// module's way whose start-up fails is not loaded.
#include <gtest/gtest.h>

#include <windows.h>

#include "toolkit/host/hostPath.h"

namespace {

// What LoadLibrary reports for a DLL whose start-up answered FALSE.
constexpr DWORD kInitialisationFailed = 1114;  // ERROR_DLL_INIT_FAILED

TEST(FailedStartUp, MakesTheLoadFail)
{
    const std::string path = nHost::libraryBesideProgram("failedStartUpProbe");
    SetLastError(ERROR_SUCCESS);
    const HMODULE probe = LoadLibraryA(path.c_str());
    const DWORD error = GetLastError();
    EXPECT_EQ(probe, nullptr) << "a DLL whose start-up failed was loaded";
    EXPECT_EQ(error, kInitialisationFailed);
    EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr) << "the DLL stays mapped";
    if (probe != nullptr) {
        FreeLibrary(probe);
    }
}

}  // namespace
