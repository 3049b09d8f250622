// A program run to its end in a process of its own, with what it printed: for tests whose
// subject may end the process (an abort, a fast fail, a hang), so that the test reports how the
// child ended instead of ending with it. Safe to call from several threads at once. Header only.
// Windows only.
#ifndef VOPXILUR_TESTS_SUPPORT_CHILDPROCESS_H
#define VOPXILUR_TESTS_SUPPORT_CHILDPROCESS_H

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace nSupport {

struct sProgramRun {
    bool started = false;   // false: CreateProcess failed (the output says why)
    bool timedOut = false;  // ended by the runner when the time ran out
    DWORD exitCode = 0;
    std::string output;  // stdout and stderr together
};

// The exit code a child is given when it is ended for running out of time.
constexpr DWORD kTimedOutExitCode = 0xDEAD;

// Runs `commandLine` (the program's path quoted as needed, then its arguments) with stdout and
// stderr in one pipe; waits at most `timeoutMilliseconds`, then ends it.
inline sProgramRun runProgram(const std::string& commandLine, DWORD timeoutMilliseconds = 120000)
{
    sProgramRun run;
    // Only the write end of this child's own pipe may be inheritable while it is created, or a
    // child started at the same moment by another thread would hold it open too.
    static SRWLOCK creating = SRWLOCK_INIT;
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    PROCESS_INFORMATION process{};
    // One attempt: a start that fails is the test's failure. (Under Wine a process that could not
    // map the shared user data failed to start now and then, error 1359: run-with-wine.sh runs
    // Wine without address space randomisation, which removes the cause.)
    AcquireSRWLockExclusive(&creating);
    BOOL started = CreatePipe(&readEnd, &writeEnd, nullptr, 0);
    DWORD error = GetLastError();
    if (started != FALSE) {
        SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = writeEnd;
        startup.hStdError = writeEnd;
        startup.hStdInput = nullptr;
        std::string line = commandLine;
        started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
        error = GetLastError();
        CloseHandle(writeEnd);
        if (started == FALSE) {
            CloseHandle(readEnd);
            readEnd = nullptr;
        }
    }
    ReleaseSRWLockExclusive(&creating);
    if (started == FALSE) {
        run.output = "cannot start " + commandLine + ": error " + std::to_string(error);
        return run;
    }
    run.started = true;
    auto drain = [&] {
        DWORD available = 0;
        while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) != FALSE && available > 0) {
            char buffer[4096];
            DWORD read = 0;
            if (ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) == FALSE || read == 0) {
                return;
            }
            run.output.append(buffer, read);
        }
    };
    const ULONGLONG deadline = GetTickCount64() + timeoutMilliseconds;
    while (WaitForSingleObject(process.hProcess, 10) == WAIT_TIMEOUT) {
        drain();
        if (GetTickCount64() > deadline) {
            TerminateProcess(process.hProcess, kTimedOutExitCode);
            WaitForSingleObject(process.hProcess, INFINITE);
            run.timedOut = true;
            break;
        }
    }
    drain();
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(readEnd);
    return run;
}

// A test program that runs some of its cases in children of its own: it starts itself with
// `--child` and the case's arguments (childCommandLine), and its main, after InitGoogleTest,
// calls this. In the child only the tests `childTests` (a gtest filter) run; otherwise they
// are left out of the run, whatever filter it has. Returns whether this is the child.
inline bool selectChildTests(int argc, char** argv, const std::string& childTests)
{
    const bool child = argc >= 2 && std::string(argv[1]) == "--child";
    std::string filter = ::testing::GTEST_FLAG(filter);
    if (child) {
        filter = childTests;
    } else {
        filter += (filter.find('-') == std::string::npos ? "-" : ":") + childTests;
    }
    ::testing::GTEST_FLAG(filter) = filter;
    return child;
}

// Whether such a child, which runs one test, passed it: it ended by itself with exit code 0 and
// gtest's summary of one passed test. The summary is required because a process can end with
// exit code 0 without finishing (under Wine, one that overflowed its stack did).
inline bool childPassedItsTest(const sProgramRun& run)
{
    return run.started && !run.timedOut && run.exitCode == 0 &&
           run.output.find("[  PASSED  ] 1 test.") != std::string::npos;
}

// The command line that runs this program as such a child with `arguments`.
inline std::string childCommandLine(const std::string& arguments)
{
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return "\"" + std::string(path, length < MAX_PATH ? length : 0) + "\" --child " + arguments + " --gtest_brief=1";
}

}  // namespace nSupport

#endif
