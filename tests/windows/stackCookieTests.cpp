// The module's stack cookie: seeded before the first constructor of a DLL that starts the way
// the module does, and, when smashed, the end of the process with STATUS_STACK_BUFFER_OVERRUN
// before the program returns into the overwritten frame, whatever its exception handlers would
// say; a frame that keeps within its array returns as usual.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>

#include "childProcess.h"
#include "hostPath.h"
#include "platform/stackCookie.h"

namespace {

// Runs the probe with `bytes` as its argument and collects its output and exit code.
nTestSupport::sProgramRun runProbe(unsigned bytes)
{
    nTestSupport::sProgramRun run =
        nTestSupport::runProgram("\"" + nTestSupport::hostPath(STACK_SMASH_PROBE_PATH) + "\" " + std::to_string(bytes));
    EXPECT_TRUE(run.started) << run.output;
    return run;
}

// The guard a constructor sees is the seeded one, which the load leaves in place.
TEST(StackCookie, IsSeededBeforeTheFirstConstructorRuns)
{
    const HMODULE probe = LoadLibraryA(nTestSupport::hostPath(GUARD_AT_CONSTRUCTION_PROBE_PATH).c_str());
    ASSERT_NE(probe, nullptr) << GetLastError();
    using tGuard = std::uintptr_t (*)();
    const auto atConstruction =
        reinterpret_cast<tGuard>(reinterpret_cast<void*>(GetProcAddress(probe, "guardAtConstruction")));
    const auto now = reinterpret_cast<tGuard>(reinterpret_cast<void*>(GetProcAddress(probe, "guardNow")));
    ASSERT_NE(atConstruction, nullptr);
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now(), nPlatform::kUnseededStackGuard);
    EXPECT_EQ(atConstruction(), now()) << std::hex << atConstruction() << " then " << now();
    FreeLibrary(probe);
}

struct sOverrunCase {
    unsigned bytes;
    DWORD exitCode;
    bool returns;
};

TEST(StackCookie, AnOverrunFrameEndsTheProcessBeforeItReturns)
{
    const sOverrunCase cases[] = {
        {16, 0, true},                             // fills its array exactly
        {64, STATUS_STACK_BUFFER_OVERRUN, false},  // writes over the cookie and beyond
    };
    for (const sOverrunCase& overrun : cases) {
        SCOPED_TRACE(overrun.bytes);
        const nTestSupport::sProgramRun run = runProbe(overrun.bytes);
        EXPECT_EQ(run.exitCode, overrun.exitCode) << std::hex << run.exitCode << "\n" << run.output;
        EXPECT_EQ(run.output.find("returned") != std::string::npos, overrun.returns) << run.output;
        EXPECT_EQ(run.output.find("handler saw"), std::string::npos) << run.output;
    }
}

}  // namespace
