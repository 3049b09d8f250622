/* The smallest host for a Windows toolchain that has neither the Windows SDK nor a C runtime
 * (clang's MSVC target on this machine): links the module through its import library, opens a
 * list on an empty machine, closes it, tells apart the statuses it gets, and checks that each
 * entry point's address is the DLL's own (what GetProcAddress gives), not a thunk of this
 * program. Prints through WriteFile; its entry point is hostMain; exits 0 only when all holds. */
#include <vopxilur/vopxilur.h>

#include "statusReactions.h"

/* The few kernel32 functions it calls, declared here for want of the SDK's headers, under
 * kernel32's own names. NOLINTBEGIN(readability-identifier-naming) */
typedef int(__stdcall* tProcedure)(void);
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* bytes, unsigned long size, unsigned long* written,
                                              void* overlapped);
__declspec(dllimport) void* __stdcall GetModuleHandleA(const char* name);
__declspec(dllimport) tProcedure __stdcall GetProcAddress(void* module, const char* name);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);
/* NOLINTEND(readability-identifier-naming) */
#define kStandardOutput ((unsigned long)-11)

void __cdecl hostMain(void);

static void print(const char* text)
{
    unsigned long length = 0;
    unsigned long written = 0;
    while (text[length] != '\0') {
        ++length;
    }
    WriteFile(GetStdHandle(kStandardOutput), text, length, &written, (void*)0);
}

static void printNumber(uint32_t value)
{
    char digits[11];
    int at = (int)sizeof digits - 1;
    digits[at] = '\0';
    do {
        digits[--at] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    print(&digits[at]);
}

/* 1 when the entry point this program links as `linked` is the DLL's own function `name`. (One
 * call per entry point: a table would be copied by a memcpy that no runtime provides here.) */
static int isTheDllsOwn(const char* name, tProcedure linked)
{
    void* const module = GetModuleHandleA("vopxilur.dll");
    if (module == (void*)0 || GetProcAddress(module, name) != linked) {
        print(name);
        print(" is not the DLL's own function\n");
        return 0;
    }
    return 1;
}

static int linkedAreTheDllsOwn(void)
{
    const int openList = isTheDllsOwn("nVOPXIFINDER100_openList", (tProcedure)&nVOPXIFINDER100_openList);
    const int closeList = isTheDllsOwn("nVOPXIFINDER100_closeList", (tProcedure)&nVOPXIFINDER100_closeList);
    const int getNthItem = isTheDllsOwn("nVOPXIFINDER100_getNthItem", (tProcedure)&nVOPXIFINDER100_getNthItem);
    const int getU32Attribute =
        isTheDllsOwn("nVOPXIFINDER100_getU32Attribute", (tProcedure)&nVOPXIFINDER100_getU32Attribute);
    const int getStringAttribute =
        isTheDllsOwn("nVOPXIFINDER100_getStringAttribute", (tProcedure)&nVOPXIFINDER100_getStringAttribute);
    const int getControllerIDSELMap =
        isTheDllsOwn("nVOPXIFINDER100_getControllerIDSELMap", (tProcedure)&nVOPXIFINDER100_getControllerIDSELMap);
    return openList && closeList && getNthItem && getU32Attribute && getStringAttribute && getControllerIDSELMap;
}

void __cdecl hostMain(void)
{
    nVOPXIFINDER100_tItemHandle item = (nVOPXIFINDER100_tItemHandle)0;
    uint32_t count = 99;
    nVOPXIFINDER100_tListHandle list = (nVOPXIFINDER100_tListHandle)&count;
    const int32_t open = nVOPXIFINDER100_openList(&count, &list);
    const int32_t map = nVOPXIFINDER100_getControllerIDSELMap();
    int32_t misuse = 0;
    int own = 0;
    nVOPXIFINDER100_closeList(list);
    misuse = nVOPXIFINDER100_getNthItem((nVOPXIFINDER100_tListHandle)0, 0, &item);
    print("openList: ");
    print(nVOPXIFINDER100_statusName(open));
    print(", ");
    printNumber(count);
    print(list == (nVOPXIFINDER100_tListHandle)0 ? " items, null handle" : " items, non-null handle");
    print("; getControllerIDSELMap: ");
    print(nVOPXIFINDER100_statusName(map));
    print("\nreactions: openList ");
    print(reaction(open));
    print(", getControllerIDSELMap ");
    print(reaction(map));
    print(", getNthItem of a null list ");
    print(reaction(misuse));
    print(", ");
    print(nVOPXIFINDER100_statusName(kRetryOn[0]));
    print(" ");
    print(reaction(kRetryOn[0]));
    print("\n");
    own = linkedAreTheDllsOwn();
    if (own) {
        print("linked entry points: the DLL's own addresses\n");
    }
    ExitProcess(open == kStatusSuccess && count == 0 && list == (nVOPXIFINDER100_tListHandle)0 &&
                        map == kStatusFeatureNotSupported && misuse == kStatusInvalidParameter &&
                        item == (nVOPXIFINDER100_tItemHandle)0 && own
                    ? 0u
                    : 1u);
}
