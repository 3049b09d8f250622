// The calling thread's last-error value, kept for the host: the entry points call Windows
// (SetupAPI, the registry, the critical section), and each of those may set the thread's last
// error. A host that reads GetLastError after calling the module sees the value it had before.
#ifndef VOPXILUR_PLATFORM_CALLERSLASTERROR_H
#define VOPXILUR_PLATFORM_CALLERSLASTERROR_H

#include "source/platform/moduleLock.h"
#include "source/platform/windowsApi.h"

namespace nPlatform {

// Reads the thread's last error when made and puts it back when it ends. Made first in each
// entry point, after its pointer checks (which call nothing), so that it ends last, after every
// call the entry point made. While the module lock is not ready (its creation failed at load, or
// the module's unload step ran) no entry point calls Windows, and neither does this.
class tCallersLastError {
public:
    tCallersLastError() : kept_(gModuleLockReady), saved_(kept_ ? GetLastError() : 0) {}
    ~tCallersLastError()
    {
        if (kept_) {
            SetLastError(saved_);
        }
    }
    tCallersLastError(const tCallersLastError&) = delete;
    tCallersLastError& operator=(const tCallersLastError&) = delete;

private:
    bool kept_;
    DWORD saved_;
};

}  // namespace nPlatform

#endif
