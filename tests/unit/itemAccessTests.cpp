// Items and attributes: identifier ranges, handle checks and what stays valid after a close.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <boost/make_shared.hpp>

#include "source/user/cLurDevice.h"
#include "tests/support/moduleFixture.h"
#include "tests/support/recordedAt.h"

using nSupport::recordedAt;
using nVOPXILUR_16_0::cLurSessionManager;

namespace {

class ItemAccess : public nSupport::tMachineFixture {
protected:
    // The check inside must be an EXPECT, as gtest's ASSERT macros return without a value and do
    // not compile in a function that returns one. A failed lookup is therefore reported and the
    // caller carries on with whatever is in the handle, null if the call wrote nothing.
    nVOPXIFINDER100_tItemHandle itemAt(nVOPXIFINDER100_tListHandle list, std::uint32_t index)
    {
        nVOPXIFINDER100_tItemHandle item = nullptr;
        EXPECT_EQ(nVOPXIFINDER100_getNthItem(list, index, &item), 0);
        return item;
    }
};

// Values that a failing call must leave in the host's variables.
// A made-up handle, compared only. NOLINTNEXTLINE(performance-no-int-to-ptr)
const auto kUntouchedItem = reinterpret_cast<nVOPXIFINDER100_tItemHandle>(std::uintptr_t{0x1234});
// EXPECT_EQ on a const char* compares addresses, not characters, so checks against this constant
// show that the pointer itself was not replaced.
const char* const kUntouchedText = "untouched";
// Must differ from 0xF000, the value a successful read gives, or a write by a failing call would
// go unnoticed.
constexpr std::uint32_t kUntouchedNumber = 0xDEADBEEF;

// The string an identifier selects on the fixture's first device, or null where it is
// rejected.
struct sStringIdCase {
    std::uint32_t id;
    // Null marks a rejected identifier, so an expected empty string would still count as accepted.
    const char* selects;
};

constexpr const char* kRejected = nullptr;

// Pins which bits of an identifier count. 0 and 1 match exactly: 2 and 0x0F are rejected. In the
// serial and part number ranges the last hex digit is free, so 0xF000F810, 0xF000F815 and
// 0xF000F81F all give "S0", while the digits above it must match in full: 0xF000F820, 0x0000F810
// and 0xF0000810 are rejected.
TEST_F(ItemAccess, StringIdentifiersAndTheirNeighbours)
{
    makeMachine(1);
    const nVOPXIFINDER100_tListHandle list = openExpecting(1);
    const nVOPXIFINDER100_tItemHandle item = itemAt(list, 0);
    const sStringIdCase cases[] = {
        {0x00000000, "Vendor"},  {0x00000001, "VO PXIe-9731"}, {0xF000F810, "S0"},        {0xF000F815, "S0"},
        {0xF000F81F, "S0"},      {0xF000F840, "350412-01"},    {0xF000F84F, "350412-01"}, {0x00000002, kRejected},
        {0xF000F820, kRejected}, {0x0000F810, kRejected},      {0xF0000810, kRejected},   {0xF000F830, kRejected},
        {0xF000F850, kRejected}, {0x0000F000, kRejected},      {0x0000000F, kRejected},   {0xFFFFFFFF, kRejected},
        {0xF000F800, kRejected},
    };
    for (const sStringIdCase& c : cases) {
        // Reset for each case, so that a pointer written for an accepted identifier cannot be
        // mistaken for one written by a rejected call.
        const char* value = kUntouchedText;
        const std::int32_t status = nVOPXIFINDER100_getStringAttribute(item, c.id, &value);
        // Compares pointers: null means the call has to fail and leave the host's variable alone.
        if (c.selects == kRejected) {
            EXPECT_EQ(status, kStatusInvalidParameter) << std::hex << c.id;
            EXPECT_EQ(value, kUntouchedText) << std::hex << c.id;
        } else {
            EXPECT_EQ(status, 0) << std::hex << c.id;
            EXPECT_STREQ(value, c.selects) << std::hex << c.id;
        }
    }
    nVOPXIFINDER100_closeList(list);
}

// The number is the same 0xF000 for both devices, although they come from different rows of the
// model table.
TEST_F(ItemAccess, U32IdentifierZeroAlone)
{
    makeMachine(2);
    const nVOPXIFINDER100_tListHandle list = openExpecting(2);
    for (std::uint32_t index = 0; index < 2; ++index) {
        std::uint32_t value = kUntouchedNumber;
        EXPECT_EQ(nVOPXIFINDER100_getU32Attribute(itemAt(list, index), 0, &value), 0);
        EXPECT_EQ(value, 0xF000u);
    }
    // Among the rejected values are identifiers that are good for strings (1, 0xF000F810,
    // 0xF000F840) and 0xF000, which is the attribute's value and not its identifier. The two kinds
    // of attribute do not share their identifiers.
    for (const std::uint32_t id : {0x00000001u, 0x0000F000u, 0x0000F00Fu, 0xF000F810u, 0xF000F840u, 0xFFFFFFFFu}) {
        std::uint32_t value = kUntouchedNumber;
        EXPECT_EQ(nVOPXIFINDER100_getU32Attribute(itemAt(list, 0), id, &value), kStatusInvalidParameter) << id;
        EXPECT_EQ(value, kUntouchedNumber) << id;
    }
    nVOPXIFINDER100_closeList(list);
}

// Builds a device directly, with no machine, list or session manager. The entry points return just
// a code, so the site where a rejection was recorded can be seen only by passing a status record
// to the device's own methods.
TEST(AttributeRejection, RecordsTheDeviceSite)
{
    const nVOPXILUR_16_0::sModelDescriptor& row = nVOPXILUR_16_0::kModelDescriptors[0];
    // The remaining bytes are zero, so the buffer reads as the text "x"; it serves as model,
    // manufacturer and serial number alike.
    const nPlatform::tPropertyBuffer text = {'x'};
    const nVOPXILUR_16_0::cLurDevice device(&row,
                                            boost::make_shared<nVOPXILUR_16_0::sCommonDeviceInfo>(text, text, text));
    nPlatform::tStatusBlock status = nPlatform::makeFreshStatus();
    std::uint32_t number = 0;
    device.getU32Attribute(1, &number, status);
    EXPECT_EQ(status.code, kStatusInvalidParameter);
    EXPECT_TRUE(recordedAt(status, nPlatform::nSite::kNoU32Attribute));
    // The record still holds the first rejection, with the same code. Without a fresh one the code
    // check below would pass even if the second call reported nothing.
    status = nPlatform::makeFreshStatus();
    const char* value = nullptr;
    device.getStringAttribute(0xF000F820, &value, status);
    EXPECT_EQ(status.code, kStatusInvalidParameter);
    EXPECT_TRUE(recordedAt(status, nPlatform::nSite::kNoStringAttribute));
    EXPECT_EQ(value, nullptr);
}

// The order of items follows the rows of the model table, not the numbering of the devices: S2
// comes before S1 because it belongs to the earlier row.
TEST_F(ItemAccess, IndexesGiveDistinctItemsInOrderAndNothingPastTheEnd)
{
    makeMachine(3);
    const nVOPXIFINDER100_tListHandle list = openExpecting(3);
    const nVOPXIFINDER100_tItemHandle items[] = {itemAt(list, 0), itemAt(list, 1), itemAt(list, 2)};
    EXPECT_NE(items[0], items[1]);
    EXPECT_NE(items[1], items[2]);
    // Row 0 (S0, S2) before row 1 (S1).
    const char* expected[] = {"S0", "S2", "S1"};
    for (int i = 0; i < 3; ++i) {
        const char* serial = nullptr;
        ASSERT_EQ(nVOPXIFINDER100_getStringAttribute(items[i], kAttrSerialNumber, &serial), 0);
        EXPECT_STREQ(serial, expected[i]);
    }
    // With three items the last good index is 2, so 3 is the first one past the end. 0xFFFFFFFF
    // would be -1 in a signed comparison and so slip under an upper bound.
    for (const std::uint32_t index : {3u, 4u, 0xFFFFFFFFu}) {
        nVOPXIFINDER100_tItemHandle item = kUntouchedItem;
        EXPECT_EQ(nVOPXIFINDER100_getNthItem(list, index, &item), kStatusInvalidParameter) << index;
        EXPECT_EQ(item, kUntouchedItem);
    }
    nVOPXIFINDER100_closeList(list);
}

// Handles of the wrong kind and addresses the module never gave out must fail with a status, and
// no output may be written.
TEST_F(ItemAccess, HandlesThatNameNoOpenObjectAreRejected)
{
    makeMachine(2);
    const nVOPXIFINDER100_tListHandle list = openExpecting(2);
    int foreign = 0;
    // These handles are not null and point at live memory, so a null test alone would let them
    // through. Two are real handles of the other kind, a list used as an item and an item used as
    // a list; the others are the address of a local variable.
    const auto listAsItem = reinterpret_cast<nVOPXIFINDER100_tItemHandle>(list);
    const auto foreignItem = reinterpret_cast<nVOPXIFINDER100_tItemHandle>(&foreign);
    const auto foreignList = reinterpret_cast<nVOPXIFINDER100_tListHandle>(&foreign);
    const auto itemAsList = reinterpret_cast<nVOPXIFINDER100_tListHandle>(itemAt(list, 0));

    for (const nVOPXIFINDER100_tItemHandle bad : {listAsItem, foreignItem}) {
        const char* text = kUntouchedText;
        std::uint32_t number = kUntouchedNumber;
        EXPECT_EQ(nVOPXIFINDER100_getStringAttribute(bad, kAttrModelName, &text), kStatusInvalidParameter);
        EXPECT_EQ(nVOPXIFINDER100_getU32Attribute(bad, kAttrFixedValue, &number), kStatusInvalidParameter);
        EXPECT_EQ(text, kUntouchedText);
        EXPECT_EQ(number, kUntouchedNumber);
    }
    for (const nVOPXIFINDER100_tListHandle bad : {foreignList, itemAsList}) {
        nVOPXIFINDER100_tItemHandle item = kUntouchedItem;
        EXPECT_EQ(nVOPXIFINDER100_getNthItem(bad, 0, &item), kStatusInvalidParameter);
        EXPECT_EQ(item, kUntouchedItem);
    }
    // Null arguments.
    nVOPXIFINDER100_tItemHandle item = kUntouchedItem;
    const char* text = kUntouchedText;
    std::uint32_t number = kUntouchedNumber;
    // Each call has one null argument and is otherwise valid (index 0 and identifier 0 are both
    // good), so the null alone must cause the rejection. The three outputs are checked together
    // after the last call.
    EXPECT_EQ(nVOPXIFINDER100_getNthItem(nullptr, 0, &item), kStatusInvalidParameter);
    EXPECT_EQ(nVOPXIFINDER100_getNthItem(list, 0, nullptr), kStatusInvalidParameter);
    EXPECT_EQ(nVOPXIFINDER100_getStringAttribute(nullptr, 0, &text), kStatusInvalidParameter);
    EXPECT_EQ(nVOPXIFINDER100_getStringAttribute(itemAt(list, 0), 0, nullptr), kStatusInvalidParameter);
    EXPECT_EQ(nVOPXIFINDER100_getU32Attribute(nullptr, 0, &number), kStatusInvalidParameter);
    EXPECT_EQ(nVOPXIFINDER100_getU32Attribute(itemAt(list, 0), 0, nullptr), kStatusInvalidParameter);
    EXPECT_EQ(item, kUntouchedItem);
    EXPECT_EQ(text, kUntouchedText);
    EXPECT_EQ(number, kUntouchedNumber);
    nVOPXIFINDER100_closeList(list);
}

// An item belongs to the list it was taken from. Two lists opened on the same device hold separate
// items, and closing one list ends its own items without harming the other list.
TEST_F(ItemAccess, ItemsAreAcceptedWhileAnyListHoldsThem)
{
    makeMachine(1);
    const nVOPXIFINDER100_tListHandle first = openExpecting(1);
    const nVOPXIFINDER100_tItemHandle firstItem = itemAt(first, 0);
    // Keeps a list open after the first is closed, so the rejections below come from looking up
    // the handle and not from the absence of a session manager.
    const nVOPXIFINDER100_tListHandle second = openExpecting(1);
    const char* part = nullptr;
    const char* model = nullptr;
    EXPECT_EQ(nVOPXIFINDER100_getStringAttribute(firstItem, kAttrPartNumber, &part), 0);
    EXPECT_EQ(nVOPXIFINDER100_getStringAttribute(firstItem, kAttrModelName, &model), 0);
    // The model name is compared while its list is open; after the close only the part number is
    // read through its old pointer.
    EXPECT_STREQ(model, "VO PXIe-9731");

    nVOPXIFINDER100_closeList(first);
    // The part number belongs to the module, not to the list.
    EXPECT_STREQ(part, "350412-01");
    const char* text = kUntouchedText;
    // Rejected even though the second list holds an item for this same device.
    EXPECT_EQ(nVOPXIFINDER100_getStringAttribute(firstItem, kAttrModelName, &text), kStatusInvalidParameter);
    EXPECT_EQ(text, kUntouchedText);
    nVOPXIFINDER100_tItemHandle item = kUntouchedItem;
    EXPECT_EQ(nVOPXIFINDER100_getNthItem(first, 0, &item), kStatusInvalidParameter);
    EXPECT_EQ(item, kUntouchedItem);
    EXPECT_EQ(nVOPXIFINDER100_getNthItem(second, 0, &item), 0);
    nVOPXIFINDER100_closeList(second);
}

// Calls the session manager directly to see the recorded sites, then the entry points to see the
// code a host gets.
TEST_F(ItemAccess, LookupsWithNoListOpenFailAtTheirSites)
{
    makeMachine(1);
    // Before any open, and again after the last close.
    for (int round = 0; round < 2; ++round) {
        int foreign = 0;
        nPlatform::tStatusBlock status = nPlatform::makeFreshStatus();
        nVOPXIFINDER100_tItemHandle item = kUntouchedItem;
        cLurSessionManager::getListItem(reinterpret_cast<nVOPXIFINDER100_tListHandle>(&foreign), 0, &item, status);
        EXPECT_EQ(status.code, kStatusInvalidParameter);
        EXPECT_TRUE(recordedAt(status, nPlatform::nSite::kNoListItem));
        EXPECT_EQ(item, kUntouchedItem);

        status = nPlatform::makeFreshStatus();
        {
            // validateItem() runs under a lock taken by the test, whereas getListItem() above is
            // called without one. The braces release the lock before the entry points below are
            // called.
            const nPlatform::tModuleLockGuard lock;
            cLurSessionManager::validateItem(reinterpret_cast<nVOPXIFINDER100_tItemHandle>(&foreign), status);
        }
        EXPECT_EQ(status.code, kStatusInvalidParameter);
        EXPECT_TRUE(recordedAt(status, nPlatform::nSite::kItemNotHeld));
        const char* text = kUntouchedText;
        std::uint32_t number = kUntouchedNumber;
        EXPECT_EQ(nVOPXIFINDER100_getStringAttribute(reinterpret_cast<nVOPXIFINDER100_tItemHandle>(&foreign), 0, &text),
                  kStatusInvalidParameter);
        EXPECT_EQ(nVOPXIFINDER100_getU32Attribute(reinterpret_cast<nVOPXIFINDER100_tItemHandle>(&foreign), 0, &number),
                  kStatusInvalidParameter);
        EXPECT_EQ(text, kUntouchedText);
        EXPECT_EQ(number, kUntouchedNumber);
        // Creates a session manager and destroys it again, so that the second round looks up
        // handles after a last close and not merely before a first open.
        nVOPXIFINDER100_closeList(openExpecting(1));
    }
}

// Needs no machine and no open list: the answer is the same fixed status.
TEST(ControllerIdselMap, IsNeverSupported)
{
    EXPECT_EQ(nVOPXIFINDER100_getControllerIDSELMap(), kStatusFeatureNotSupported);
}

}  // namespace
