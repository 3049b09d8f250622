// A DLL that starts the way the module does (vopxilur_module_start_up) and whose one constructor
// records the stack guard as it finds it, for a host to compare with the guard after the load.
#include <cstdint>

#include "platform/stackCookie.h"

namespace {

std::uintptr_t gGuardAtConstruction = 0;

class tRecordGuard {
public:
    tRecordGuard() { gGuardAtConstruction = __stack_chk_guard; }
};

tRecordGuard gRecordGuard;

}  // namespace

extern "C" {

__declspec(dllexport) std::uintptr_t guardAtConstruction()
{
    return gGuardAtConstruction;
}

__declspec(dllexport) std::uintptr_t guardNow()
{
    return __stack_chk_guard;
}

}  // extern "C"
