/* A host of its own: lists the model and serial number of every item the module finds. */
#include <stdio.h>
#include <vopxilur/vopxilur.h>

int main(void)
{
    uint32_t count = 0;
    nVOPXIFINDER100_tListHandle list = NULL;
    const int32_t open = nVOPXIFINDER100_openList(&count, &list);
    if (open != kStatusSuccess) {
        printf("openList: %s\n", nVOPXIFINDER100_statusName(open));
        return 1;
    }
    /* When nothing was found, openList reports zero items and a null handle, so the loop is
       skipped and "0 items" is printed. */
    for (uint32_t index = 0; index < count; ++index) {
        nVOPXIFINDER100_tItemHandle item = NULL;
        const char* model = NULL;
        const char* serial = NULL;
        /* The chain stops at the first failure, so item is passed to the attribute getters only
           once getNthItem has succeeded. */
        if (nVOPXIFINDER100_getNthItem(list, index, &item) != kStatusSuccess ||
            nVOPXIFINDER100_getStringAttribute(item, kAttrModelName, &model) != kStatusSuccess ||
            nVOPXIFINDER100_getStringAttribute(item, kAttrSerialNumber, &serial) != kStatusSuccess) {
            printf("item %u could not be read\n", (unsigned)index);
            /* Returning here skips the close after the loop, so the list is closed first. */
            nVOPXIFINDER100_closeList(list);
            return 1;
        }
        printf("%s %s\n", model, serial);
    }
    nVOPXIFINDER100_closeList(list);
    printf("%u items\n", (unsigned)count);
    return 0;
}
