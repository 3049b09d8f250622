/*
 * vopxilur: PXI Express finder plug-in.
 *
 * The module's whole boundary: six C entry points, the handle types they pass, the status
 * codes they return and the attribute identifiers they answer. C89 and C++98 or later.
 *
 * Calling order: openList gives a list handle and an item count; getNthItem is called with
 * indexes 0 .. count-1; the attribute getters are called with the item handles so obtained;
 * closeList ends the list, after which its handles and its device strings are invalid.
 *
 * Threads: every entry point may be called from any thread, at the same time as any other;
 * one lock inside the module serialises them. The module starts no thread of its own.
 *
 * Strings: the model name, manufacturer name and serial number stay valid until their list is
 * closed, the part number for as long as the module is loaded. They belong to the module:
 * never free or change them. They are the value's bytes as the registry's ANSI functions give
 * them, up to the first NUL; the module converts nothing: a value stored as UTF-8 bytes comes
 * back as its UTF-8 bytes. (Windows itself gives a REG_SZ value written as UTF-16 in the
 * system's ANSI code page.)
 *
 * Status codes: every entry point but closeList returns one; 0 is success, a negative code an
 * error, a positive one a warning. Outputs are written only on success (openList's failure
 * writes a null handle). nVOPXIFINDER100_statusName gives a code's name.
 *
 * Linking: on Windows the entry points are declared __declspec(dllimport), for hosts that link
 * the import library (vopxilur.lib or libvopxilur.dll.a). A host that does not link it (one
 * that loads the module at run time, builds its functions into itself or defines functions of
 * these names) may define VOPXILUR_NO_DLLIMPORT before including this header; the
 * function-pointer types at the end, for hosts that load the module at run time, are the same
 * either way.
 */
#ifndef VOPXILUR_VOPXILUR_H
#define VOPXILUR_VOPXILUR_H

#include <stdint.h>

#include <vopxilur/vopxilurVersion.h>

/* A C header: typedef and 0 are what C has. NOLINTBEGIN(modernize-use-using,modernize-use-nullptr) */

#if defined(_WIN32)
#define VOPXILUR_CALL __stdcall
#else
#define VOPXILUR_CALL
#endif

/* How the entry points are declared. The module itself exports them: on Windows through its
 * .def file, which also gives their ordinals; elsewhere by their visibility. A Windows host
 * imports them. */
#if defined(VOPXILUR_BUILDING_MODULE)
#if defined(_WIN32)
#define VOPXILUR_API
#else
#define VOPXILUR_API __attribute__((visibility("default")))
#endif
#elif defined(_WIN32) && !defined(VOPXILUR_NO_DLLIMPORT)
#define VOPXILUR_API __declspec(dllimport)
#else
#define VOPXILUR_API
#endif

/* inline in C99 and C++; C89 has only the compilers' own spellings. */
#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L)
#define VOPXILUR_INLINE inline
#elif defined(_MSC_VER)
#define VOPXILUR_INLINE __inline
#elif defined(__GNUC__)
#define VOPXILUR_INLINE __inline__
#else
#define VOPXILUR_INLINE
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
 * nVOPXIFINDER100_statusName below are made from it. The first code is apart from the others
 * only so that the enumeration needs no comma after its last enumerator (C89 and C++98 allow
 * none). */
#define VOPXILUR_STATUS_CODES(X) VOPXILUR_STATUS_FIRST_CODE(X) VOPXILUR_STATUS_OTHER_CODES(X)
#define VOPXILUR_STATUS_FIRST_CODE(X) X(kStatusSuccess, 0)
#define VOPXILUR_STATUS_OTHER_CODES(X)    \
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
/* An enumerator's name cannot stand in parentheses. NOLINTBEGIN(bugprone-macro-parentheses) */
#define VOPXILUR_STATUS_ENUMERATOR(name, value) name = (value)
#define VOPXILUR_STATUS_NEXT_ENUMERATOR(name, value) , name = (value)
/* NOLINTEND(bugprone-macro-parentheses) */
enum {
    VOPXILUR_STATUS_FIRST_CODE(VOPXILUR_STATUS_ENUMERATOR) VOPXILUR_STATUS_OTHER_CODES(VOPXILUR_STATUS_NEXT_ENUMERATOR)
};
#undef VOPXILUR_STATUS_ENUMERATOR
#undef VOPXILUR_STATUS_NEXT_ENUMERATOR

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
static VOPXILUR_INLINE const char* nVOPXIFINDER100_statusName(int32_t code)
{
    /* Null as every language standard takes it without a warning: in C++ a value-initialised
     * pointer (0 warns as a null pointer constant, and C++98 has no nullptr). */
#if defined(__cplusplus)
    typedef const char* tName;
    const tName unnamed = tName();
#else
    const char* const unnamed = (const char*)0;
#endif
    switch (code) {
        VOPXILUR_STATUS_CODES(VOPXILUR_STATUS_NAME_CASE)
        default:
            return unnamed;
    }
}
#undef VOPXILUR_STATUS_NAME_CASE

/* Ordinal 301. Opens a list of the supported devices present now. On success writes the
 * number of items and the list handle; a list with no items is closed again at once and the
 * handle written is null. A null argument gives kStatusInvalidParameter at once and nothing is
 * written; any other failure writes a null handle and leaves the count alone. */
VOPXILUR_API int32_t VOPXILUR_CALL nVOPXIFINDER100_openList(uint32_t* itemCount,
                                                            nVOPXIFINDER100_tListHandle* listHandle);

/* Ordinal 302. Closes a list. A null, unknown or already-closed handle is ignored. */
VOPXILUR_API void VOPXILUR_CALL nVOPXIFINDER100_closeList(nVOPXIFINDER100_tListHandle listHandle);

/* Ordinal 303. Writes the handle of the item at a zero-based index of an open list. */
VOPXILUR_API int32_t VOPXILUR_CALL nVOPXIFINDER100_getNthItem(nVOPXIFINDER100_tListHandle listHandle, uint32_t index,
                                                              nVOPXIFINDER100_tItemHandle* itemHandle);

/* Ordinal 304. Writes a 32-bit attribute of an item held by any open list. */
VOPXILUR_API int32_t VOPXILUR_CALL nVOPXIFINDER100_getU32Attribute(nVOPXIFINDER100_tItemHandle itemHandle,
                                                                   uint32_t attributeId, uint32_t* value);

/* Ordinal 305. Writes a pointer to a string attribute of an item held by any open list. The
 * string belongs to the module: read it, never free or change it. */
VOPXILUR_API int32_t VOPXILUR_CALL nVOPXIFINDER100_getStringAttribute(nVOPXIFINDER100_tItemHandle itemHandle,
                                                                      uint32_t attributeId, const char** value);

/* Ordinal 306. Not supported by this module: always kStatusFeatureNotSupported. */
VOPXILUR_API int32_t VOPXILUR_CALL nVOPXIFINDER100_getControllerIDSELMap(void);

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
