// Arbitrary registry values under the DeviceProperties key of a few devices, read by an open
// through the entry points. A model says which devices the open must list and with which
// strings:
//   a value is usable when it exists, is at most 128 bytes long and has a NUL within its
//   first 128 bytes (a value shorter than 128 bytes always has one: the buffer is
//   zero-filled); its text is its bytes before the first NUL, whatever its registry type;
//   a device is listed, once per present interface of the supported class, exactly when all
//   three values are usable and the model value's text equals a supported model name.
// Afterwards no list is open and no set or key is left open.
#include <fuzzer/FuzzedDataProvider.h>
#include "simulation/winstandin/control.h"

#include <array>
#include <cstdint>
#include <cstdio>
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
using nCommon::kPropertyValueNames;
constexpr std::size_t kBufferSize = nCommon::kPropertyBufferSize;
constexpr int kMostDevices = 4;

// Lengths at and around the buffer's size, and far beyond it.
constexpr std::array<std::size_t, 8> kLengths = {0, 1, 127, 128, 129, 255, 4096, 70000};
// Texts a value may begin with: the supported names and near misses.
constexpr std::array<const char*, 7> kPrefixes = {
    "", "VO PXIe-9731", "VO PXIe-9742", "vo pxie-9731", "VO PXIe-9731 ", "VO PXIe-974", "VO PXIe-97421",
};
constexpr std::array<DWORD, 7> kTypes = {REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_BINARY, REG_DWORD, REG_NONE, 0x7777};

struct sValue {
    bool present = false;
    DWORD type = REG_NONE;
    std::vector<std::uint8_t> bytes;
};

struct sDevice {
    int presentInterfaces = 0;
    int absentInterfaces = 0;
    int unrelatedInterfaces = 0;
    bool hardwareKeyOnly = false;
    bool emptyPropertiesKey = false;
    std::array<sValue, 3> values;
};

sValue makeValue(FuzzedDataProvider& input)
{
    sValue value;
    value.present = input.ConsumeIntegral<std::uint8_t>() % 8 != 0;
    if (!value.present) {
        return value;
    }
    value.type = input.ConsumeBool() ? kTypes[input.ConsumeIntegralInRange<std::size_t>(0, kTypes.size() - 1)]
                                     : input.ConsumeIntegral<DWORD>();
    const std::size_t length = input.ConsumeBool()
                                   ? kLengths[input.ConsumeIntegralInRange<std::size_t>(0, kLengths.size() - 1)]
                                   : input.ConsumeIntegralInRange<std::size_t>(0, 300);
    const std::string prefix = kPrefixes[input.ConsumeIntegralInRange<std::size_t>(0, kPrefixes.size() - 1)];
    // After the prefix: a NUL or not, then bytes from the input, then a filler byte.
    const bool terminated = input.ConsumeBool();
    const std::uint8_t filler = input.ConsumeIntegral<std::uint8_t>();
    value.bytes.assign(prefix.begin(), prefix.end());
    if (terminated) {
        value.bytes.push_back(0);
    }
    const std::size_t taken = input.ConsumeIntegralInRange<std::size_t>(0, 160);
    const std::vector<std::uint8_t> tail = input.ConsumeBytes<std::uint8_t>(taken);
    value.bytes.insert(value.bytes.end(), tail.begin(), tail.end());
    value.bytes.resize(length, filler);
    return value;
}

sDevice makeDevice(FuzzedDataProvider& input)
{
    sDevice device;
    const std::uint8_t shape = input.ConsumeIntegral<std::uint8_t>();
    device.presentInterfaces = shape % 3;  // 0, 1 or 2
    device.absentInterfaces = (shape >> 2) % 2;
    device.unrelatedInterfaces = (shape >> 3) % 2;
    device.hardwareKeyOnly = ((shape >> 4) & 1) != 0;
    device.emptyPropertiesKey = ((shape >> 5) & 1) != 0;
    for (sValue& value : device.values) {
        value = makeValue(input);
    }
    return device;
}

void buildMachine(const std::vector<sDevice>& devices)
{
    std::unique_ptr<nDeviceTree::tDeviceTree> tree = nDeviceTree::makeDeviceTree();
    for (const sDevice& device : devices) {
        const int node = tree->addDevice();
        nFuzz::addInterfaces(*tree, node, device.presentInterfaces, device.absentInterfaces,
                             device.unrelatedInterfaces);
        if (device.hardwareKeyOnly) {
            tree->addHardwareKey(node);
        }
        if (device.emptyPropertiesKey) {
            tree->addDevicePropertiesKey(node);
        }
        for (std::size_t v = 0; v < std::size(kPropertyValueNames); ++v) {
            if (device.values[v].present) {
                tree->setProperty(node, kPropertyValueNames[v], {device.values[v].type, device.values[v].bytes});
            }
        }
    }
}

bool usable(const sValue& value)
{
    if (!value.present || value.bytes.size() > kBufferSize) {
        return false;
    }
    return value.bytes.size() < kBufferSize || std::memchr(value.bytes.data(), 0, kBufferSize) != nullptr;
}

std::string textOf(const sValue& value)
{
    std::string text(value.bytes.begin(), value.bytes.end());
    return text.substr(0, text.find('\0'));
}

struct sItem {
    std::string model;
    std::string manufacturer;
    std::string serial;
    const char* partNumber;
};

std::vector<sItem> expectedItems(const std::vector<sDevice>& devices)
{
    std::vector<sItem> items;
    for (std::size_t row = 0; row < std::size(kModelDescriptors); ++row) {
        for (const sDevice& device : devices) {
            if (!usable(device.values[0]) || !usable(device.values[1]) || !usable(device.values[2]) ||
                textOf(device.values[0]) != kModelDescriptors[row].modelName) {
                continue;
            }
            for (int i = 0; i < device.presentInterfaces; ++i) {
                items.push_back({textOf(device.values[0]), textOf(device.values[1]), textOf(device.values[2]),
                                 kModelDescriptors[row].partNumber});
            }
        }
    }
    return items;
}

std::string readString(nVOPXIFINDER100_tItemHandle item, std::uint32_t id)
{
    const char* text = nullptr;
    const std::int32_t status = nVOPXIFINDER100_getStringAttribute(item, id, &text);
    FUZZ_CHECK(status == kStatusSuccess && text != nullptr,
               "string attribute " + std::to_string(id) + " returned " + std::to_string(status));
    return text;
}

std::string printable(const std::string& text)
{
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += c;
        } else {
            char escaped[8];
            static_cast<void>(std::snprintf(escaped, sizeof escaped, "\\x%02X", byte));
            shown += escaped;
        }
    }
    return "\"" + shown + "\" (" + std::to_string(text.size()) + " bytes)";
}

void checkEqual(const std::string& got, const std::string& expected, const char* what, std::uint32_t index)
{
    FUZZ_CHECK(got == expected, std::string(what) + " of item " + std::to_string(index) + ": " + printable(got) +
                                    ", expected " + printable(expected));
}

// One machine made from the input, opened, read item by item against the model, and closed.
void openMachineOf(FuzzedDataProvider& input)
{
    std::vector<sDevice> devices(static_cast<std::size_t>(input.ConsumeIntegralInRange<int>(1, kMostDevices)));
    for (sDevice& device : devices) {
        device = makeDevice(input);
    }
    buildMachine(devices);
    const std::vector<sItem> expected = expectedItems(devices);

    std::uint32_t count = 0xA5A5A5A5;
    nVOPXIFINDER100_tListHandle list = nullptr;
    const std::int32_t status = nVOPXIFINDER100_openList(&count, &list);
    FUZZ_CHECK(status == kStatusSuccess, "open returned " + std::to_string(status));
    FUZZ_CHECK(count == expected.size(),
               "open listed " + std::to_string(count) + " items, expected " + std::to_string(expected.size()));
    FUZZ_CHECK((list == nullptr) == (count == 0), "list handle and item count disagree");
    for (std::uint32_t index = 0; index < count; ++index) {
        nVOPXIFINDER100_tItemHandle item = nullptr;
        FUZZ_CHECK(nVOPXIFINDER100_getNthItem(list, index, &item) == kStatusSuccess, "getNthItem");
        checkEqual(readString(item, kAttrModelName), expected[index].model, "model", index);
        checkEqual(readString(item, kAttrManufacturerName), expected[index].manufacturer, "manufacturer", index);
        checkEqual(readString(item, kAttrSerialNumber), expected[index].serial, "serial", index);
        checkEqual(readString(item, kAttrPartNumber), expected[index].partNumber, "part number", index);
    }
    nFuzz::checkModuleLists(count == 0 ? std::vector<const void*>{} : std::vector<const void*>{list});
    nVOPXIFINDER100_closeList(list);
    nFuzz::checkModuleLists({});
    nFuzz::checkNoWindowsHandleOpen();
}

}  // namespace

// The machine is emptied at the end as well as at the start, so that nothing an input
// allocates outlives it (libFuzzer runs an input again for its leak check when it does not).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    nWinstandin::reset();
    FuzzedDataProvider input(data, size);
    openMachineOf(input);
    nWinstandin::reset();
    return 0;
}
