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

/* Status codes: 0 success, negative an error, positive a warning. */
static const int32_t kStatusSuccess = 0;
static const int32_t kStatusMemoryFull = -52000;
static const int32_t kStatusFeatureNotSupported = -52002;
static const int32_t kStatusGeneralFailure = -52003;
static const int32_t kStatusInvalidParameter = -52005;
static const int32_t kStatusNotFound = -52006;
static const int32_t kStatusTimeout = -52007;
static const int32_t kStatusInternalError = -52008;
static const int32_t kStatusAccessDenied = -52009;
static const int32_t kStatusNotReady = -52010;
static const int32_t kStatusPending = 52011;
static const int32_t kStatusEndOfData = -52012;
static const int32_t kStatusAlreadyExists = -52013;
static const int32_t kStatusBufferTooSmall = -52019;
static const int32_t kStatusDeviceRemoved = -52020;
static const int32_t kStatusInsufficientPower = -52021;
static const int32_t kStatusBusy = -52031;

/* String attributes (nVOPXIFINDER100_getStringAttribute). An identifier whose bits 12..15
 * are all set is compared with its low four bits cleared, so 0xF000F810..0xF000F81F all
 * select the serial number and 0xF000F840..0xF000F84F the part number. */
static const uint32_t kAttrManufacturerName = 0x00000000u;
static const uint32_t kAttrModelName = 0x00000001u;
static const uint32_t kAttrSerialNumber = 0xF000F810u;
static const uint32_t kAttrPartNumber = 0xF000F840u;

/* 32-bit attributes (nVOPXIFINDER100_getU32Attribute): identifier 0 alone, value 0xF000. */
static const uint32_t kAttrFixedValue = 0x00000000u;

/* The name of a status code ("kStatusMemoryFull"), or null for a code the module never
 * returns. */
static inline const char* nVOPXIFINDER100_statusName(int32_t code)
{
    switch (code) {
        case 0:
            return "kStatusSuccess";
        case -52000:
            return "kStatusMemoryFull";
        case -52002:
            return "kStatusFeatureNotSupported";
        case -52003:
            return "kStatusGeneralFailure";
        case -52005:
            return "kStatusInvalidParameter";
        case -52006:
            return "kStatusNotFound";
        case -52007:
            return "kStatusTimeout";
        case -52008:
            return "kStatusInternalError";
        case -52009:
            return "kStatusAccessDenied";
        case -52010:
            return "kStatusNotReady";
        case 52011:
            return "kStatusPending";
        case -52012:
            return "kStatusEndOfData";
        case -52013:
            return "kStatusAlreadyExists";
        case -52019:
            return "kStatusBufferTooSmall";
        case -52020:
            return "kStatusDeviceRemoved";
        case -52021:
            return "kStatusInsufficientPower";
        case -52031:
            return "kStatusBusy";
        default:
            return 0;
    }
}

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

#endif /* VOPXILUR_VOPXILUR_H */
