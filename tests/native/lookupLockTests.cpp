// Every lookup holds the module lock for its whole search: a close of the list, run the moment
// the lookup lets the lock go, must not change that lookup's answer. The stand-in runs the close
// at the lookup's release of the lock, so a lookup that searched after letting it go (or
// without it) sees its list gone on every run.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>

#include "simulation/winstandin/control.h"
#include "tests/support/moduleFixture.h"

namespace {

constexpr std::uint32_t kSerialNumberId = 0xF000F810;

// What a lookup answers, compared by value only: after the close, the item and the string
// pointed at are gone.
struct sAnswer {
    std::int32_t status;
    const void* value;
    std::uint32_t number;

    bool operator==(const sAnswer& other) const
    {
        return status == other.status && value == other.value && number == other.number;
    }
};

void PrintTo(const sAnswer& answer, std::ostream* out)
{
    *out << "{status " << answer.status << ", value " << answer.value << ", number " << answer.number << "}";
}

struct sLookupCase {
    const char* name;
    // One lookup on the open list, whose item 1 is `item`.
    std::function<sAnswer(nVOPXIFINDER100_tListHandle list, nVOPXIFINDER100_tItemHandle item)> lookUp;
};

void PrintTo(const sLookupCase& lookup, std::ostream* out)
{
    *out << lookup.name;
}

const sLookupCase kLookups[] = {
    {"getNthItem",
     [](nVOPXIFINDER100_tListHandle list, nVOPXIFINDER100_tItemHandle) {
         nVOPXIFINDER100_tItemHandle found = nullptr;
         const std::int32_t status = nVOPXIFINDER100_getNthItem(list, 1, &found);
         return sAnswer{status, found, 0};
     }},
    {"getU32Attribute",
     [](nVOPXIFINDER100_tListHandle, nVOPXIFINDER100_tItemHandle item) {
         std::uint32_t value = 0;
         const std::int32_t status = nVOPXIFINDER100_getU32Attribute(item, 0, &value);
         return sAnswer{status, nullptr, value};
     }},
    {"getStringAttribute",
     [](nVOPXIFINDER100_tListHandle, nVOPXIFINDER100_tItemHandle item) {
         const char* value = nullptr;
         const std::int32_t status = nVOPXIFINDER100_getStringAttribute(item, kSerialNumberId, &value);
         return sAnswer{status, value, 0};
     }},
};

class LookupLock : public nSupport::tMachineFixture, public ::testing::WithParamInterface<sLookupCase> {
protected:
    void TearDown() override
    {
        nWinstandin::runAtNextRelease(&nPlatform::gModuleLock, nullptr);
        tMachineFixture::TearDown();
    }
};

TEST_P(LookupLock, ACloseAtTheLookupsReleaseOfTheLockDoesNotChangeItsAnswer)
{
    makeMachine(2);
    const nVOPXIFINDER100_tListHandle list = openExpecting(2);
    nVOPXIFINDER100_tItemHandle item = nullptr;
    ASSERT_EQ(nVOPXIFINDER100_getNthItem(list, 1, &item), 0);
    const sAnswer undisturbed = GetParam().lookUp(list, item);
    ASSERT_EQ(undisturbed.status, 0);

    bool closed = false;
    nWinstandin::runAtNextRelease(&nPlatform::gModuleLock, [list, &closed] {
        nVOPXIFINDER100_closeList(list);
        closed = true;
    });
    const sAnswer answer = GetParam().lookUp(list, item);
    if (!closed) {
        ADD_FAILURE() << "the lookup never released the module lock";
        nVOPXIFINDER100_closeList(list);
    }
    EXPECT_EQ(nSupport::openListCount(), 0U);
    EXPECT_EQ(answer, undisturbed);
}

INSTANTIATE_TEST_SUITE_P(EachLookup, LookupLock, ::testing::ValuesIn(kLookups),
                         [](const ::testing::TestParamInfo<sLookupCase>& param) { return param.param.name; });

}  // namespace
