/* The smallest host: links the module, opens a list on an empty machine, closes it. */
#include <stdio.h>
#include <vopxilur/vopxilur.h>

int main(void)
{
    uint32_t count = 99;
    nVOPXIFINDER100_tListHandle list = (nVOPXIFINDER100_tListHandle)&count;
    const int32_t open = nVOPXIFINDER100_openList(&count, &list);
    const int32_t map = nVOPXIFINDER100_getControllerIDSELMap();
    nVOPXIFINDER100_closeList(list);
    printf("openList: %s, %u items, %s handle; getControllerIDSELMap: %s\n", nVOPXIFINDER100_statusName(open),
           (unsigned)count, list == NULL ? "null" : "non-null", nVOPXIFINDER100_statusName(map));
    return open == kStatusSuccess && count == 0 && list == NULL && map == kStatusFeatureNotSupported ? 0 : 1;
}
