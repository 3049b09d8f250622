/* A host translation unit as an MSVC-compatible compiler sees it: the public header with every
 * warning on, each of its function types bound to the entry point it describes (a type that
 * differs from the declaration is refused), and a host's use of the declarations. */
#include <vopxilur/vopxilur.h>

#include <stddef.h>

static const nVOPXIFINDER100_tOpenListFunction kOpenList = &nVOPXIFINDER100_openList;
static const nVOPXIFINDER100_tCloseListFunction kCloseList = &nVOPXIFINDER100_closeList;
static const nVOPXIFINDER100_tGetNthItemFunction kGetNthItem = &nVOPXIFINDER100_getNthItem;
static const nVOPXIFINDER100_tGetU32AttributeFunction kGetU32Attribute = &nVOPXIFINDER100_getU32Attribute;
static const nVOPXIFINDER100_tGetStringAttributeFunction kGetStringAttribute = &nVOPXIFINDER100_getStringAttribute;
static const nVOPXIFINDER100_tGetControllerIDSELMapFunction kGetControllerIDSELMap =
    &nVOPXIFINDER100_getControllerIDSELMap;

const char* firstSerialNumber(void);

const char* firstSerialNumber(void)
{
    uint32_t count = 0;
    uint32_t fixed = 0;
    nVOPXIFINDER100_tListHandle list = NULL;
    nVOPXIFINDER100_tItemHandle item = NULL;
    const char* serial = NULL;
    if (kGetControllerIDSELMap() != kStatusFeatureNotSupported || kOpenList(&count, &list) != kStatusSuccess ||
        count == 0) {
        return NULL;
    }
    if (kGetNthItem(list, 0, &item) != kStatusSuccess || kGetU32Attribute(item, kAttrFixedValue, &fixed) != 0 ||
        kGetStringAttribute(item, kAttrSerialNumber, &serial) != 0) {
        serial = nVOPXIFINDER100_statusName(kStatusInvalidParameter);
    }
    kCloseList(list);
    return serial;
}
