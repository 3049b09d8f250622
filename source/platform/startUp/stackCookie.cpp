// The stack cookie, defined here instead of taken from the stack protector's own runtime, which
// seeds its guard from a constructor by opening a cryptographic provider: that loads DLLs while
// the loader lock is held. The image's load-configuration directory (loadConfiguration.cpp)
// names this guard, so the system's loader seeds it when it maps the image, before any code of
// the image runs. Under a loader that does not, the image's entry point (moduleEntryPoint.cpp)
// seeds it before the C runtime runs any constructor, from values that cost no DLL and no lock:
// the system time, the process and thread ids, the tick count, the performance counter and an
// address on the stack. A smashed cookie ends the process at once, before any handler of the
// host can run on the corrupt stack.
#include "source/platform/startUp/stackCookie.h"

#include "source/platform/windowsApi.h"

extern "C" {

std::uintptr_t __stack_chk_guard = nPlatform::kUnseededStackGuard;

// The stack of this thread is corrupt. The process ends with STATUS_STACK_BUFFER_OVERRUN: by the
// processor's fast-fail trap where the system has it, which no exception handler sees, and
// otherwise by terminating itself.
[[noreturn]] __attribute__((no_stack_protector)) void __stack_chk_fail()
{
    if (IsProcessorFeaturePresent(PF_FASTFAIL_AVAILABLE) != FALSE) {
        __asm__ volatile("int $0x29" : : "c"(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE) : "memory");
    }
    TerminateProcess(GetCurrentProcess(), STATUS_STACK_BUFFER_OVERRUN);
    __builtin_unreachable();
}

}  // extern "C"

namespace nPlatform {

__attribute__((no_stack_protector)) void seedStackGuard()
{
    if (__stack_chk_guard != kUnseededStackGuard) {
        return;
    }
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    std::uintptr_t seed = (static_cast<std::uintptr_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    seed ^= static_cast<std::uintptr_t>(GetCurrentProcessId()) << 16;
    seed ^= GetCurrentThreadId();
    seed ^= static_cast<std::uintptr_t>(GetTickCount64()) << 24;
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    seed ^= (static_cast<std::uintptr_t>(counter.QuadPart) << 32) ^ static_cast<std::uintptr_t>(counter.QuadPart);
    seed ^= reinterpret_cast<std::uintptr_t>(&seed);
    __stack_chk_guard = seed != kUnseededStackGuard ? seed : seed ^ 1u;
}

}  // namespace nPlatform
