#include "tools/kit/guardedCall.h"

namespace nKit {

namespace {

DWORD gRaised = 0;

int noteRaised(DWORD code)
{
    gRaised = code;
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

bool callGuarded(void (*call)(void* context), void* context, DWORD& code)
{
    bool returned = false;
    __try {
        call(context);
        returned = true;
    } __except (noteRaised(GetExceptionCode())) {
        returned = false;
    }
    code = returned ? 0 : gRaised;
    return returned;
}

}  // namespace nKit
