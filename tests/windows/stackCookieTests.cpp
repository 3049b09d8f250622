// The module's stack cookie. Where it is seeded: by the system's loader when it maps an image
// started the module's way (its load-configuration directory names the guard), before the
// image's first TLS callback; by the image entry point, before the first constructor, under a
// loader that does not. What it is seeded with: by the entry point, a value of each process, not
// the same in any two and not confined to 32 bits; by Wine's loader, a value whose top 16 bits
// are clear, which two processes now and then share. How a smashed cookie ends the process: with
// STATUS_STACK_BUFFER_OVERRUN before the program returns into the overwritten frame, whatever
// its exception handlers would say, by the fast-fail trap where the system offers it and
// otherwise by TerminateProcess; a frame that keeps within its array returns as usual.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "source/platform/startUp/stackCookie.h"
#include "tests/support/childProcess.h"
#include "toolkit/host/hostPath.h"

namespace {

// Runs the probe with `arguments` and collects its output and exit code.
nSupport::sProgramRun runProbe(const std::string& arguments)
{
    nSupport::sProgramRun run =
        nSupport::runProgram("\"" + nHost::besideProgram("stackSmashProbe.exe") + "\" " + arguments);
    EXPECT_TRUE(run.started) << run.output;
    return run;
}

// What guardReport printed for one load of a guard probe, in a process of its own.
struct sGuards {
    std::uintptr_t atFirstTlsCallback = 0;
    std::uintptr_t atConstruction = 0;
    std::uintptr_t now = 0;
};

std::vector<sGuards> guardsOfLoads(const char* probe, int loads)
{
    std::vector<sGuards> all;
    for (int load = 0; load < loads; ++load) {
        const nSupport::sProgramRun run = nSupport::runProgram("\"" + nHost::besideProgram("guardReport.exe") +
                                                               "\" \"" + nHost::libraryBesideProgram(probe) + "\"");
        EXPECT_TRUE(run.started && run.exitCode == 0) << run.output;
        std::istringstream lines(run.output);
        std::string tls;
        std::string construction;
        std::string now;
        sGuards guards;
        if (!(lines >> tls >> std::hex >> guards.atFirstTlsCallback >> construction >> guards.atConstruction >> now >>
              guards.now) ||
            tls != "tls" || construction != "construction" || now != "now") {
            ADD_FAILURE() << "guardReport printed " << run.output;
            continue;
        }
        all.push_back(guards);
    }
    return all;
}

constexpr int kLoads = 4;

// How many different guards separate processes got, and whether any has a bit set in its upper
// 32 bits.
struct sSpread {
    std::size_t distinct;
    bool upperBitsSeen;
};

sSpread spreadOf(const std::vector<sGuards>& loads)
{
    std::set<std::uintptr_t> distinct;
    bool upperBitsSeen = false;
    for (const sGuards& load : loads) {
        distinct.insert(load.now);
        upperBitsSeen = upperBitsSeen || (load.now >> 32) != 0;
    }
    return {distinct.size(), upperBitsSeen};
}

TEST(StackCookie, TheLoaderSeedsItBeforeTheFirstTlsCallback)
{
    const std::vector<sGuards> loads = guardsOfLoads("guardAtConstructionProbe", kLoads);
    ASSERT_EQ(loads.size(), static_cast<std::size_t>(kLoads));
    for (const sGuards& load : loads) {
        EXPECT_NE(load.atFirstTlsCallback, nPlatform::kUnseededStackGuard) << "not seeded by the loader";
        // The entry point leaves the loader's value alone: what the TLS callbacks' frames saved
        // stays valid.
        EXPECT_EQ(load.atConstruction, load.atFirstTlsCallback) << std::hex << load.atConstruction;
        EXPECT_EQ(load.now, load.atFirstTlsCallback) << std::hex << load.now;
        // The loader's value: under Wine its top 16 bits are clear.
        EXPECT_EQ(load.now >> 48, 0u) << std::hex << load.now;
    }
    // Wine seeds from the tick count and the process id, so two processes started one after the
    // other now and then get the same value (seen: 3 pairs in 20 loads); all of them do not.
    const sSpread spread = spreadOf(loads);
    EXPECT_GT(spread.distinct, 1u) << "every process got the same guard";
    EXPECT_TRUE(spread.upperBitsSeen) << "the upper 32 bits of every guard are zero";
}

TEST(StackCookie, UnderALoaderThatDoesNotTheEntryPointSeedsItBeforeTheFirstConstructor)
{
    const std::vector<sGuards> loads = guardsOfLoads("guardUnseededByLoaderProbe", kLoads);
    ASSERT_EQ(loads.size(), static_cast<std::size_t>(kLoads));
    for (const sGuards& load : loads) {
        EXPECT_EQ(load.atFirstTlsCallback, nPlatform::kUnseededStackGuard) << std::hex << load.atFirstTlsCallback;
        EXPECT_NE(load.atConstruction, nPlatform::kUnseededStackGuard);
        EXPECT_EQ(load.now, load.atConstruction) << std::hex << load.atConstruction << " then " << load.now;
    }
    // The entry point's own seed: a value of each process, over all 64 bits.
    const sSpread spread = spreadOf(loads);
    EXPECT_EQ(spread.distinct, loads.size()) << "two processes got the same guard";
    EXPECT_TRUE(spread.upperBitsSeen) << "the upper 32 bits of every guard are zero";
}

struct sOverrunCase {
    const char* arguments;
    DWORD exitCode;
    bool returns;
    const char* fastFailAnswer;  // what the probe printed when asked, or null when not asked
    bool terminated;             // TerminateProcess called
};

TEST(StackCookie, AnOverrunFrameEndsTheProcessBeforeItReturns)
{
    const sOverrunCase cases[] = {
        // fills its array exactly
        {"16", 0, true, nullptr, false},
        // writes over the cookie and beyond: the fast-fail trap, which no handler sees
        {"64", STATUS_STACK_BUFFER_OVERRUN, false, "yes", false},
        // the same where the system has no fast-fail trap: TerminateProcess, and no handler
        {"64 no-fast-fail", STATUS_STACK_BUFFER_OVERRUN, false, "no", true},
    };
    for (const sOverrunCase& overrun : cases) {
        SCOPED_TRACE(overrun.arguments);
        const nSupport::sProgramRun run = runProbe(overrun.arguments);
        EXPECT_EQ(run.exitCode, overrun.exitCode) << std::hex << run.exitCode << "\n" << run.output;
        EXPECT_EQ(run.output.find("returned") != std::string::npos, overrun.returns) << run.output;
        EXPECT_EQ(run.output.find("handler saw"), std::string::npos) << run.output;
        const std::string asked = "asked whether fast fail is available: ";
        if (overrun.fastFailAnswer == nullptr) {
            EXPECT_EQ(run.output.find(asked), std::string::npos) << run.output;
        } else {
            EXPECT_NE(run.output.find(asked + overrun.fastFailAnswer), std::string::npos) << run.output;
        }
        EXPECT_EQ(run.output.find("TerminateProcess 0xc0000409") != std::string::npos, overrun.terminated)
            << run.output;
        if (!overrun.terminated) {
            EXPECT_EQ(run.output.find("TerminateProcess"), std::string::npos) << run.output;
        }
    }
}

}  // namespace
