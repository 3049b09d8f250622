/* The public header as a C host uses it: the status codes and attribute identifiers are
 * constant expressions (case labels, static initialisers), their names and values are the
 * published ones, the version text is the version numbers, and the statuses that the linked
 * module returns are told apart by a switch. On Windows, linked through the import library as
 * the header declares the entry points, each entry point's address is the DLL's own, as
 * GetProcAddress gives it. Prints each check that fails; exits 0 only when none does. */
#include <stdio.h>
#include <string.h>

#include <vopxilur/vopxilur.h>

#if defined(_WIN32)
#include <windows.h>
#endif

struct sPublishedCode {
    int32_t code;
    int32_t value;
    const char* name;
};

/* Every code beside its published number and name, written out here rather than taken from the
 * header's list. */
static const struct sPublishedCode kPublishedCodes[] = {
    {kStatusSuccess, 0, "kStatusSuccess"},
    {kStatusMemoryFull, -52000, "kStatusMemoryFull"},
    {kStatusFeatureNotSupported, -52002, "kStatusFeatureNotSupported"},
    {kStatusGeneralFailure, -52003, "kStatusGeneralFailure"},
    {kStatusInvalidParameter, -52005, "kStatusInvalidParameter"},
    {kStatusNotFound, -52006, "kStatusNotFound"},
    {kStatusTimeout, -52007, "kStatusTimeout"},
    {kStatusInternalError, -52008, "kStatusInternalError"},
    {kStatusAccessDenied, -52009, "kStatusAccessDenied"},
    {kStatusNotReady, -52010, "kStatusNotReady"},
    {kStatusPending, 52011, "kStatusPending"},
    {kStatusEndOfData, -52012, "kStatusEndOfData"},
    {kStatusAlreadyExists, -52013, "kStatusAlreadyExists"},
    {kStatusBufferTooSmall, -52019, "kStatusBufferTooSmall"},
    {kStatusDeviceRemoved, -52020, "kStatusDeviceRemoved"},
    {kStatusInsufficientPower, -52021, "kStatusInsufficientPower"},
    {kStatusBusy, -52031, "kStatusBusy"},
};
#define PUBLISHED_CODE_COUNT (sizeof kPublishedCodes / sizeof kPublishedCodes[0])

/* The header's list counted through its own X-macro: a code listed there but not published
 * above makes the counts differ. */
/* A term of a sum, so it cannot stand in parentheses. NOLINTNEXTLINE(bugprone-macro-parentheses) */
#define COUNT_ONE(name, value) +1
enum { kListedCodeCount = 0 VOPXILUR_STATUS_CODES(COUNT_ONE) };
#undef COUNT_ONE

struct sPublishedAttribute {
    uint32_t id;
    uint32_t value;
};

static const struct sPublishedAttribute kPublishedAttributes[] = {
    {kAttrManufacturerName, 0x00000000u}, {kAttrModelName, 0x00000001u},  {kAttrSerialNumber, 0xF000F810u},
    {kAttrPartNumber, 0xF000F840u},       {kAttrFixedValue, 0x00000000u},
};

static int gFailures = 0;

static void check(int holds, const char* what)
{
    if (!holds) {
        printf("FAILED: %s\n", what);
        ++gFailures;
    }
}

/* A host's own switch over every code: the position of the code in kPublishedCodes, -1 for
 * any other value. Two codes with one value would not compile. */
static int publishedIndex(int32_t status)
{
    switch (status) {
        case kStatusSuccess:
            return 0;
        case kStatusMemoryFull:
            return 1;
        case kStatusFeatureNotSupported:
            return 2;
        case kStatusGeneralFailure:
            return 3;
        case kStatusInvalidParameter:
            return 4;
        case kStatusNotFound:
            return 5;
        case kStatusTimeout:
            return 6;
        case kStatusInternalError:
            return 7;
        case kStatusAccessDenied:
            return 8;
        case kStatusNotReady:
            return 9;
        case kStatusPending:
            return 10;
        case kStatusEndOfData:
            return 11;
        case kStatusAlreadyExists:
            return 12;
        case kStatusBufferTooSmall:
            return 13;
        case kStatusDeviceRemoved:
            return 14;
        case kStatusInsufficientPower:
            return 15;
        case kStatusBusy:
            return 16;
        default:
            return -1;
    }
}

/* What a string attribute identifier selects, by a switch on the identifiers. */
static const char* stringAttributeName(uint32_t id)
{
    switch (id) {
        case kAttrManufacturerName:
            return "manufacturer";
        case kAttrModelName:
            return "model";
        case kAttrSerialNumber:
            return "serial";
        case kAttrPartNumber:
            return "part";
        default:
            return NULL;
    }
}

static void checkCodes(void)
{
    size_t i = 0;
    static const int32_t kUnknownCodes[] = {1, -1, -52001, -52004, 52000, -52011, -52032};

    check(kListedCodeCount == (int)PUBLISHED_CODE_COUNT, "the header lists the published codes, no more");
    for (i = 0; i < PUBLISHED_CODE_COUNT; ++i) {
        const struct sPublishedCode* row = &kPublishedCodes[i];
        const char* name = nVOPXIFINDER100_statusName(row->value);
        check(row->code == row->value, row->name);
        check(publishedIndex(row->value) == (int)i, row->name);
        check(name != NULL && strcmp(name, row->name) == 0, row->name);
    }
    for (i = 0; i < sizeof kUnknownCodes / sizeof kUnknownCodes[0]; ++i) {
        check(nVOPXIFINDER100_statusName(kUnknownCodes[i]) == NULL, "no name for a code the module never returns");
    }
}

static void checkAttributes(void)
{
    size_t i = 0;
    for (i = 0; i < sizeof kPublishedAttributes / sizeof kPublishedAttributes[0]; ++i) {
        check(kPublishedAttributes[i].id == kPublishedAttributes[i].value, "attribute identifier's value");
    }
    /* The width of the macros' values is the point here. */
    /* cppcheck-suppress sizeofwithnumericparameter */
    const size_t serialWidth = sizeof(kAttrSerialNumber); /* NOLINT(bugprone-sizeof-expression) */
    /* cppcheck-suppress sizeofwithnumericparameter */
    const size_t fixedWidth = sizeof(kAttrFixedValue); /* NOLINT(bugprone-sizeof-expression) */
    check(serialWidth == sizeof(uint32_t) && fixedWidth == sizeof(uint32_t), "attribute identifiers are 32 bits wide");
    check(strcmp(stringAttributeName(0x00000000u), "manufacturer") == 0, "manufacturer name's case");
    check(strcmp(stringAttributeName(0x00000001u), "model") == 0, "model name's case");
    check(strcmp(stringAttributeName(0xF000F810u), "serial") == 0, "serial number's case");
    check(strcmp(stringAttributeName(0xF000F840u), "part") == 0, "part number's case");
}

static void checkVersion(void)
{
    char numbers[40];
    (void)sprintf(numbers, "%d.%d.%d", VOPXILUR_VERSION_MAJOR, VOPXILUR_VERSION_MINOR, VOPXILUR_VERSION_PATCH);
    check(strcmp(numbers, VOPXILUR_VERSION) == 0, "VOPXILUR_VERSION is MAJOR.MINOR.PATCH");
}

#if defined(_WIN32)
/* A host that links the import library and takes an entry point's address gets the DLL's
 * function, not a jump thunk of its own image: the declarations are dllimport. */
static void checkLinkedAddresses(void)
{
    struct sLinked {
        const char* name;
        FARPROC linked;
    };
    const struct sLinked entryPoints[] = {
        {"nVOPXIFINDER100_openList", (FARPROC)&nVOPXIFINDER100_openList},
        {"nVOPXIFINDER100_closeList", (FARPROC)&nVOPXIFINDER100_closeList},
        {"nVOPXIFINDER100_getNthItem", (FARPROC)&nVOPXIFINDER100_getNthItem},
        {"nVOPXIFINDER100_getU32Attribute", (FARPROC)&nVOPXIFINDER100_getU32Attribute},
        {"nVOPXIFINDER100_getStringAttribute", (FARPROC)&nVOPXIFINDER100_getStringAttribute},
        {"nVOPXIFINDER100_getControllerIDSELMap", (FARPROC)&nVOPXIFINDER100_getControllerIDSELMap},
    };
    const HMODULE module = GetModuleHandleA("vopxilur.dll");
    size_t i;
    check(module != NULL, "vopxilur.dll is loaded by the host's imports");
    for (i = 0; module != NULL && i < sizeof entryPoints / sizeof entryPoints[0]; ++i) {
        const FARPROC exported = GetProcAddress(module, entryPoints[i].name);
        check(exported != NULL && exported == entryPoints[i].linked, entryPoints[i].name);
    }
}
#endif

/* The statuses of calls that the module refuses at once, whatever devices are present. */
static void checkModuleStatuses(void)
{
    uint32_t count = 7;
    uint32_t value = 7;
    const char* text = "untouched";
    nVOPXIFINDER100_tItemHandle item = NULL;
    const int invalid = publishedIndex(kStatusInvalidParameter);

    check(publishedIndex(nVOPXIFINDER100_getControllerIDSELMap()) == publishedIndex(kStatusFeatureNotSupported),
          "getControllerIDSELMap");
    check(publishedIndex(nVOPXIFINDER100_openList(&count, NULL)) == invalid, "openList without a handle");
    check(publishedIndex(nVOPXIFINDER100_getNthItem(NULL, 0, &item)) == invalid, "getNthItem of no list");
    check(publishedIndex(nVOPXIFINDER100_getU32Attribute(NULL, kAttrFixedValue, &value)) == invalid,
          "getU32Attribute of no item");
    check(publishedIndex(nVOPXIFINDER100_getStringAttribute(NULL, kAttrSerialNumber, &text)) == invalid,
          "getStringAttribute of no item");
    check(count == 7 && value == 7 && item == NULL && strcmp(text, "untouched") == 0, "refused calls write nothing");
}

int main(void)
{
    checkCodes();
    checkAttributes();
    checkVersion();
    checkModuleStatuses();
#if defined(_WIN32)
    checkLinkedAddresses();
#endif
    if (gFailures != 0) {
        printf("%d checks failed\n", gFailures);
        return 1;
    }
    printf("all checks passed\n");
    return 0;
}
