/* A host translation unit as each compiler and language standard sees it: the public header
 * with every warning on, each of its function types bound to the entry point it describes (a
 * type that differs from the declaration is refused), the version macros in the preprocessor,
 * and a host's use of the declarations (the version text when nothing is listed). Written in
 * C89 that is also C++98, free of null pointer constants, which C++ warns about in one way or
 * another in each of its standards. */
#include <vopxilur/vopxilur.h>

#if !defined(VOPXILUR_VERSION_MAJOR) || !defined(VOPXILUR_VERSION_MINOR) || !defined(VOPXILUR_VERSION_PATCH)
#error "the header does not give its version"
#endif
#if VOPXILUR_VERSION_MAJOR < 1 || VOPXILUR_VERSION_MINOR < 0 || VOPXILUR_VERSION_PATCH < 0
#error "the version macros are not numbers the preprocessor compares"
#endif

#ifdef __cplusplus
extern "C" {
#endif
const char* firstSerialNumber(void);
#ifdef __cplusplus
}
#endif

const char* firstSerialNumber(void)
{
    const nVOPXIFINDER100_tOpenListFunction openList = &nVOPXIFINDER100_openList;
    const nVOPXIFINDER100_tCloseListFunction closeList = &nVOPXIFINDER100_closeList;
    const nVOPXIFINDER100_tGetNthItemFunction getNthItem = &nVOPXIFINDER100_getNthItem;
    const nVOPXIFINDER100_tGetU32AttributeFunction getU32Attribute = &nVOPXIFINDER100_getU32Attribute;
    const nVOPXIFINDER100_tGetStringAttributeFunction getStringAttribute = &nVOPXIFINDER100_getStringAttribute;
    const nVOPXIFINDER100_tGetControllerIDSELMapFunction getControllerIDSELMap = &nVOPXIFINDER100_getControllerIDSELMap;
    uint32_t count = 0;
    uint32_t fixed = 0;
    /* Without a null pointer constant, and read only after the call that writes them succeeded. */
    nVOPXIFINDER100_tListHandle list; /* NOLINT(cppcoreguidelines-init-variables) */
    nVOPXIFINDER100_tItemHandle item; /* NOLINT(cppcoreguidelines-init-variables) */
    const char* serial = VOPXILUR_VERSION;
    if (getControllerIDSELMap() != kStatusFeatureNotSupported || openList(&count, &list) != kStatusSuccess ||
        count == 0) {
        return serial;
    }
    if (getNthItem(list, 0, &item) != kStatusSuccess || getU32Attribute(item, kAttrFixedValue, &fixed) != 0 ||
        getStringAttribute(item, kAttrSerialNumber, &serial) != 0) {
        serial = nVOPXIFINDER100_statusName(kStatusInvalidParameter);
    }
    closeList(list);
    return serial;
}
