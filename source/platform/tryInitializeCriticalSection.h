// Initialises a critical section under a structured exception handler that takes only the
// system's out-of-memory exception. Kept apart from everything else: in the Windows build its
// one translation unit is compiled by a compiler that understands __try/__except.
#ifndef VOPXILUR_PLATFORM_TRYINITIALIZECRITICALSECTION_H
#define VOPXILUR_PLATFORM_TRYINITIALIZECRITICALSECTION_H

#include "source/platform/windowsApi.h"

namespace nPlatform {

// True when the section was initialised; false when initialising it raised STATUS_NO_MEMORY.
// Any other exception passes through.
bool tryInitializeCriticalSection(CRITICAL_SECTION* lock);

}  // namespace nPlatform

#endif
