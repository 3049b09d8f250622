#include "source/platform/tryInitializeCriticalSection.h"

namespace nPlatform {

bool tryInitializeCriticalSection(CRITICAL_SECTION* lock)
{
    bool created = false;
    __try {
        InitializeCriticalSection(lock);
        created = true;
    } __except (GetExceptionCode() == STATUS_NO_MEMORY ? EXCEPTION_EXECUTE_HANDLER : EXCEPTION_CONTINUE_SEARCH) {
        created = false;
    }
    return created;
}

}  // namespace nPlatform
