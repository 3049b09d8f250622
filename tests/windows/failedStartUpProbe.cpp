// A DLL that starts the way the module does (vopxilur_module_start_up) and whose own start-up
// fails: its DllMain, which the C runtime's entry point calls after the constructors, answers
// FALSE to the process attach.
#include <windows.h>

// The name the C runtime calls. NOLINTNEXTLINE(readability-identifier-naming)
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    return reason == DLL_PROCESS_ATTACH ? FALSE : TRUE;
}
