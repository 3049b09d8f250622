// vopxi-kit run as a process, on a kit of its own made here: the built runner and copies of
// kitProbe (cases that pass, fail and skip; a crash; a hang with a child) under a manifest of this
// file's. The report must give every case its outcome and reason, the program that crashed or
// timed out a failed case of its own, and the runner must end the hung program's child; bad usage
// and a broken manifest are refused with exit code 2.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/childProcess.h"
#include "toolkit/host/hostPath.h"
#include "tools/kit/report.h"

namespace {

// The SHA-256 of "abc" (FIPS 180-2, appendix B.1): the module the kit is told to test here is a
// file of those three bytes.
constexpr const char* kAbcSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

std::string readText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
}

bool isRunning(DWORD processId)
{
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    if (process == nullptr) {
        return false;
    }
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

bool underWine()
{
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

class KitRunner : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        gKit = nHost::nativePath(testing::TempDir()) + "kitRunnerTests-" + std::to_string(GetCurrentProcessId()) + "\\";
        CreateDirectoryA(gKit.c_str(), nullptr);
        CreateDirectoryA((gKit + "programs").c_str(), nullptr);
        ASSERT_NE(CopyFileA(nHost::toolPath("vopxi-kit.exe").c_str(), (gKit + "vopxi-kit.exe").c_str(), FALSE), 0);
        for (const char* name : {"probePasses", "probeFails", "probeCrashes", "probeHangs", "probeMisses"}) {
            ASSERT_NE(CopyFileA(nHost::besideProgram("kitProbe.exe").c_str(),
                                (gKit + "programs\\" + name + ".exe").c_str(), FALSE),
                      0);
        }
        writeText(gKit + "abc.dll", "abc");
        // Each system leaves out the same case, so that the expectations hold under Wine and on
        // Windows alike.
        const std::string skipWrongHere =
            R"("skipped": {"wine": [{"cases": "Probe.Wrong*", "reason": "measured elsewhere"}],
                           "windows": [{"cases": "Probe.Wrong*", "reason": "measured elsewhere"}]})";
        std::string pidFile = gKit + "child.txt";
        std::string pidFileJson;
        for (const char c : pidFile) {
            pidFileJson += c == '\\' ? std::string("\\\\") : std::string(1, c);
        }
        writeText(gKit + "manifest.json",
                  R"({"programs": [
  {"name": "probePasses", "arguments": ["--gtest_filter=Probe.Passes:Probe.SkipsItself:Probe.WrongHere"],
   "timeout": 60, "alone": false, "devices": "none", )" +
                      skipWrongHere + R"(},
  {"name": "probeFails", "arguments": ["--gtest_filter=Probe.Fails"], "timeout": 60, "alone": true, "devices": "simulated"},
  {"name": "probeCrashes", "arguments": ["--crash"], "timeout": 60, "alone": false, "devices": "none"},
  {"name": "probeHangs", "arguments": ["--hang", ")" +
                      pidFileJson + R"("], "timeout": 2, "alone": false, "devices": "none"},
  {"name": "probeMisses", "arguments": ["--gtest_filter=Probe.Passes"], "timeout": 60, "alone": false, "devices": "none",
   "skipped": {"wine": [{"cases": "Probe.NoSuchCase", "reason": "r"}], "windows": [{"cases": "Probe.NoSuchCase", "reason": "r"}]}}
]}
)");
    }

    static void TearDownTestSuite()
    {
        std::error_code ignored;
        std::filesystem::remove_all(gKit, ignored);
    }

    // What vopxi-kit printed, with Unix line ends.
    static nSupport::sProgramRun kit(const std::string& arguments, const std::string& folder = gKit)
    {
        nSupport::sProgramRun run = nSupport::runProgram("\"" + folder + "vopxi-kit.exe\" " + arguments);
        run.output.erase(std::remove(run.output.begin(), run.output.end(), '\r'), run.output.end());
        return run;
    }

    static std::string gKit;
};

std::string KitRunner::gKit;

struct sExpectedCase {
    const char* suite;
    const char* name;
    nKit::tOutcome outcome;
    const char* message;  // what the message holds
};

TEST_F(KitRunner, ReportsEveryOutcomeAndEndsWhatAProgramLeftRunning)
{
    const std::string report = gKit + "report.xml";
    const nSupport::sProgramRun run =
        kit("run --module \"" + gKit + "abc.dll\" --junit \"" + report + "\" --work \"" + gKit + "work\" --jobs 3");
    ASSERT_TRUE(run.started) << run.output;
    EXPECT_EQ(run.exitCode, 1u) << run.output;

    const std::string skippedHere = underWine() ? "under Wine" : "on Windows";
    const sExpectedCase expected[] = {
        {"probePasses.Probe", "WrongHere", nKit::tOutcome::skipped, "measured elsewhere"},
        {"probePasses.Probe", "Passes", nKit::tOutcome::passed, ""},
        {"probePasses.Probe", "SkipsItself", nKit::tOutcome::skipped, "no such device here"},
        {"probeFails.Probe", "Fails", nKit::tOutcome::failed, "the probe's failure <&>"},
        {"probeCrashes.(program)", "exit", nKit::tOutcome::failed, "exited with code 0xE0564B31 and no report"},
        {"probeHangs.(program)", "timeout", nKit::tOutcome::failed, "ended after its timeout of 2 s"},
        {"probeMisses.(program)", "manifest", nKit::tOutcome::failed, "Probe.NoSuchCase"},
        {"probeMisses.Probe", "Passes", nKit::tOutcome::passed, ""},
    };
    const std::string text = readText(report);
    std::vector<nKit::sCase> cases;
    ASSERT_NO_THROW(cases = nKit::casesOfGtestXml(text)) << text;
    ASSERT_EQ(cases.size(), std::size(expected)) << text;
    for (std::size_t at = 0; at < cases.size(); ++at) {
        SCOPED_TRACE(expected[at].suite + std::string(".") + expected[at].name);
        EXPECT_EQ(cases[at].suite, expected[at].suite);
        EXPECT_EQ(cases[at].name, expected[at].name);
        EXPECT_EQ(cases[at].outcome, expected[at].outcome);
        EXPECT_NE(cases[at].message.find(expected[at].message), std::string::npos) << cases[at].message;
    }
    EXPECT_NE(cases[0].message.find("expected to be skipped " + skippedHere), std::string::npos) << cases[0].message;

    EXPECT_NE(text.find("<property name=\"module.sha256\" value=\"" + std::string(kAbcSha256) + "\"/>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<property name=\"module.fileVersion\" value=\"none\"/>"), std::string::npos);
    EXPECT_EQ(text.find("<property name=\"wine\" value=\"no\"/>") == std::string::npos, underWine());
    EXPECT_NE(run.output.find("vopxi-kit: 5 programs, 8 cases: 2 passed, 4 failed, 2 skipped: FAILED"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("     failed: Probe.Fails: "), std::string::npos) << run.output;

    // The hung program's child ended with it.
    const std::string child = readText(gKit + "child.txt");
    ASSERT_FALSE(child.empty()) << "the hanging probe wrote no child's process id";
    EXPECT_FALSE(isRunning(static_cast<DWORD>(std::stoul(child)))) << "the hung program's child still runs";
}

TEST_F(KitRunner, PassesWhenNothingFails)
{
    const nSupport::sProgramRun run =
        kit("run --module \"" + gKit + "abc.dll\" --filter \"probeP*\" --work \"" + gKit + "work-pass\"");
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_NE(run.output.find("vopxi-kit: 1 programs, 3 cases: 1 passed, 0 failed, 2 skipped: PASSED"),
              std::string::npos)
        << run.output;
}

TEST_F(KitRunner, RefusesBadUsage)
{
    struct sCase {
        std::string arguments;
        const char* says;
    };
    const sCase cases[] = {
        {"run --jobs 0", "vopxi-kit: --jobs 0 is not a number from 1 to 64\n"},
        {"run --colour", "vopxi-kit: --colour needs a value\n"},
        {"run --colour red", "vopxi-kit: no option --colour\n"},
        {"run --filter nothing*", "vopxi-kit: no program of the manifest matches nothing*\n"},
        {"run --module \"" + gKit + "missing.dll\"", "vopxi-kit: no module at "},
        {"walk", "vopxi-kit: no command walk\n"},
        {"", "Usage: vopxi-kit run"},
    };
    for (const sCase& each : cases) {
        const nSupport::sProgramRun run = kit(each.arguments);
        EXPECT_EQ(run.exitCode, 2u) << each.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(each.says), std::string::npos) << each.arguments << "\n" << run.output;
    }
}

TEST_F(KitRunner, RefusesABrokenManifestNamingWhatIsWrong)
{
    const std::string broken = gKit + "broken\\";
    CreateDirectoryA(broken.c_str(), nullptr);
    ASSERT_NE(CopyFileA((gKit + "vopxi-kit.exe").c_str(), (broken + "vopxi-kit.exe").c_str(), FALSE), 0);
    struct sCase {
        const char* manifest;
        const char* says;
    };
    const sCase cases[] = {
        {"{", "manifest.json: not valid JSON"},
        {R"({"programs": []})", "manifest.json: no programs"},
        {R"({"programs": [{"name": "a", "alone": false, "devices": "none"}]})",
         "program a: timeout (seconds, above 0) is missing"},
        {R"({"programs": [{"name": "a", "timeout": 5, "alone": false, "devices": "usb"}]})",
         "program a: devices is \"usb\", not none, simulated or system"},
        {R"({"programs": [{"name": "a", "timeout": 5, "alone": false, "devices": "none",
             "skipped": {"wine": [{"cases": "A.*"}]}}]})",
         "program a: each of skipped.wine needs \"cases\" and a \"reason\" that is not empty"},
        {R"({"programs": [{"name": "a", "timeout": 5, "alone": false, "devices": "none"},
                          {"name": "a", "timeout": 5, "alone": false, "devices": "none"}]})",
         "program a is listed twice"},
    };
    for (const sCase& each : cases) {
        writeText(broken + "manifest.json", each.manifest);
        const nSupport::sProgramRun run = kit("run --module \"" + gKit + "abc.dll\"", broken);
        EXPECT_EQ(run.exitCode, 2u) << each.manifest << "\n" << run.output;
        EXPECT_NE(run.output.find(each.says), std::string::npos) << each.manifest << "\n" << run.output;
    }
}

}  // namespace
