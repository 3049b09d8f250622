/*
 * vopxilur: PXI Express finder plug-in.
 *
 * The module's whole boundary: six C entry points, the handle types they pass, the status
 * codes they return and the attribute identifiers they answer. Usable from C and C++.
 *
 * Calling order: openList gives a list handle and an item count; getNthItem is called with
 * indexes 0 .. count-1; the attribute getters are called with the item handles so obtained;
 * closeList ends the list, after which its handles and its device strings are invalid.
 * The part-number string stays valid for as long as the module is loaded.
 */
#ifndef VOPXILUR_VOPXILUR_H
#define VOPXILUR_VOPXILUR_H

#include <stdint.h>

/* A C header: typedef and 0 are what C has. NOLINTBEGIN(modernize-use-using,modernize-use-nullptr) */

#if defined(_WIN32)
#define VOPXILUR_CALL __stdcall
#else
#define VOPXILUR_CALL
#endif

#if defined(VOPXILUR_BUILDING_MODULE) && !defined(_WIN32)
#define VOPXILUR_EXPORT __attribute__((visibility("default")))
#else
/* On Windows the exports and their ordinals come from the module's .def file. */
#define VOPXILUR_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque, pointer-sized handles. Their values are addresses inside the module and carry no
 * ownership; a handle of a closed list may later name a new list at the same address. */
typedef struct nVOPXIFINDER100_tListObject* nVOPXIFINDER100_tListHandle;
typedef struct nVOPXIFINDER100_tItemObject* nVOPXIFINDER100_tItemHandle;

/* Status codes: 0 success, negative an error, positive a warning. The one list of them:
 * VOPXILUR_STATUS_CODES(X) expands X(name, value) for each code, and both the enumeration and
 * nVOPXIFINDER100_statusName below are made from it. */
#define VOPXILUR_STATUS_CODES(X)          \
    X(kStatusSuccess, 0)                  \
    X(kStatusMemoryFull, -52000)          \
    X(kStatusFeatureNotSupported, -52002) \
    X(kStatusGeneralFailure, -52003)      \
    X(kStatusInvalidParameter, -52005)    \
    X(kStatusNotFound, -52006)            \
    X(kStatusTimeout, -52007)             \
    X(kStatusInternalError, -52008)       \
    X(kStatusAccessDenied, -52009)        \
    X(kStatusNotReady, -52010)            \
    X(kStatusPending, 52011)              \
    X(kStatusEndOfData, -52012)           \
    X(kStatusAlreadyExists, -52013)       \
    X(kStatusBufferTooSmall, -52019)      \
    X(kStatusDeviceRemoved, -52020)       \
    X(kStatusInsufficientPower, -52021)   \
    X(kStatusBusy, -52031)

/* Enumerators, so that C can use the codes as case labels and in static initialisers; every
 * value fits an int. The entry points return them as int32_t. */
#define VOPXILUR_STATUS_ENUMERATOR(name, value) name = (value),
enum { VOPXILUR_STATUS_CODES(VOPXILUR_STATUS_ENUMERATOR) };
#undef VOPXILUR_STATUS_ENUMERATOR

/* Attribute identifiers are uint32_t, and 0xF000F810 and 0xF000F840 lie outside the int range
 * that C allows an enumerator: so they are macros for unsigned literals, constant in C and C++. */

/* String attributes (nVOPXIFINDER100_getStringAttribute). An identifier whose bits 12..15
 * are all set is compared with its low four bits cleared, so 0xF000F810..0xF000F81F all
 * select the serial number and 0xF000F840..0xF000F84F the part number. */
#define kAttrManufacturerName 0x00000000u
#define kAttrModelName 0x00000001u
#define kAttrSerialNumber 0xF000F810u
#define kAttrPartNumber 0xF000F840u

/* 32-bit attributes (nVOPXIFINDER100_getU32Attribute): identifier 0 alone, value 0xF000. */
#define kAttrFixedValue 0x00000000u

/* The name of a status code ("kStatusMemoryFull"), or null for a code the module never
 * returns. */
#define VOPXILUR_STATUS_NAME_CASE(name, value) \
    case name:                                 \
        return #name;
static inline const char* nVOPXIFINDER100_statusName(int32_t code)
{
    switch (code) {
        VOPXILUR_STATUS_CODES(VOPXILUR_STATUS_NAME_CASE)
        default:
            return 0;
    }
}
#undef VOPXILUR_STATUS_NAME_CASE

/* Ordinal 301. Opens a list of the supported devices present now. On success writes the
 * number of items and the list handle; a list with no items is closed again at once and the
 * handle written is null. A null argument gives kStatusInvalidParameter at once and nothing is
 * written; any other failure writes a null handle and leaves the count alone. */
VOPXILUR_EXPORT int32_t VOPXILUR_CALL nVOPXIFINDER100_openList(uint32_t* itemCount,
                                                               nVOPXIFINDER100_tListHandle* listHandle);

/* Ordinal 302. Closes a list. A null, unknown or already-closed handle is ignored. */
VOPXILUR_EXPORT void VOPXILUR_CALL nVOPXIFINDER100_closeList(nVOPXIFINDER100_tListHandle listHandle);

/* Ordinal 303. Writes the handle of the item at a zero-based index of an open list. */
VOPXILUR_EXPORT int32_t VOPXILUR_CALL nVOPXIFINDER100_getNthItem(nVOPXIFINDER100_tListHandle listHandle, uint32_t index,
                                                                 nVOPXIFINDER100_tItemHandle* itemHandle);

/* Ordinal 304. Writes a 32-bit attribute of an item held by any open list. */
VOPXILUR_EXPORT int32_t VOPXILUR_CALL nVOPXIFINDER100_getU32Attribute(nVOPXIFINDER100_tItemHandle itemHandle,
                                                                      uint32_t attributeId, uint32_t* value);

/* Ordinal 305. Writes a pointer to a string attribute of an item held by any open list. The
 * string belongs to the module: read it, never free or change it. */
VOPXILUR_EXPORT int32_t VOPXILUR_CALL nVOPXIFINDER100_getStringAttribute(nVOPXIFINDER100_tItemHandle itemHandle,
                                                                         uint32_t attributeId, const char** value);

/* Ordinal 306. Not supported by this module: always kStatusFeatureNotSupported. */
VOPXILUR_EXPORT int32_t VOPXILUR_CALL nVOPXIFINDER100_getControllerIDSELMap(void);

/* The entry points' types, for hosts that load the module at run time (LoadLibrary and
 * GetProcAddress by name or by ordinal, or dlopen and dlsym) instead of linking it. */
typedef int32_t(VOPXILUR_CALL* nVOPXIFINDER100_tOpenListFunction)(uint32_t* itemCount,
                                                                  nVOPXIFINDER100_tListHandle* listHandle);
typedef void(VOPXILUR_CALL* nVOPXIFINDER100_tCloseListFunction)(nVOPXIFINDER100_tListHandle listHandle);
typedef int32_t(VOPXILUR_CALL* nVOPXIFINDER100_tGetNthItemFunction)(nVOPXIFINDER100_tListHandle listHandle,
                                                                    uint32_t index,
                                                                    nVOPXIFINDER100_tItemHandle* itemHandle);
typedef int32_t(VOPXILUR_CALL* nVOPXIFINDER100_tGetU32AttributeFunction)(nVOPXIFINDER100_tItemHandle itemHandle,
                                                                         uint32_t attributeId, uint32_t* value);
typedef int32_t(VOPXILUR_CALL* nVOPXIFINDER100_tGetStringAttributeFunction)(nVOPXIFINDER100_tItemHandle itemHandle,
                                                                            uint32_t attributeId, const char** value);
typedef int32_t(VOPXILUR_CALL* nVOPXIFINDER100_tGetControllerIDSELMapFunction)(void);

#ifdef __cplusplus
}
#endif

/* NOLINTEND(modernize-use-using,modernize-use-nullptr) */

#endif /* VOPXILUR_VOPXILUR_H */
