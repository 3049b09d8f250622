// Call sequences against the six entry points. The input is read as one opcode byte per call,
// followed by that call's arguments; every result is checked against a model of the lists and
// items the host holds, and every list still open is closed when the input ends.
//
// Handles passed in are taken from the model (open lists and their items), from lists and
// items already closed, from objects that are no handle at all, null, or raw values from the
// input. The module only ever compares them with its own objects, so any value is fair. The
// expected outcome is always worked out by comparing the value with the open lists of the
// model, which also covers an address that a closed list left and a later list took.
#include <fuzzer/FuzzedDataProvider.h>
#include "simulation/winstandin/control.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <vopxilur/vopxilur.h>
#include "fuzz/fuzzCheck.h"
#include "toolkit/common/product.h"
#include "toolkit/deviceTree/deviceTree.h"

namespace {

using nCommon::kModelDescriptors;
constexpr std::uint32_t kFixedValue = 0xF000;
// Caps the work one input can cause, as the checks after a call walk the whole list model.
constexpr std::size_t kMostCallsPerInput = 256;
// A full model makes open() return without calling the module. The null-pointer variants still
// run, because they are handled before the limit is tested.
constexpr std::size_t kMostOpenLists = 24;
constexpr std::size_t kMostClosedHandles = 16;

// One simulated device: its values and how many interfaces it shows.
struct sDevice {
    std::string model;
    std::string manufacturer;
    std::string serial;
    bool hasSerial;
    int presentInterfaces;    // of the supported class
    int absentInterfaces;     // of the supported class, not present
    int unrelatedInterfaces;  // of another class
};

// The first three strings are copies, so an open list's model survives a change of machine.
// partNumber is the pointer taken from the kSupportedModels row.
struct sItemText {
    std::string model;
    std::string manufacturer;
    std::string serial;
    const char* partNumber;
};

const std::string kLongSerial(127, 'x');

// A few machines; the first input byte chooses one.
const std::array<std::vector<sDevice>, 4> kMachines = {{
    {},
    {
        {"VO PXIe-9731", "Vendor A", "SN-A", true, 1, 0, 0},
        {"VO PXIe-9742", "Vendor B", "SN-B", true, 1, 0, 0},
        {"VO PXIe-9731", "", "SN-C", true, 1, 0, 0},
    },
    {
        {"VO PXIe-9742", "Vendor D", "SN-D", true, 2, 0, 0},
        {"VO PXIe-9731 ", "Vendor", "blank", true, 1, 0, 0},
        {"VO PXIe-9731", "Vendor", "no serial", false, 1, 0, 0},
        {"VO PXIe-9731", "Vendor", "absent", true, 0, 1, 0},
        {"VO PXIe-9742", "Vendor", "unrelated", true, 0, 0, 1},
        {"VO PXIe-9731", "Vendor E", kLongSerial, true, 1, 0, 1},
        {"vo pxie-9742", "Vendor", "case", true, 1, 0, 0},
    },
    {
        {"Other model", "Vendor", "S0", true, 1, 0, 0},
    },
}};

// The items an open must find: row by row, within a row in device and interface order.
std::vector<sItemText> expectedItems(const std::vector<sDevice>& machine)
{
    std::vector<sItemText> items;
    for (std::size_t row = 0; row < std::size(kModelDescriptors); ++row) {
        for (const sDevice& device : machine) {
            if (device.model != kModelDescriptors[row].modelName || !device.hasSerial) {
                continue;
            }
            for (int i = 0; i < device.presentInterfaces; ++i) {
                items.push_back({device.model, device.manufacturer, device.serial, kModelDescriptors[row].partNumber});
            }
        }
    }
    return items;
}

void buildMachine(const std::vector<sDevice>& machine)
{
    std::unique_ptr<nDeviceTree::tDeviceTree> tree = nDeviceTree::makeDeviceTree();
    for (const sDevice& device : machine) {
        const int node = tree->addDevice();
        nFuzz::addInterfaces(*tree, node, device.presentInterfaces, device.absentInterfaces,
                             device.unrelatedInterfaces);
        tree->setProperty(node, nCommon::kModelNameValue, nValues::stringValue(device.model));
        tree->setProperty(node, nCommon::kManufacturerNameValue, nValues::stringValue(device.manufacturer));
        if (device.hasSerial) {
            tree->setProperty(node, nCommon::kSerialNumberValue, nValues::stringValue(device.serial));
        }
    }
}

// An item as the model knows it, with the string pointers the module has handed out for it.
struct sItem {
    // Identity only: the fuzzer compares this value and passes it back, but does not read through
    // it.
    nVOPXIFINDER100_tItemHandle handle;
    sItemText text;
    const char* modelPointer = nullptr;
    const char* manufacturerPointer = nullptr;
    const char* serialPointer = nullptr;
};

// Position matters: items[i] is what getNthItem must return for index i.
struct sList {
    nVOPXIFINDER100_tListHandle handle;
    std::vector<sItem> items;
};

// Objects that are no handle of the module.
int gForeignObject = 0;
// Recognised by its address, not its text, so a call that writes an output it should leave alone
// is noticed even if the text written were the same.
const char* const kUntouchedText = "untouched";
constexpr std::uint32_t kUntouchedNumber = 0xA5A5A5A5;

// This overload takes object addresses and handles of the other kind, the one below takes
// integers. The const_cast is needed because the handle types do not point to const.
template <typename tHandle>
tHandle asHandle(const void* address)
{
    return reinterpret_cast<tHandle>(const_cast<void*>(address));
}

template <typename tHandle>
tHandle asHandle(std::uintptr_t value)
{
    return reinterpret_cast<tHandle>(value);  // NOLINT(performance-no-int-to-ptr): compared only, never read through
}

std::uint32_t normalized(std::uint32_t attributeId)
{
    // When bits 12 to 15 are all set, the lowest four bits are ignored: 0xF000F81F and 0xF000F811
    // both become 0xF000F810. 0xF0000810 has those bits clear and stays as it is, and 0x0000F810
    // keeps its different upper half.
    return (attributeId & 0xF000u) == 0xF000u ? (attributeId & 0xFFFFFFF0u) : attributeId;
}

// Groups of ids that normalized() folds together, mixed with near misses that differ in the upper
// or lower half and so must not be taken for the same attribute.
const std::array<std::uint32_t, 16> kInterestingIds = {
    0x0u,        0x1u,        0x2u,        0xF000F810u, 0xF000F81Fu, 0xF000F811u, 0xF000F840u, 0xF000F84Fu,
    0xF000F820u, 0x0000F810u, 0xF0000810u, 0xF000u,     0xF00Fu,     0xFFFFFFFFu, 0xF000F800u, 0x0000F840u,
};

class tSession {
public:
    explicit tSession(FuzzedDataProvider& input) : input_(input) {}

    void run()
    {
        // FuzzedDataProvider takes integers from the end of the data, which matters when a seed is
        // written by hand. With no data it returns the lower bound, so an empty input runs on
        // machine 0, which has no devices.
        const std::size_t machine = input_.ConsumeIntegralInRange<std::size_t>(0, kMachines.size() - 1);
        useMachine(machine);
        // Input may run out in the middle of a call's arguments. The missing ones then read as
        // zero or the lower bound, so the last call is still made in full.
        for (std::size_t call = 0; call < kMostCallsPerInput && input_.remaining_bytes() > 0; ++call) {
            step(input_.ConsumeIntegral<std::uint8_t>());
            // Run after failed calls too: this is what shows that a refused call, or a close with
            // a foreign handle, left the registry alone.
            nFuzz::checkModuleLists(openHandles());
            nFuzz::checkNoWindowsHandleOpen();
        }
        closeEverything();
    }

private:
    void useMachine(std::size_t machine)
    {
        // The tree and expected_ must change together, or the next open is judged against the
        // wrong machine.
        buildMachine(kMachines[machine]);
        expected_ = expectedItems(kMachines[machine]);
    }

    void step(std::uint8_t opcode)
    {
        // Changing the number of cases gives most opcode bytes another meaning, so inputs saved
        // earlier would replay as different sequences.
        switch (opcode % 9) {
            case 0:
                open();
                break;
            case 1:
                close();
                break;
            case 2:
                getNthItem();
                break;
            case 3:
                getStringAttribute();
                break;
            case 4:
                getU32Attribute();
                break;
            case 5:
                FUZZ_CHECK(nVOPXIFINDER100_getControllerIDSELMap() == kStatusFeatureNotSupported, "IDSEL map");
                break;
            case 6:
                rereadStrings();
                break;
            case 7:
                // Lists keep what they found; later opens see the new machine.
                useMachine(input_.ConsumeIntegralInRange<std::size_t>(0, kMachines.size() - 1));
                break;
            default:
                openAndClose();
                break;
        }
    }

    std::vector<const void*> openHandles() const
    {
        // Keeps the order of lists_, because checkModuleLists compares entry by entry.
        std::vector<const void*> handles;
        for (const sList& list : lists_) {
            handles.push_back(list.handle);
        }
        return handles;
    }

    const sList* findList(nVOPXIFINDER100_tListHandle handle) const
    {
        // The result points into lists_ and is invalid once a list is added or removed. Null finds
        // nothing, since open() refuses to record a null handle.
        for (const sList& list : lists_) {
            if (list.handle == handle) {
                return &list;
            }
        }
        return nullptr;
    }

    // Not const, because checkString stores the string pointers it sees in the item found here.
    sItem* findItem(nVOPXIFINDER100_tItemHandle handle)
    {
        for (sList& list : lists_) {
            for (sItem& item : list.items) {
                if (item.handle == handle) {
                    return &item;
                }
            }
        }
        return nullptr;
    }

    nVOPXIFINDER100_tListHandle chooseListHandle()
    {
        const std::uint8_t kind = input_.ConsumeIntegral<std::uint8_t>();
        // Read even for the kinds that ignore it, so the kind and pick bytes take the same space
        // whatever the choice.
        const std::size_t pick = input_.ConsumeIntegral<std::uint8_t>();
        switch (kind % 7) {
            case 0:
                return lists_.empty() ? nullptr : lists_[pick % lists_.size()].handle;
            case 1:
                // May equal an open list's handle if the address was reused. Callers therefore
                // look the value up and draw nothing from the kind that was chosen.
                return closedLists_.empty() ? nullptr : closedLists_[pick % closedLists_.size()];
            case 2:
                return asHandle<nVOPXIFINDER100_tListHandle>(&gForeignObject);
            case 3:
                return nullptr;
            case 4: {
                const sItem* item = anyItem(pick);
                // The address of a live item, but of the wrong type: the module has to find that
                // it is no list without reading it as one.
                return item == nullptr ? nullptr : asHandle<nVOPXIFINDER100_tListHandle>(item->handle);
            }
            case 5:
                return closedItems_.empty()
                           ? nullptr
                           : asHandle<nVOPXIFINDER100_tListHandle>(closedItems_[pick % closedItems_.size()]);
            default:
                return asHandle<nVOPXIFINDER100_tListHandle>(input_.ConsumeIntegral<std::uintptr_t>());
        }
    }

    nVOPXIFINDER100_tItemHandle chooseItemHandle()
    {
        const std::uint8_t kind = input_.ConsumeIntegral<std::uint8_t>();
        const std::size_t pick = input_.ConsumeIntegral<std::uint8_t>();
        switch (kind % 7) {
            case 0:
            // Two of the seven kinds pick an open item, so that more calls get past the handle
            // check to the attribute handling.
            case 1: {
                const sItem* item = anyItem(pick);
                return item == nullptr ? nullptr : item->handle;
            }
            case 2:
                return closedItems_.empty() ? nullptr : closedItems_[pick % closedItems_.size()];
            case 3:
                return asHandle<nVOPXIFINDER100_tItemHandle>(&gForeignObject);
            case 4:
                return nullptr;
            case 5:
                return lists_.empty() ? nullptr
                                      : asHandle<nVOPXIFINDER100_tItemHandle>(lists_[pick % lists_.size()].handle);
            default:
                return asHandle<nVOPXIFINDER100_tItemHandle>(input_.ConsumeIntegral<std::uintptr_t>());
        }
    }

    // Numbers the items of the open lists in one run, so every item can be reached by a small
    // pick. With lists of 3 and 2 items, pick 9 becomes 9 % 5 = 4, passes the first list as 4 - 3
    // = 1, and gives the second item of the second list.
    const sItem* anyItem(std::size_t pick) const
    {
        std::size_t total = 0;
        for (const sList& list : lists_) {
            total += list.items.size();
        }
        if (total == 0) {
            return nullptr;
        }
        // The test above keeps this from dividing by zero. From here pick is below total, so the
        // loop finds its item.
        pick %= total;
        for (const sList& list : lists_) {
            if (pick < list.items.size()) {
                return &list.items[pick];
            }
            pick -= list.items.size();
        }
        return nullptr;
    }

    std::uint32_t chooseAttributeId()
    {
        // Half the choices come from the table, as an arbitrary 32-bit number would hardly ever
        // name an attribute.
        if (input_.ConsumeBool()) {
            return kInterestingIds[input_.ConsumeIntegralInRange<std::size_t>(0, kInterestingIds.size() - 1)];
        }
        return input_.ConsumeIntegral<std::uint32_t>();
    }

    // The last kMostClosedHandles closed handles of a kind.
    template <typename tHandle>
    static void remember(std::vector<tHandle>& closed, tHandle handle)
    {
        // The oldest goes first, which keeps the handles whose addresses were freed most recently.
        if (closed.size() == kMostClosedHandles) {
            closed.erase(closed.begin());
        }
        closed.push_back(handle);
    }

    void checkPartNumber(const char* pointer, const char* expected)
    {
        FUZZ_CHECK(pointer != kUntouchedText && pointer != nullptr && std::strcmp(pointer, expected) == 0,
                   std::string("part number ") + pointer + ", expected " + expected);
        // Each distinct pointer is noted once, with its text at the same index in partTexts_.
        // closeEverything() reads them again when no list is open.
        if (std::find(partPointers_.begin(), partPointers_.end(), pointer) == partPointers_.end()) {
            partPointers_.push_back(pointer);
            partTexts_.emplace_back(expected);
        }
    }

    // One open as the host makes it; variant 6 and 7 pass a null output pointer.
    void open()
    {
        const std::uint8_t variant = input_.ConsumeIntegral<std::uint8_t>() % 8;
        std::uint32_t count = kUntouchedNumber;
        // Starts as neither null nor a module object, so a null result and an output left
        // unwritten can be told apart.
        auto handle = asHandle<nVOPXIFINDER100_tListHandle>(&gForeignObject);
        if (variant == 6) {
            FUZZ_CHECK(nVOPXIFINDER100_openList(nullptr, &handle) == kStatusInvalidParameter, "open, null count");
            FUZZ_CHECK(handle == asHandle<nVOPXIFINDER100_tListHandle>(&gForeignObject), "handle written");
            return;
        }
        if (variant == 7) {
            FUZZ_CHECK(nVOPXIFINDER100_openList(&count, nullptr) == kStatusInvalidParameter, "open, null handle");
            FUZZ_CHECK(count == kUntouchedNumber, "count written");
            return;
        }
        if (lists_.size() == kMostOpenLists) {
            return;
        }
        const std::int32_t status = nVOPXIFINDER100_openList(&count, &handle);
        FUZZ_CHECK(status == kStatusSuccess, "open returned " + std::to_string(status));
        FUZZ_CHECK(count == expected_.size(),
                   "open counted " + std::to_string(count) + " items, expected " + std::to_string(expected_.size()));
        // An empty result is a success that opens nothing: there is no handle to close, and the
        // module's count of open lists must not rise, so lists_ stays as it is.
        if (count == 0) {
            FUZZ_CHECK(handle == nullptr, "an empty open gave a handle");
            return;
        }
        FUZZ_CHECK(handle != nullptr, "open gave a null handle for a list with items");
        FUZZ_CHECK(findList(handle) == nullptr, "open gave the handle of a list already open");
        sList list{handle, {}};
        // expected_[index] is in range because count was just found equal to its size.
        for (std::uint32_t index = 0; index < count; ++index) {
            nVOPXIFINDER100_tItemHandle item = nullptr;
            FUZZ_CHECK(nVOPXIFINDER100_getNthItem(handle, index, &item) == kStatusSuccess,
                       "item " + std::to_string(index) + " of a new list");
            FUZZ_CHECK(item != nullptr && findItem(item) == nullptr, "item handle null or already held");
            // findItem searches lists_, which does not hold the new list yet, so duplicates within
            // it need their own check.
            for (const sItem& earlier : list.items) {
                FUZZ_CHECK(earlier.handle != item, "two indexes gave one item");
            }
            list.items.push_back({item, expected_[index]});
        }
        lists_.push_back(list);
        // Reads through the stored copy, not the local list, so that the string pointers are kept
        // in the model for later comparison.
        for (sItem& item : lists_.back().items) {
            readAllOf(item);
        }
    }

    // An open closed again at once: the next list may take the address this one leaves.
    void openAndClose()
    {
        // open() may add nothing: a null-pointer variant, a full model or a machine without
        // matching devices. Only a growth in size means there is a list to close.
        const std::size_t before = lists_.size();
        open();
        if (lists_.size() > before) {
            // Must come before retire(), which erases the entry this handle is read from.
            nVOPXIFINDER100_closeList(lists_.back().handle);
            retire(lists_.end() - 1);
        }
    }

    void readAllOf(sItem& item)
    {
        // These ids go to checkString without normalized(), so the constants have to be in
        // normalized form already.
        for (const std::uint32_t id : {kAttrModelName, kAttrManufacturerName, kAttrSerialNumber, kAttrPartNumber}) {
            const char* text = kUntouchedText;
            FUZZ_CHECK(nVOPXIFINDER100_getStringAttribute(item.handle, id, &text) == kStatusSuccess,
                       "string attribute of a held item");
            checkString(item, id, text);
        }
        std::uint32_t value = 0;
        FUZZ_CHECK(nVOPXIFINDER100_getU32Attribute(item.handle, kAttrFixedValue, &value) == kStatusSuccess,
                   "32-bit attribute of a held item");
        FUZZ_CHECK(value == kFixedValue, "32-bit attribute " + std::to_string(value));
    }

    // The string must read right, and a device string must come from the same place each time.
    void checkString(sItem& item, std::uint32_t normalizedId, const char* text)
    {
        // The switch chooses which remembered pointer and which expected text belong to the
        // attribute, so the three device strings share the checks below.
        const char** kept = nullptr;
        const std::string* expected = nullptr;
        switch (normalizedId) {
            case kAttrManufacturerName:
                kept = &item.manufacturerPointer;
                expected = &item.text.manufacturer;
                break;
            case kAttrModelName:
                kept = &item.modelPointer;
                expected = &item.text.model;
                break;
            case kAttrSerialNumber:
                kept = &item.serialPointer;
                expected = &item.text.serial;
                break;
            default:
                // Whatever is not one of the three device strings lands here, so callers must have
                // ruled out unknown ids first.
                checkPartNumber(text, item.text.partNumber);
                return;
        }
        FUZZ_CHECK(text != kUntouchedText && text != nullptr, "string not written");
        FUZZ_CHECK(*expected == text, "string \"" + std::string(text) + "\", expected \"" + *expected + "\"");
        // The first read sets the pointer and passes the check below by itself. Later reads must
        // return that same address, not just equal text.
        if (*kept == nullptr) {
            *kept = text;
        }
        FUZZ_CHECK(*kept == text, "a device string moved while its list was open");
    }

    void close()
    {
        const nVOPXIFINDER100_tListHandle handle = chooseListHandle();
        nVOPXIFINDER100_closeList(handle);
        // Searched again instead of using findList, because retire() needs an iterator to erase.
        // With no match the model stays unchanged, and the registry check after the step expects
        // the same of the module.
        const auto entry =
            std::find_if(lists_.begin(), lists_.end(), [handle](const sList& list) { return list.handle == handle; });
        if (entry != lists_.end()) {
            retire(entry);
        }
    }

    // A list the module has closed: its handle and its items' handles are kept as closed ones.
    void retire(std::vector<sList>::iterator list)
    {
        // The handles are copied out before the erase, which invalidates the iterator and destroys
        // the items.
        remember(closedLists_, list->handle);
        for (const sItem& item : list->items) {
            remember(closedItems_, item.handle);
        }
        lists_.erase(list);
    }

    void getNthItem()
    {
        const nVOPXIFINDER100_tListHandle handle = chooseListHandle();
        const sList* list = findList(handle);
        // An unknown handle counts as zero items, so the choices below need no special case for
        // it.
        const std::size_t count = list == nullptr ? 0 : list->items.size();
        std::uint32_t index = 0;
        switch (input_.ConsumeIntegral<std::uint8_t>() % 4) {
            case 0:
                // Gives a valid index when the list has items, and avoids a remainder by zero when
                // there is no list. For 3 items, 7 becomes 7 % 3 = 1.
                index = count == 0 ? 0 : input_.ConsumeIntegral<std::uint32_t>() % static_cast<std::uint32_t>(count);
                break;
            case 1:
                // The first index past the end, which must be refused.
                index = static_cast<std::uint32_t>(count);
                break;
            case 2:
                index = 0xFFFFFFFFu;
                break;
            default:
                index = input_.ConsumeIntegral<std::uint32_t>();
                break;
        }
        // One byte value in eight asks for a null output. Exhausted input reads as 0, so a call
        // cut short here gets a null output too.
        const bool nullOutput = input_.ConsumeIntegral<std::uint8_t>() % 8 == 0;
        auto item = asHandle<nVOPXIFINDER100_tItemHandle>(&gForeignObject);
        const std::int32_t status = nVOPXIFINDER100_getNthItem(handle, index, nullOutput ? nullptr : &item);
        // The three reasons for refusal share one status, so the model need not know which of them
        // the module tests first.
        if (nullOutput || list == nullptr || index >= count) {
            FUZZ_CHECK(status == kStatusInvalidParameter, "getNthItem returned " + std::to_string(status) +
                                                              " for no item (index " + std::to_string(index) + ")");
            FUZZ_CHECK(item == asHandle<nVOPXIFINDER100_tItemHandle>(&gForeignObject), "item handle written");
            return;
        }
        FUZZ_CHECK(status == kStatusSuccess, "getNthItem returned " + std::to_string(status));
        FUZZ_CHECK(item == list->items[index].handle, "index " + std::to_string(index) + " gave another item");
    }

    void getStringAttribute()
    {
        const nVOPXIFINDER100_tItemHandle handle = chooseItemHandle();
        const std::uint32_t id = chooseAttributeId();
        const bool nullOutput = input_.ConsumeIntegral<std::uint8_t>() % 8 == 0;
        const char* text = kUntouchedText;
        const std::int32_t status = nVOPXIFINDER100_getStringAttribute(handle, id, nullOutput ? nullptr : &text);
        // Looking the item up after the call is fine, since reading an attribute changes no list
        // in the model.
        sItem* item = findItem(handle);
        const std::uint32_t key = normalized(id);
        // The fixed 32-bit attribute is left out on purpose: asking for it as a string must fail
        // like an unknown id.
        const bool named =
            key == kAttrManufacturerName || key == kAttrModelName || key == kAttrSerialNumber || key == kAttrPartNumber;
        if (nullOutput || item == nullptr || !named) {
            FUZZ_CHECK(status == kStatusInvalidParameter, "string attribute " + std::to_string(id) + " returned " +
                                                              std::to_string(status) + " for no value");
            FUZZ_CHECK(text == kUntouchedText, "string written on failure");
            return;
        }
        FUZZ_CHECK(status == kStatusSuccess,
                   "string attribute " + std::to_string(id) + " returned " + std::to_string(status));
        // Passes the normalized key, because the switch in checkString compares against the plain
        // constants.
        checkString(*item, key, text);
    }

    void getU32Attribute()
    {
        const nVOPXIFINDER100_tItemHandle handle = chooseItemHandle();
        const std::uint32_t id = chooseAttributeId();
        const bool nullOutput = input_.ConsumeIntegral<std::uint8_t>() % 8 == 0;
        std::uint32_t value = kUntouchedNumber;
        const std::int32_t status = nVOPXIFINDER100_getU32Attribute(handle, id, nullOutput ? nullptr : &value);
        // One id has a 32-bit value, after normalizing. The string attributes must be refused here
        // even for an open item.
        if (nullOutput || findItem(handle) == nullptr || normalized(id) != kAttrFixedValue) {
            FUZZ_CHECK(status == kStatusInvalidParameter, "32-bit attribute " + std::to_string(id) + " returned " +
                                                              std::to_string(status) + " for no value");
            FUZZ_CHECK(value == kUntouchedNumber, "32-bit value written on failure");
            return;
        }
        FUZZ_CHECK(status == kStatusSuccess, "32-bit attribute returned " + std::to_string(status));
        FUZZ_CHECK(value == kFixedValue, "32-bit attribute " + std::to_string(value));
    }

    // Strings handed out earlier still read as they did, until their list is closed.
    void rereadStrings() const
    {
        // Reads through the pointers kept from earlier calls without asking the module again, so
        // memory that was changed or released by work on other lists shows up here. A null pointer
        // means that string has not been read yet.
        for (const sList& list : lists_) {
            for (const sItem& item : list.items) {
                FUZZ_CHECK(item.modelPointer == nullptr || item.text.model == item.modelPointer, "model changed");
                FUZZ_CHECK(item.manufacturerPointer == nullptr || item.text.manufacturer == item.manufacturerPointer,
                           "manufacturer changed");
                FUZZ_CHECK(item.serialPointer == nullptr || item.text.serial == item.serialPointer, "serial changed");
            }
        }
    }

    void closeEverything()
    {
        while (!lists_.empty()) {
            nVOPXIFINDER100_closeList(lists_.front().handle);
            lists_.erase(lists_.begin());
            nFuzz::checkModuleLists(openHandles());
        }
        // Part numbers outlive their lists.
        for (std::size_t i = 0; i < partPointers_.size(); ++i) {
            FUZZ_CHECK(partTexts_[i] == partPointers_[i], "a part number changed after its list was closed");
        }
        const std::string report = nWinstandin::openHandlesReport();
        FUZZ_CHECK(report.empty(), report);
        const std::string sections = nWinstandin::criticalSectionsReport();
        FUZZ_CHECK(sections.empty(), sections);
    }

    FuzzedDataProvider& input_;
    // Describes the current machine and applies to the next open. Lists already open carry their
    // own copies of the texts.
    std::vector<sItemText> expected_;
    // In order of opening, the order checkModuleLists requires of the module's registry, so
    // entries are appended at the end and erased in place.
    std::vector<sList> lists_;
    std::vector<nVOPXIFINDER100_tListHandle> closedLists_;
    std::vector<nVOPXIFINDER100_tItemHandle> closedItems_;
    std::vector<const char*> partPointers_;
    std::vector<std::string> partTexts_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The machine is emptied at the end as well as at the start, so that nothing an input
    // allocates outlives it (libFuzzer runs an input again for its leak check when it does not).
    nWinstandin::reset();
    {
        FuzzedDataProvider input(data, size);
        tSession session(input);
        session.run();
    }
    nWinstandin::reset();
    return 0;
}
