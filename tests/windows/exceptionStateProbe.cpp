// A DLL that starts the way the module does (vopxilur_module_start_up), so that each thread's
// exception state is the one of source/platform/startUp/exceptionState.cpp, with one function that
// throws and catches the way the module's memory shortages do, for a host to call from threads
// that existed before the DLL was loaded and from threads started after.
#include <cxxabi.h>

#include <exception>
#include <new>

namespace {

// Records how many exceptions are being thrown when it is destroyed.
class tSeesUnwinding {
public:
    explicit tSeesUnwinding(int* uncaught) : uncaught_(uncaught) {}
    ~tSeesUnwinding() { *uncaught_ = std::uncaught_exceptions(); }
    tSeesUnwinding(const tSeesUnwinding&) = delete;
    tSeesUnwinding& operator=(const tSeesUnwinding&) = delete;

private:
    int* uncaught_;
};

}  // namespace

extern "C" {

// The calling thread's exception state, by address.
__declspec(dllexport) void* exceptionStateOfThisThread()
{
    return __cxxabiv1::__cxa_get_globals();
}

// Throws std::bad_alloc and, while it is caught, an int and the bad_alloc again; answers one bit
// for each thing seen as it should be: 1 one exception in flight while the frame unwound and none
// once caught, 2 the nested int caught, 4 the rethrown bad_alloc caught, 8 nothing current after.
__declspec(dllexport) int throwAndCatch()
{
    int seen = 0;
    int uncaughtWhileUnwinding = -1;
    try {
        const tSeesUnwinding frame(&uncaughtWhileUnwinding);
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
        if (uncaughtWhileUnwinding == 1 && std::uncaught_exceptions() == 0 && std::current_exception() != nullptr) {
            seen |= 1;
        }
        try {
            throw 7;
        } catch (int value) {
            seen |= value == 7 ? 2 : 0;
        }
        try {
            throw;
        } catch (const std::bad_alloc&) {
            seen |= 4;
        }
    }
    if (std::current_exception() == nullptr) {
        seen |= 8;
    }
    return seen;
}

}  // extern "C"
