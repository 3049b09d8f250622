/* The smallest host: links the module, opens a list on an empty machine, closes it. On
 * Windows it also prints the FileVersion of the vopxilur.dll it loaded. */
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
    /* GetModuleHandleA takes no reference on the module, so there is no FreeLibrary to match it. */
    const HMODULE module = GetModuleHandleA("vopxilur.dll");
    if (module == NULL || GetModuleFileNameA(module, path, sizeof path) == 0) {
        printf("vopxilur.dll is not loaded\n");
        return;
    }
    size = GetFileVersionInfoSizeA(path, &ignored);
    data = size > 0 ? malloc(size) : NULL;
    /* A size of 0 leaves data NULL and skips both calls. On success version points into data, so
       it must be printed before the free, which also accepts NULL. */
    if (data != NULL && GetFileVersionInfoA(path, 0, size, data) &&
        VerQueryValueA(data, "\\StringFileInfo\\040904B0\\FileVersion", (void**)&version, &length)) {
        printf("%s: FileVersion %s\n", path, version);
    } else {
        printf("%s: no version resource\n", path);
    }
    free(data);
}
#endif

int main(void)
{
    /* Both outputs start with values an empty machine must not give, 99 and a non-null pointer, so
       the final check fails if openList leaves either one untouched. */
    uint32_t count = 99;
    nVOPXIFINDER100_tListHandle list = (nVOPXIFINDER100_tListHandle)&count;
    const int32_t open = nVOPXIFINDER100_openList(&count, &list);
    const int32_t map = nVOPXIFINDER100_getControllerIDSELMap();
    nVOPXIFINDER100_closeList(list);
    printf("openList: %s, %u items, %s handle; getControllerIDSELMap: %s\n", nVOPXIFINDER100_statusName(open),
           (unsigned)count, list == NULL ? "null" : "non-null", nVOPXIFINDER100_statusName(map));
#if defined(_WIN32)
    printModuleVersion();
#endif
    /* Exit status 0 needs all four results, and the map call counts as right only when it answers
       kStatusFeatureNotSupported. */
    return open == kStatusSuccess && count == 0 && list == NULL && map == kStatusFeatureNotSupported ? 0 : 1;
}
