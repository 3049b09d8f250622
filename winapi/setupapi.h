// The SetupAPI calls vopxilur uses, over the stand-in's simulated device tree (native build).
#ifndef WINSTANDIN_SETUPAPI_H
#define WINSTANDIN_SETUPAPI_H

#include <windows.h>

using HDEVINFO = PVOID;

#define DIGCF_DEFAULT 0x00000001
#define DIGCF_PRESENT 0x00000002
#define DIGCF_ALLCLASSES 0x00000004
#define DIGCF_PROFILE 0x00000008
#define DIGCF_DEVICEINTERFACE 0x00000010

#define DICS_FLAG_GLOBAL 0x00000001
#define DICS_FLAG_CONFIGSPECIFIC 0x00000002
#define DIREG_DEV 0x00000001
#define DIREG_DRV 0x00000002

#define SPINT_ACTIVE 0x00000001
#define SPINT_DEFAULT 0x00000002
#define SPINT_REMOVED 0x00000004

// SetupAPI's own errors have the customer and error bits set.
#define ERROR_KEY_DOES_NOT_EXIST (0x20000000u | 0xC0000000u | 0x204u)
#define ERROR_NO_SUCH_DEVINST (0x20000000u | 0xC0000000u | 0x20Bu)

// A device's own registry properties (SetupDiGetDeviceRegistryPropertyA); the codes below
// SPDRP_MAXIMUM_PROPERTY are known.
#define SPDRP_DEVICEDESC 0x00000000
#define SPDRP_FRIENDLYNAME 0x0000000C
#define SPDRP_LOCATION_INFORMATION 0x0000000D
#define SPDRP_MAXIMUM_PROPERTY 0x00000025

struct SP_DEVINFO_DATA {
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst;
    ULONG_PTR Reserved;
};
using PSP_DEVINFO_DATA = SP_DEVINFO_DATA*;

struct SP_DEVICE_INTERFACE_DATA {
    DWORD cbSize;
    GUID InterfaceClassGuid;
    DWORD Flags;
    ULONG_PTR Reserved;
};
using PSP_DEVICE_INTERFACE_DATA = SP_DEVICE_INTERFACE_DATA*;

struct SP_DEVICE_INTERFACE_DETAIL_DATA_A {
    DWORD cbSize;
    CHAR DevicePath[1];
};
using PSP_DEVICE_INTERFACE_DETAIL_DATA_A = SP_DEVICE_INTERFACE_DETAIL_DATA_A*;

static_assert(sizeof(SP_DEVINFO_DATA) == 32, "SP_DEVINFO_DATA as on 64-bit Windows");
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == 32, "SP_DEVICE_INTERFACE_DATA as on 64-bit Windows");
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == 8, "SP_DEVICE_INTERFACE_DETAIL_DATA_A as on 64-bit Windows");

extern "C" {
WINSTANDIN_API HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* classGuid, PCSTR enumerator, HWND parent, DWORD flags);
WINSTANDIN_API BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA device,
                                                       const GUID* interfaceClass, DWORD memberIndex,
                                                       PSP_DEVICE_INTERFACE_DATA interfaceData);
WINSTANDIN_API BOOL WINAPI SetupDiGetDeviceInterfaceDetailA(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                                            PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD detailSize,
                                                            PDWORD requiredSize, PSP_DEVINFO_DATA device);
WINSTANDIN_API HKEY WINAPI SetupDiOpenDevRegKey(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD scope, DWORD hwProfile,
                                                DWORD keyType, REGSAM desired);
WINSTANDIN_API BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO set);
// Not called by the module; the toolkit's walk of the class (common/classWalk.h), which
// vopxi-find --explain and the machine captures use, names devices and reads their properties
// with them.
WINSTANDIN_API BOOL WINAPI SetupDiGetDeviceInstanceIdA(HDEVINFO set, PSP_DEVINFO_DATA device, PSTR instanceId,
                                                       DWORD instanceIdSize, PDWORD requiredSize);
WINSTANDIN_API BOOL WINAPI SetupDiGetDeviceRegistryPropertyA(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD property,
                                                             PDWORD propertyType, PBYTE propertyBuffer,
                                                             DWORD propertyBufferSize, PDWORD requiredSize);
}

#endif
