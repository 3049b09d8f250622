// A program with the module's stack cookie (source/platform/startUp/stackCookie.cpp) that overruns a
// local array by as many bytes as its first argument says, behind an exception handler and a
// filter that would let it go on if they were ever asked. With "no-fast-fail" as its second
// argument, its own import of IsProcessorFeaturePresent reports the fast-fail trap unavailable.
// Its import of TerminateProcess says when it is called. It prints what it reached; its exit code
// says how it ended.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "tests/support/importHook.h"

namespace {

bool gFastFailOffered = true;
decltype(&IsProcessorFeaturePresent) gIsProcessorFeaturePresent = nullptr;
decltype(&TerminateProcess) gTerminateProcess = nullptr;

BOOL WINAPI isProcessorFeaturePresent(DWORD feature)
{
    if (feature == PF_FASTFAIL_AVAILABLE) {
        (void)std::printf("asked whether fast fail is available: %s\n", gFastFailOffered ? "yes" : "no");
        (void)std::fflush(stdout);
        return gFastFailOffered ? TRUE : FALSE;
    }
    return gIsProcessorFeaturePresent(feature);
}

BOOL WINAPI terminateProcess(HANDLE process, UINT exitCode)
{
    (void)std::printf("TerminateProcess 0x%08x\n", exitCode);
    (void)std::fflush(stdout);
    return gTerminateProcess(process, exitCode);
}

LONG CALLBACK carryOn(EXCEPTION_POINTERS* exception)
{
    (void)std::printf("handler saw 0x%08lx\n", static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode));
    (void)std::fflush(stdout);
    return EXCEPTION_CONTINUE_EXECUTION;
}

LONG WINAPI filterCarriesOn(EXCEPTION_POINTERS* exception)
{
    return carryOn(exception);
}

// memset, called through a pointer the compiler cannot see through: an overrun of a local array
// would otherwise let it treat the frame's write as having no effect outside, and move the
// import hooks' restoring in front of it.
using tSetBytes = void* (*)(void*, int, std::size_t);
volatile tSetBytes gSetBytes = &std::memset;

// Writes `bytes` bytes into a 16-byte array of its own frame, which keeps a cookie.
__attribute__((noinline)) int fill(std::size_t bytes)
{
    char local[16];
    gSetBytes(local, 'x', bytes);
    return local[bytes > 0 ? bytes % sizeof local : 0];
}

// Overruns with the imports hooked; throws std::runtime_error when they cannot be.
int overrun(std::size_t bytes)
{
    const HMODULE self = GetModuleHandleA(nullptr);
    const nSupport::tImportHook<decltype(&IsProcessorFeaturePresent)> feature(
        self, "KERNEL32.dll", "IsProcessorFeaturePresent", &isProcessorFeaturePresent);
    const nSupport::tImportHook<decltype(&TerminateProcess)> terminate(self, "KERNEL32.dll", "TerminateProcess",
                                                                       &terminateProcess);
    gIsProcessorFeaturePresent = feature.original();
    gTerminateProcess = terminate.original();
    AddVectoredExceptionHandler(1, carryOn);
    SetUnhandledExceptionFilter(filterCarriesOn);
    return fill(bytes);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "no-fast-fail") != 0)) {
        (void)std::fprintf(stderr, "usage: stackSmashProbe BYTES [no-fast-fail]\n");
        return 2;
    }
    gFastFailOffered = argc == 2;
    try {
        const int value = overrun(std::strtoul(argv[1], nullptr, 10));
        (void)std::printf("returned %d\n", value);
    } catch (const std::exception& error) {
        (void)std::fprintf(stderr, "stackSmashProbe: %s\n", error.what());
        return 2;
    }
    return 0;
}
