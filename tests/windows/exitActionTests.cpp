// A host's DLL calls the module from its exit action while the process ends, after the module's
// unload step (exitActionHost.cpp): the open is refused with kStatusNotReady and a null handle,
// the close of the list the host left open is ignored, the getters refuse, and none of them takes
// a lock, allocates or calls a Windows function. Ending with the process, the unload step gives
// back no memory.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/support/childProcess.h"
#include "tests/windows/exitActionMachine.h"
#include "toolkit/host/hostPath.h"

namespace {

TEST(ExitAction, CallsAfterTheUnloadStepAreRefusedAndTouchNothing)
{
    const auto tree = makeExitActionMachine();
    const nSupport::sProgramRun run =
        nSupport::runProgram("\"" + nHost::besideProgram("exitActionCaller.exe") + "\" \"" +
                             nHost::libraryBesideProgram("exitActionHost") + "\" \"" + nHost::moduleUnderTest() + "\"");
    tree->clear();
    ASSERT_TRUE(run.started) << run.output;
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    std::string output = run.output;
    for (std::size_t cr = output.find('\r'); cr != std::string::npos; cr = output.find('\r')) {
        output.erase(cr, 1);
    }
    EXPECT_EQ(output,
              "prepared: 3 items\n"
              "blocks over 1 KB given back while the process ended: 0\n"
              "openList -52010, handle null, count 77\n"
              "closeList returned\n"
              "getNthItem -52005, getStringAttribute -52005, getU32Attribute -52005, outputs untouched\n");
}

}  // namespace
