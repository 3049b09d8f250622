// A DLL that starts the way the module does (vopxilur_module_start_up) and records the stack
// guard as its first TLS callback finds it (before any other code of the image runs: the C
// runtime's own TLS callbacks come after it) and as its one constructor finds it, for a host to
// compare with the guard after the load. Built twice: as the module is, and without the
// load-configuration directory, as under a loader that does not seed the guard.
#include <windows.h>

#include <cstdint>

#include "source/platform/startUp/stackCookie.h"

namespace {

std::uintptr_t gGuardAtFirstTlsCallback = 0;
std::uintptr_t gGuardAtConstruction = 0;

__attribute__((no_stack_protector)) void NTAPI recordGuardAtTlsCallback(PVOID, DWORD reason, PVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        gGuardAtFirstTlsCallback = __stack_chk_guard;
    }
}

class tRecordGuard {
public:
    tRecordGuard() { gGuardAtConstruction = __stack_chk_guard; }
};

tRecordGuard gRecordGuard;

}  // namespace

extern "C" {

// The image's TLS callbacks run in the order of their sections' names: .CRT$XLA marks the start
// of the list, the C runtime's are .CRT$XLC and later.
extern const PIMAGE_TLS_CALLBACK kFirstTlsCallback;
__attribute__((section(".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK kFirstTlsCallback = recordGuardAtTlsCallback;

__declspec(dllexport) std::uintptr_t guardAtFirstTlsCallback()
{
    return gGuardAtFirstTlsCallback;
}

__declspec(dllexport) std::uintptr_t guardAtConstruction()
{
    return gGuardAtConstruction;
}

__declspec(dllexport) std::uintptr_t guardNow()
{
    return __stack_chk_guard;
}

}  // extern "C"
