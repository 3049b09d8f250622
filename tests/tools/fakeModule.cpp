// Libraries that look like the module to a host but misbehave in one way each, so that the
// host's handling of each fault can be seen: FAKE_PARTIAL exports only the list calls,
// FAKE_OPEN_STATUS makes every open fail with that code, FAKE_ITEM_STATUS makes the second
// of two items fail with that code.
#include <cstdint>

#if defined(_WIN32)
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#define FAKE_CALL __stdcall
#else
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#define FAKE_CALL
#endif

FAKE_EXPORT std::int32_t FAKE_CALL nVOPXIFINDER100_openList(std::uint32_t* itemCount, void** listHandle)
{
#if defined(FAKE_OPEN_STATUS)
    (void)itemCount;
    *listHandle = nullptr;
    return FAKE_OPEN_STATUS;
#else
    static int list;
    *itemCount = 2;
    *listHandle = &list;
    return 0;
#endif
}

FAKE_EXPORT void FAKE_CALL nVOPXIFINDER100_closeList(void*) {}

#if !defined(FAKE_PARTIAL)
namespace {
const char* const kText = "fake";
}  // namespace

FAKE_EXPORT std::int32_t FAKE_CALL nVOPXIFINDER100_getNthItem(void*, std::uint32_t index, void** itemHandle)
{
#if defined(FAKE_ITEM_STATUS)
    if (index == 1) {
        return FAKE_ITEM_STATUS;
    }
#else
    (void)index;
#endif
    static int item;
    *itemHandle = &item;
    return 0;
}

FAKE_EXPORT std::int32_t FAKE_CALL nVOPXIFINDER100_getU32Attribute(void*, std::uint32_t, std::uint32_t* value)
{
    *value = 0xF000;
    return 0;
}

FAKE_EXPORT std::int32_t FAKE_CALL nVOPXIFINDER100_getStringAttribute(void*, std::uint32_t, const char** value)
{
    *value = kText;
    return 0;
}

FAKE_EXPORT std::int32_t FAKE_CALL nVOPXIFINDER100_getControllerIDSELMap()
{
    return -52002;
}
#endif
