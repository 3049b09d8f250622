// The module's image entry point (the link names it): it seeds the stack cookie first, when the
// process attaches the module and the loader has not seeded it, and then hands over to the C
// runtime's entry point, which runs the constructors (the module's load step among them) and, at
// detach, the exit actions (the unload step), and whose answer is the image's. Before a detach it
// notes whether the process is ending.
#include "source/platform/startUp/processEnding.h"
#include "source/platform/startUp/stackCookie.h"
#include "source/platform/windowsApi.h"

extern "C" {

// The C runtime's entry point of a DLL.
BOOL WINAPI DllMainCRTStartup(HANDLE module, DWORD reason, LPVOID reserved);

// Keeps no cookie of its own: the guard changes while it runs.
__attribute__((no_stack_protector)) BOOL WINAPI moduleEntryPoint(HANDLE module, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH) {
        nPlatform::seedStackGuard();
    } else if (reason == DLL_PROCESS_DETACH && reserved != nullptr) {
        // The system passes a non-null `reserved` when it detaches the module because the
        // process ends, null when the host unloads it.
        nPlatform::gProcessEnding = true;
    }
    return DllMainCRTStartup(module, reason, reserved);
}

}  // extern "C"
