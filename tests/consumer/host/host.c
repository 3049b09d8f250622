/* The smallest host: links the module, opens a list on an empty machine, closes it, and tells
 * apart the statuses it gets by a switch on the header's codes. On Windows it also prints the
 * FileVersion of the vopxilur.dll it loaded. */
#include <stdio.h>
#include <vopxilur/vopxilur.h>

#if defined(_WIN32)
#include <stdlib.h>
#include <windows.h>

static void printModuleVersion(void)
{
    char path[MAX_PATH];
    DWORD ignored = 0;
    DWORD size = 0;
    void* data = NULL;
    char* version = NULL;
    UINT length = 0;
    const HMODULE module = GetModuleHandleA("vopxilur.dll");
    if (module == NULL || GetModuleFileNameA(module, path, sizeof path) == 0) {
        printf("vopxilur.dll is not loaded\n");
        return;
    }
    size = GetFileVersionInfoSizeA(path, &ignored);
    data = size > 0 ? malloc(size) : NULL;
    if (data != NULL && GetFileVersionInfoA(path, 0, size, data) &&
        VerQueryValueA(data, "\\StringFileInfo\\040904B0\\FileVersion", (void**)&version, &length)) {
        printf("%s: FileVersion %s\n", path, version);
    } else {
        printf("%s: no version resource\n", path);
    }
    free(data);
}
#endif

#include "statusReactions.h"

int main(void)
{
    nVOPXIFINDER100_tItemHandle item = NULL;
    uint32_t count = 99;
    nVOPXIFINDER100_tListHandle list = (nVOPXIFINDER100_tListHandle)&count;
    const int32_t open = nVOPXIFINDER100_openList(&count, &list);
    const int32_t map = nVOPXIFINDER100_getControllerIDSELMap();
    nVOPXIFINDER100_closeList(list);
    const int32_t misuse = nVOPXIFINDER100_getNthItem(NULL, 0, &item);
    printf("openList: %s, %u items, %s handle; getControllerIDSELMap: %s\n", nVOPXIFINDER100_statusName(open),
           (unsigned)count, list == NULL ? "null" : "non-null", nVOPXIFINDER100_statusName(map));
    printf("reactions: openList %s, getControllerIDSELMap %s, getNthItem of a null list %s, %s %s\n", reaction(open),
           reaction(map), reaction(misuse), nVOPXIFINDER100_statusName(kRetryOn[0]), reaction(kRetryOn[0]));
#if defined(_WIN32)
    printModuleVersion();
#endif
    return open == kStatusSuccess && count == 0 && list == NULL && map == kStatusFeatureNotSupported &&
                   misuse == kStatusInvalidParameter && item == NULL
               ? 0
               : 1;
}
