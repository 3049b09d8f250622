// A call of a system function that may be no function at all: Wine exports some CfgMgr32 calls
// as stubs that raise an exception when called (CM_Get_Device_Interface_ListA in Wine 8).
#ifndef VOPXILUR_TOOLS_KIT_GUARDEDCALL_H
#define VOPXILUR_TOOLS_KIT_GUARDEDCALL_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace nKit {

// Runs call(context); false when it raised a structured exception (its code in `code`), which
// is then handled here.
bool callGuarded(void (*call)(void* context), void* context, DWORD& code);

}  // namespace nKit

#endif
