// The one place that brings in the Windows API. The include path decides which windows.h that
// is: the system's in the Windows build, the in-memory stand-in's in the native build.
#ifndef VOPXILUR_PLATFORM_WINDOWSAPI_H
#define VOPXILUR_PLATFORM_WINDOWSAPI_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// setupapi.h needs the types of windows.h before it.
#include <setupapi.h>

// Not every SDK's headers name this one.
#ifndef ERROR_INSUFFICIENT_POWER
#define ERROR_INSUFFICIENT_POWER 639L
#endif

#endif
