// A host program whose DLL (exitActionHost) loads the module and calls it again from its exit
// action; the program itself ends by returning from main, with the module still loaded.
// Usage: exitActionCaller HOST_DLL MODULE_DLL. With VOPXILUR_DEVICE_SOURCE=simulated it makes the
// test's machine in its own process first.
#include <windows.h>

#include <cstdio>
#include <memory>

#include "tests/windows/exitActionMachine.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        (void)std::fprintf(stderr, "usage: exitActionCaller HOST_DLL MODULE_DLL\n");
        return 2;
    }
    // A simulated machine is this process's own (it stays until the process ends).
    const std::unique_ptr<nDeviceTree::tDeviceTree> machine =
        nDeviceTree::systemAnswers() ? nullptr : makeExitActionMachine();
    const HMODULE host = LoadLibraryA(argv[1]);
    const auto prepare =
        host == nullptr
            ? nullptr
            : reinterpret_cast<int (*)(const char*)>(reinterpret_cast<void*>(GetProcAddress(host, "prepareModule")));
    if (prepare == nullptr) {
        (void)std::fprintf(stderr, "cannot load %s: error %lu\n", argv[1], static_cast<unsigned long>(GetLastError()));
        return 2;
    }
    (void)std::printf("prepared: %d items\n", prepare(argv[2]));
    (void)std::fflush(stdout);
    return 0;
}
