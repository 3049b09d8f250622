// Libraries that look like the module to a host but misbehave in one way each, so that the
// host's handling of each fault can be seen: FAKE_PARTIAL exports only the list calls,
// FAKE_OPEN_STATUS makes every open fail with that code, FAKE_ITEM_STATUS makes the second
// of two items fail with that code; with none of them, two items whose strings are all "fake".
// The public header declares each entry point, so a fake whose signature drifts from it does not
// compile.
#include <cstdint>

#include <vopxilur/vopxilur.h>

#if defined(_WIN32)
// Exported by the link (--export-all-symbols): a redeclaration may not add dllexport.
#define FAKE_EXPORT extern "C"
#else
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

FAKE_EXPORT std::int32_t VOPXILUR_CALL nVOPXIFINDER100_openList(std::uint32_t* itemCount,
                                                                nVOPXIFINDER100_tListHandle* listHandle)
{
#if defined(FAKE_OPEN_STATUS)
    (void)itemCount;
    *listHandle = nullptr;
    return FAKE_OPEN_STATUS;
#else
    static int list;
    *itemCount = 2;
    *listHandle = reinterpret_cast<nVOPXIFINDER100_tListHandle>(&list);
    return 0;
#endif
}

FAKE_EXPORT void VOPXILUR_CALL nVOPXIFINDER100_closeList(nVOPXIFINDER100_tListHandle /*listHandle*/) {}

#if !defined(FAKE_PARTIAL)
namespace {
const char* const kText = "fake";
}  // namespace

FAKE_EXPORT std::int32_t VOPXILUR_CALL nVOPXIFINDER100_getNthItem(nVOPXIFINDER100_tListHandle /*listHandle*/,
                                                                  std::uint32_t index,
                                                                  nVOPXIFINDER100_tItemHandle* itemHandle)
{
#if defined(FAKE_ITEM_STATUS)
    if (index == 1) {
        return FAKE_ITEM_STATUS;
    }
#else
    (void)index;
#endif
    static int item;
    *itemHandle = reinterpret_cast<nVOPXIFINDER100_tItemHandle>(&item);
    return 0;
}

FAKE_EXPORT std::int32_t VOPXILUR_CALL nVOPXIFINDER100_getU32Attribute(nVOPXIFINDER100_tItemHandle /*itemHandle*/,
                                                                       std::uint32_t /*attributeId*/,
                                                                       std::uint32_t* value)
{
    *value = 0xF000;
    return 0;
}

FAKE_EXPORT std::int32_t VOPXILUR_CALL nVOPXIFINDER100_getStringAttribute(nVOPXIFINDER100_tItemHandle /*itemHandle*/,
                                                                          std::uint32_t /*attributeId*/,
                                                                          const char** value)
{
    *value = kText;
    return 0;
}

FAKE_EXPORT std::int32_t VOPXILUR_CALL nVOPXIFINDER100_getControllerIDSELMap(void)
{
    return kStatusFeatureNotSupported;
}
#endif
