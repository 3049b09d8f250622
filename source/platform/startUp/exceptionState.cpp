// Each thread's exception state (the exceptions it has caught and not yet finished with, and how
// many it is throwing), defined here instead of taken from the C++ runtime. The runtime's own
// keeps it in emulated thread-local storage, which makes it on a thread's first throw with
// malloc and ends the process with abort() when that allocation fails: every memory shortage of
// the module reaches the host as a throw of std::bad_alloc (the non-throwing operator new calls
// the throwing one and catches), so a shortage that lasted would end the host instead of giving
// it kStatusMemoryFull. The emulated storage also keeps a semaphore and a TLS index that are
// never given back, one of each per load of the DLL.
//
// Here the state is in the image's own thread-local storage, which the system's loader lays out
// for every thread: for the threads that exist when the DLL is loaded (the loader gives each of
// them the image's block as part of the load) and for every thread started later (as part of
// its creation). Nothing is allocated on a throw, nothing is left behind at unload, and a block
// the system cannot make fails the load or the thread's creation, not a call of the module.
// The state starts all zero: no caught exception, none being thrown; no constructor runs for it.
#include <cxxabi.h>

namespace __cxxabiv1 {

// The record the C++ runtime reads through __cxa_get_globals: this layout is the runtime's own
// (x86-64, not the ARM unwinder's, which has a third field).
struct __cxa_eh_globals {
    void* caughtExceptions;
    unsigned int uncaughtExceptions;
};

}  // namespace __cxxabiv1

namespace {

thread_local __cxxabiv1::__cxa_eh_globals gThreadExceptionState{nullptr, 0};

}  // namespace

namespace __cxxabiv1 {

extern "C" {

__cxa_eh_globals* __cxa_get_globals() noexcept
{
    return &gThreadExceptionState;
}

__cxa_eh_globals* __cxa_get_globals_fast() noexcept
{
    return &gThreadExceptionState;
}

}  // extern "C"

}  // namespace __cxxabiv1
