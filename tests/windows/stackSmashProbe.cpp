// A program with the module's stack cookie (source/platform/stackCookie.cpp) that overruns a
// local array by as many bytes as its argument says, behind an exception handler and a filter
// that would let it go on if they were ever asked. It prints what it reached; its exit code says
// how it ended.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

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

// Writes `bytes` bytes into a 16-byte array of its own frame, which keeps a cookie.
__attribute__((noinline)) int fill(std::size_t bytes)
{
    char local[16];
    std::memset(local, 'x', bytes);
    return local[bytes > 0 ? bytes % sizeof local : 0];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        (void)std::fprintf(stderr, "usage: stackSmashProbe BYTES\n");
        return 2;
    }
    AddVectoredExceptionHandler(1, carryOn);
    SetUnhandledExceptionFilter(filterCarriesOn);
    const int value = fill(std::strtoul(argv[1], nullptr, 10));
    (void)std::printf("returned %d\n", value);
    return 0;
}
