// A test program for vopxi-kit's own tests (kitRunnerTests): GoogleTest cases that pass, fail and
// skip, and, asked before any case runs, a crash or a hang with a child process of its own.
//   --crash       ends on an unhandled exception (code 0xE0564B31) before any case runs, with no
//                 debugger started for it;
//   --hang FILE   starts a copy of itself that waits for ever, writes that child's process id to
//                 FILE, and waits for ever itself;
//   --wait        waits for ever.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr DWORD kCrashCode = 0xE0564B31;

TEST(Probe, Passes)
{
    SUCCEED();
}

TEST(Probe, Fails)
{
    ADD_FAILURE() << "the probe's failure <&>";
}

TEST(Probe, SkipsItself)
{
    GTEST_SKIP() << "no such device here";
}

TEST(Probe, WrongHere)
{
    ADD_FAILURE() << "a case the manifest leaves out ran";
}

[[noreturn]] void waitForEver()
{
    for (;;) {
        Sleep(INFINITE);
    }
}

int hang(const char* pidFile)
{
    char self[MAX_PATH * 4] = {};
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string line = std::string("\"") + self + "\" --wait";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child) == 0) {
        static_cast<void>(std::fprintf(stderr, "kitProbe: cannot start its child (error %lu)\n",
                                       static_cast<unsigned long>(GetLastError())));
        return 1;
    }
    std::FILE* file = std::fopen(pidFile, "w");
    if (file == nullptr) {
        return 1;
    }
    static_cast<void>(std::fprintf(file, "%lu\n", child.dwProcessId));
    static_cast<void>(std::fclose(file));
    waitForEver();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--crash") == 0) {
        // No debugger for it: Wine starts one for an unhandled exception whatever the error mode,
        // and names the exception on the standard error the test runner reads.
        SetUnhandledExceptionFilter([](EXCEPTION_POINTERS*) -> LONG { return EXCEPTION_EXECUTE_HANDLER; });
        RaiseException(kCrashCode, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    }
    if (argc > 2 && std::strcmp(argv[1], "--hang") == 0) {
        return hang(argv[2]);
    }
    if (argc > 1 && std::strcmp(argv[1], "--wait") == 0) {
        waitForEver();
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
