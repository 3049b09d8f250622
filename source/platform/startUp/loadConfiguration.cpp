// The image's load-configuration directory, the record the system's loader reads from an image
// before it runs any of its code. Its SecurityCookie names the stack guard (stackCookie.cpp):
// the loader gives the guard a value of the process when it maps the image, ahead of the TLS
// callbacks and the entry point, as it does for an image of Microsoft's compiler. The linker
// makes the image's directory entry point here because of the symbol's name. The rest of the
// record is zero: nothing else of what it can describe is used. Its layout is the 64-bit one of
// the headers' IMAGE_LOAD_CONFIG_DIRECTORY64 (the fields up to SEHandlerCount); the record's
// Size says which fields a loader may read.
#include "source/platform/startUp/stackCookie.h"
#include "source/platform/windowsApi.h"

// The name the linker and the loader look for. NOLINTNEXTLINE(readability-identifier-naming)
extern "C" const IMAGE_LOAD_CONFIG_DIRECTORY64 _load_config_used = {
    sizeof(IMAGE_LOAD_CONFIG_DIRECTORY64),  // Size
    0,                                      // TimeDateStamp
    0,                                      // MajorVersion
    0,                                      // MinorVersion
    0,                                      // GlobalFlagsClear
    0,                                      // GlobalFlagsSet
    0,                                      // CriticalSectionDefaultTimeout
    0,                                      // DeCommitFreeBlockThreshold
    0,                                      // DeCommitTotalFreeThreshold
    0,                                      // LockPrefixTable
    0,                                      // MaximumAllocationSize
    0,                                      // VirtualMemoryThreshold
    0,                                      // ProcessAffinityMask
    0,                                      // ProcessHeapFlags
    0,                                      // CSDVersion
    0,                                      // Reserved1
    0,                                      // EditList
    // The guard's address in the loaded image (relocated with it).
    reinterpret_cast<ULONGLONG>(&__stack_chk_guard),  // SecurityCookie
    0,                                                // SEHandlerTable (none on x86-64)
    0,                                                // SEHandlerCount
};
