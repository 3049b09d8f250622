// The Windows calls of an open, in order, from the stand-in's record of calls: for a machine with
// one device of each kind that the discovery pass tells apart, the calls made for each device
// (with the key and value names, scope, rights and results), and the calls of each row's
// enumeration itself. A call that the order does not prescribe (a read after a failed one, a key
// opened in another scope or with more rights, a close of a key that never opened) shows here
// even where the list comes out the same. The module's walk without the module makes the same
// calls.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "simulation/winstandin/control.h"
#include "tests/support/moduleFixture.h"
#include "toolkit/moduleWalk/moduleWalk.h"

namespace {

using tCalls = std::vector<std::string>;

const std::string kEnumerated = "SetupDiEnumDeviceInterfaces";
const std::string kDetail = "SetupDiGetDeviceInterfaceDetailA fails 122";  // no buffer: only the device is wanted
const std::string kOpenHardwareKey = "SetupDiOpenDevRegKey global DIREG_DEV access 0x20019";
const std::string kOpenProperties = "RegOpenKeyExA DeviceProperties access 0x20019";
const std::string kCloseProperties = "RegCloseKey DeviceProperties";
const std::string kCloseHardwareKey = "RegCloseKey hardware key";

// One property read: the device, its hardware key, DeviceProperties, the query, the closes.
tCalls read(const std::string& value, const std::string& outcome = "")
{
    return {kDetail,          kOpenHardwareKey, kOpenProperties, "RegQueryValueExA " + value + outcome,
            kCloseProperties, kCloseHardwareKey};
}

tCalls operator+(tCalls left, const tCalls& right)
{
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// The visit of one interface by one row: enumerated, then its reads.
tCalls visit(const tCalls& reads)
{
    return tCalls{kEnumerated} + reads;
}

const std::string kMissing = " fails 2";
const std::string kTooLong = " fails 234";
const std::string kFailing = " fails 31";
// The query succeeds, but the value fills the buffer without a NUL.
const std::string kUnterminated;

const tCalls kOnlyTheModel = visit(read("modelName"));
const tCalls kAllThree = visit(read("modelName") + read("manufacturerName") + read("serialNumber"));
const tCalls kNoHardwareKey = visit({kDetail, kOpenHardwareKey + " fails 0xe0000204"});
const tCalls kNoDeviceProperties = visit({kDetail, kOpenHardwareKey, kOpenProperties + kMissing, kCloseHardwareKey});

constexpr const char* kFirstModel = "VO PXIe-9731";
constexpr const char* kSecondModel = "VO PXIe-9742";

// A device of the first model whose value `broken` is missing (outcome kMissing), too long
// (kTooLong) or fails to be read (kFailing).
void firstModelWith(nDeviceTree::tDeviceTree& tree, const std::string& broken, const std::string& outcome)
{
    const int device = tree.addDevice();
    tree.addInterface(device, nCommon::kPxieInterfaceClass, true, "");
    const std::string values[][2] = {
        {"modelName", kFirstModel}, {"manufacturerName", "Vendor"}, {"serialNumber", "S" + std::to_string(device)}};
    for (const auto& value : values) {
        if (value[0] != broken || outcome == kFailing) {
            tree.setProperty(device, value[0], nValues::stringValue(value[1]));
        } else if (outcome == kTooLong) {
            tree.setProperty(device, value[0], nValues::stringValue(std::string(128, 'x')));
        } else if (outcome == kUnterminated) {
            tree.setProperty(device, value[0], nValues::rawValue(REG_SZ, std::string(128, 'u')));
        }
    }
    if (outcome == kFailing) {
        ASSERT_TRUE(nWinstandin::failValueQueries(device, broken, ERROR_GEN_FAILURE));
    }
}

// The reads of a first-model device whose value `broken` ends with `outcome`: each read stops
// the device at the first failure.
tCalls firstRowReads(const std::string& broken, const std::string& outcome)
{
    tCalls reads;
    for (const char* value : {"modelName", "manufacturerName", "serialNumber"}) {
        if (value == broken) {
            return visit(reads + read(value, outcome));
        }
        reads = reads + read(value);
    }
    return visit(reads);
}

struct sKind {
    std::string name;
    std::function<void(nDeviceTree::tDeviceTree& tree)> make;
    tCalls calls;  // for the device: row 0's visit, then row 1's
};

// A first-model device whose value `broken` ends with `outcome`: row 0 reads up to that value;
// row 1 reads the model name only, unless that is the value broken.
sKind brokenValue(const std::string& broken, const std::string& outcome, const char* what)
{
    const tCalls secondRow = broken == "modelName" ? firstRowReads(broken, outcome) : kOnlyTheModel;
    return {broken + " " + what,
            [broken, outcome](nDeviceTree::tDeviceTree& tree) { firstModelWith(tree, broken, outcome); },
            firstRowReads(broken, outcome) + secondRow};
}

// One device of each kind the discovery pass tells apart, in this order.
std::vector<sKind> everyKindOfDevice()
{
    return {
        {"supported, first model",
         [](nDeviceTree::tDeviceTree& tree) { nDeviceTree::addSupportedDevice(tree, kFirstModel, "Vendor", "A"); },
         kAllThree + kOnlyTheModel},
        {"supported, second model",
         [](nDeviceTree::tDeviceTree& tree) { nDeviceTree::addSupportedDevice(tree, kSecondModel, "Vendor", "B"); },
         kOnlyTheModel + kAllThree},
        {"unsupported model",
         [](nDeviceTree::tDeviceTree& tree) { nDeviceTree::addSupportedDevice(tree, "VO PXIe-1000", "Vendor", "C"); },
         kOnlyTheModel + kOnlyTheModel},
        {"no hardware key",
         [](nDeviceTree::tDeviceTree& tree) {
             tree.addInterface(tree.addDevice(), nCommon::kPxieInterfaceClass, true, "");
         },
         kNoHardwareKey + kNoHardwareKey},
        {"no DeviceProperties key",
         [](nDeviceTree::tDeviceTree& tree) {
             const int device = tree.addDevice();
             tree.addInterface(device, nCommon::kPxieInterfaceClass, true, "");
             tree.addHardwareKey(device);
         },
         kNoDeviceProperties + kNoDeviceProperties},
        brokenValue("modelName", kMissing, "missing"),
        brokenValue("manufacturerName", kMissing, "missing"),
        brokenValue("serialNumber", kMissing, "missing"),
        brokenValue("modelName", kTooLong, "too long"),
        brokenValue("manufacturerName", kTooLong, "too long"),
        brokenValue("serialNumber", kTooLong, "too long"),
        brokenValue("modelName", kFailing, "read fails"),
        brokenValue("manufacturerName", kFailing, "read fails"),
        brokenValue("serialNumber", kFailing, "read fails"),
        brokenValue("modelName", kUnterminated, "without a NUL"),
        brokenValue("manufacturerName", kUnterminated, "without a NUL"),
        brokenValue("serialNumber", kUnterminated, "without a NUL"),
    };
}

// A machine of everyKindOfDevice(), for as long as it lives.
std::unique_ptr<nDeviceTree::tDeviceTree> machineOf(const std::vector<sKind>& kinds)
{
    std::unique_ptr<nDeviceTree::tDeviceTree> tree = nDeviceTree::makeDeviceTree();
    for (const sKind& kind : kinds) {
        kind.make(*tree);
    }
    return tree;
}

TEST(CallSequence, EachKindOfDeviceGetsExactlyTheCallsOfTheOrder)
{
    const std::vector<sKind> kinds = everyKindOfDevice();
    const std::unique_ptr<nDeviceTree::tDeviceTree> tree = machineOf(kinds);

    nWinstandin::recordCalls(true);
    std::uint32_t count = 0;
    nVOPXIFINDER100_tListHandle list = nullptr;
    EXPECT_EQ(nVOPXIFINDER100_openList(&count, &list), 0);
    const std::vector<nWinstandin::sRecordedCall> record = nWinstandin::recordedCalls();
    nWinstandin::recordCalls(false);
    EXPECT_EQ(count, 2u);
    nVOPXIFINDER100_closeList(list);

    // A call that names no device (a key never handed out, say) belongs to the device whose
    // calls it follows, up to the next enumeration; the class enumeration, its end and the
    // set's destruction belong to the row.
    std::vector<tCalls> perDevice(kinds.size());
    tCalls rows;
    int current = -1;
    for (const nWinstandin::sRecordedCall& call : record) {
        const bool rowCall = call.call == nWinstandin::tCall::setupDiGetClassDevs ||
                             call.call == nWinstandin::tCall::setupDiDestroyDeviceInfoList ||
                             call.call == nWinstandin::tCall::setupDiEnumDeviceInterfaces;
        // A row's call sets the device it names (none for all but a successful enumeration).
        if (rowCall || call.device >= 0) {
            current = call.device;
        }
        if (current < 0) {
            rows.push_back(call.text);
        } else {
            ASSERT_LT(static_cast<std::size_t>(current), perDevice.size()) << call.text;
            perDevice[static_cast<std::size_t>(current)].push_back(call.text);
        }
    }
    for (std::size_t device = 0; device < kinds.size(); ++device) {
        EXPECT_EQ(perDevice[device], kinds[device].calls) << kinds[device].name;
    }
    const tCalls row = {"SetupDiGetClassDevsA flags 0x12", kEnumerated + " fails 259", "SetupDiDestroyDeviceInfoList"};
    EXPECT_EQ(rows, row + row);
    EXPECT_EQ(nWinstandin::openHandlesReport(), "");
    tree->clear();
}

// Each call `run` makes as the stand-in records it: its name, the device it concerns and what
// it named and how it ended.
tCalls recordedCallsOf(const std::function<void()>& run)
{
    nWinstandin::recordCalls(true);
    run();
    tCalls calls;
    for (const nWinstandin::sRecordedCall& call : nWinstandin::recordedCalls()) {
        calls.push_back("device " + std::to_string(call.device) + ": " + call.text);
    }
    nWinstandin::recordCalls(false);
    return calls;
}

// The module's walk without the module (toolkit/moduleWalk, which the benchmarks measure an open
// against and the device-tree tests see machines through) makes the calls of an open, call for
// call, on the machine with every kind of device: a change to either shows here.
TEST(CallSequence, TheWalkWithoutTheModuleMakesExactlyTheCallsOfAnOpen)
{
    const std::unique_ptr<nDeviceTree::tDeviceTree> tree = machineOf(everyKindOfDevice());
    std::uint32_t count = 0;
    nVOPXIFINDER100_tListHandle list = nullptr;
    const tCalls module = recordedCallsOf([&count, &list] { EXPECT_EQ(nVOPXIFINDER100_openList(&count, &list), 0); });
    nVOPXIFINDER100_closeList(list);
    std::size_t listed = 0;
    const tCalls mirror = recordedCallsOf([&listed] { listed = nModuleWalk::discoveryPass(); });

    EXPECT_EQ(listed, count);
    EXPECT_EQ(mirror.size(), module.size());
    for (std::size_t i = 0; i < module.size() && i < mirror.size(); ++i) {
        if (mirror[i] != module[i]) {
            ADD_FAILURE() << "call " << i << " of " << module.size() << ": the module made \"" << module[i]
                          << "\", the walk without it \"" << mirror[i] << "\"";
            break;
        }
    }
    EXPECT_GT(module.size(), 100u);
    EXPECT_EQ(nWinstandin::openHandlesReport(), "");
    tree->clear();
}

}  // namespace
