// The part of the Windows API that vopxilur and its simulation tools use, for the native Linux
// build: 64-bit Windows types and constants, the last-error value, critical sections and a
// stand-in for structured exception handling. SetupAPI is in setupapi.h, which includes this.
// The calls behave as on Windows, and as on Wine where the two differ; simulation/winstandin/control.h
// builds the machine they see and injects faults.
//
// C++ only: __try/__except are mapped onto C++ exceptions (see below).
#ifndef WINSTANDIN_WINDOWS_H
#define WINSTANDIN_WINDOWS_H

#include <cstddef>
#include <cstdint>

#include "winapi/structuredException.h"

#define WINAPI
#define CALLBACK
#define WINSTANDIN_API __attribute__((visibility("default")))

// Sizes as on 64-bit Windows (LLP64): DWORD, LONG and ULONG are 32 bits, pointers and the
// *_PTR integers 64 bits.
using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using CHAR = char;
using LSTATUS = LONG;
using ACCESS_MASK = DWORD;
using REGSAM = ACCESS_MASK;
using PVOID = void*;
using HANDLE = void*;
using LPCSTR = const char*;
using PCSTR = const char*;
using LPSTR = char*;
using PSTR = char*;
using LPBYTE = BYTE*;
using PBYTE = BYTE*;
using LPDWORD = DWORD*;
using PDWORD = DWORD*;

struct HWND__;
using HWND = HWND__*;
struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using CLSID = GUID;
using LPGUID = GUID*;
using LPCGUID = const GUID*;
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");

inline bool IsEqualGUID(const GUID& left, const GUID& right)
{
    if (left.Data1 != right.Data1 || left.Data2 != right.Data2 || left.Data3 != right.Data3) {
        return false;
    }
    for (std::size_t i = 0; i < sizeof left.Data4; ++i) {
        if (left.Data4[i] != right.Data4[i]) {
            return false;
        }
    }
    return true;
}
inline bool operator==(const GUID& left, const GUID& right)
{
    return IsEqualGUID(left, right);
}
inline bool operator!=(const GUID& left, const GUID& right)
{
    return !IsEqualGUID(left, right);
}

// Windows error codes (the numbers Windows publishes).
#define ERROR_SUCCESS 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_DATA 13L
#define ERROR_NOT_READY 21L
#define ERROR_GEN_FAILURE 31L
#define ERROR_HANDLE_EOF 38L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_SEM_TIMEOUT 121L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_BUSY 170L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_MORE_DATA 234L
#define WAIT_TIMEOUT 258L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_INSUFFICIENT_POWER 639L
#define ERROR_IO_PENDING 997L
#define ERROR_INVALID_FLAGS 1004L
#define ERROR_KEY_DELETED 1018L
#define ERROR_IO_DEVICE 1117L
#define ERROR_INTERNAL_ERROR 1359L
#define ERROR_NO_SYSTEM_RESOURCES 1450L
#define ERROR_DEVICE_REMOVED 1617L
#define ERROR_INVALID_USER_BUFFER 1784L

// Structured exception codes and filter results.
#define STATUS_NO_MEMORY (static_cast<DWORD>(0xC0000017L))
#define STATUS_ACCESS_VIOLATION (static_cast<DWORD>(0xC0000005L))
#define EXCEPTION_EXECUTE_HANDLER 1
#define EXCEPTION_CONTINUE_SEARCH 0

// Registry.
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define DELETE 0x00010000L
#define READ_CONTROL 0x00020000L
#define WRITE_DAC 0x00040000L
#define WRITE_OWNER 0x00080000L
#define MAXIMUM_ALLOWED 0x02000000L
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7

// Critical section: a recursive mutex underneath, with the stand-in's accounting of who holds
// it and how often it was entered and left (simulation/winstandin/control.h). The storage is opaque.
struct RTL_CRITICAL_SECTION {
    alignas(8) unsigned char winstandinStorage[96];
};
using CRITICAL_SECTION = RTL_CRITICAL_SECTION;
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
using PCRITICAL_SECTION = CRITICAL_SECTION*;

extern "C" {
WINSTANDIN_API DWORD WINAPI GetLastError();
WINSTANDIN_API void WINAPI SetLastError(DWORD errorCode);

WINSTANDIN_API void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION criticalSection);
WINSTANDIN_API void WINAPI EnterCriticalSection(LPCRITICAL_SECTION criticalSection);
WINSTANDIN_API void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION criticalSection);
WINSTANDIN_API void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION criticalSection);

WINSTANDIN_API LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);
WINSTANDIN_API LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                               LPDWORD dataSize);
WINSTANDIN_API LSTATUS WINAPI RegCloseKey(HKEY key);
}

// Structured exception handling over C++ exceptions. A structured exception is a
// nWinstandin::tStructuredException thrown by a stand-in call; the filter runs in the catch
// handler, and a filter that does not ask for the handler rethrows, so the exception goes on
// searching outward as on Windows. The handler block runs after the catch, when a per-thread
// flag says the filter took the exception; __try itself stays plain `try`, which is also what
// libstdc++ defines it to internally, so its headers may come before or after this one.
// EXCEPTION_CONTINUE_EXECUTION is not supported.
// (clang-format takes __except for a keyword.)
// clang-format off
#define __try try
#define __except(filter)                                                    \
    catch (const ::nWinstandin::tStructuredException& winstandinException_)   \
    {                                                                        \
        ::nWinstandin::setCurrentExceptionCode(winstandinException_); \
        if ((filter) != EXCEPTION_EXECUTE_HANDLER) {                         \
            throw;                                                           \
        }                                                                    \
        ::nWinstandin::markExceptionHandled();                       \
    }                                                                        \
    if (::nWinstandin::takeExceptionHandled())
// clang-format on
#define GetExceptionCode() (::nWinstandin::currentExceptionCode())

#endif
