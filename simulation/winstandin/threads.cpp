// Last error, critical sections and the code of the structured exception being handled.
#include <pthread.h>

#include <new>

#include "state.h"

namespace winstandin::detail {

namespace {

thread_local DWORD tLastError = 0;
thread_local std::uint32_t tExceptionCode = 0;
thread_local bool tExceptionHandled = false;

static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::winstandinStorage),
              "a critical section holds a mutex");
static_assert(alignof(pthread_mutex_t) <= alignof(CRITICAL_SECTION), "a critical section holds a mutex");

pthread_mutex_t* mutexOf(LPCRITICAL_SECTION criticalSection)
{
    return std::launder(reinterpret_cast<pthread_mutex_t*>(criticalSection->winstandinStorage));
}

}  // namespace

void setLastErrorValue(DWORD error) noexcept
{
    tLastError = error;
}

void setCurrentExceptionCode(const tStructuredException& exception) noexcept
{
    tExceptionCode = exception.code;
}

std::uint32_t currentExceptionCode() noexcept
{
    return tExceptionCode;
}

void markExceptionHandled() noexcept
{
    tExceptionHandled = true;
}

bool takeExceptionHandled() noexcept
{
    const bool handled = tExceptionHandled;
    tExceptionHandled = false;
    return handled;
}

}  // namespace winstandin::detail

using winstandin::tCall;
using winstandin::detail::countCall;

extern "C" {

DWORD WINAPI GetLastError()
{
    countCall(tCall::getLastError);
    return winstandin::detail::tLastError;
}

void WINAPI SetLastError(DWORD errorCode)
{
    countCall(tCall::setLastError);
    winstandin::detail::tLastError = errorCode;
}

// Windows raises STATUS_NO_MEMORY when it cannot set up the section; so does the stand-in, and
// an injected fault raises its chosen code. Either way the section is left unmade.
void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION criticalSection)
{
    const DWORD injected = countCall(tCall::initializeCriticalSection).injectedError;
    if (injected != 0) {
        throw winstandin::tStructuredException(injected);
    }
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) {
        throw winstandin::tStructuredException(STATUS_NO_MEMORY);
    }
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    // pthread_mutex_init gives the placed object its value.
    // cppcheck-suppress legacyUninitvar
    auto* mutex = ::new (static_cast<void*>(criticalSection->winstandinStorage)) pthread_mutex_t;
    const int made = pthread_mutex_init(mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    if (made != 0) {
        throw winstandin::tStructuredException(STATUS_NO_MEMORY);
    }
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION criticalSection)
{
    countCall(tCall::enterCriticalSection);
    pthread_mutex_lock(winstandin::detail::mutexOf(criticalSection));
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION criticalSection)
{
    countCall(tCall::leaveCriticalSection);
    pthread_mutex_unlock(winstandin::detail::mutexOf(criticalSection));
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION criticalSection)
{
    countCall(tCall::deleteCriticalSection);
    pthread_mutex_destroy(winstandin::detail::mutexOf(criticalSection));
}
}
