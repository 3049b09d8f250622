// The walk of the supported class from outside the module (common/classWalk.h), on machines
// made through the device tree: natively on the stand-in and under Wine on real device nodes.
// What the tools conclude rests on it telling "no key" and "no value" from a failed read, and
// on the bytes it reads being exactly the stored ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/common/classWalk.h"
#include "toolkit/deviceTree/deviceTree.h"
#include "values/text.h"

using namespace std::string_literals;
using nCommon::kPxieInterfaceClass;
using nCommon::tClassWalk;
using nCommon::tKeysOpened;
using nCommon::tValueOutcome;

namespace {

class ClassWalk : public ::testing::Test {
protected:
    void SetUp() override { tree_ = nDeviceTree::makeDeviceTree(); }
    void TearDown() override { tree_->clear(); }

    std::unique_ptr<nDeviceTree::tDeviceTree> tree_;
};

// Every interface or the present ones, in enumeration order, each with what identifies it.
TEST_F(ClassWalk, EnumeratesAllOrThePresentInterfacesAndIdentifiesEach)
{
    const int first = tree_->addDevice();
    tree_->addInterface(first, kPxieInterfaceClass, true, "");
    const int second = tree_->addDevice();
    tree_->addInterface(second, kPxieInterfaceClass, false, "port0");
    tree_->addInterface(second, kPxieInterfaceClass, true, "port1");
    tree_->addInterface(second, nDeviceTree::kUnrelatedInterfaceClass, true, "");

    tClassWalk all(tClassWalk::tWhich::all);
    ASSERT_FALSE(all.failure().failed()) << all.failure().text();
    const std::vector<nCommon::sFoundInterface> every = all.rest();
    EXPECT_FALSE(all.failure().failed()) << "the end of the enumeration is no failure: " << all.failure().text();
    ASSERT_EQ(every.size(), 3U);
    const char* const references[] = {"", "port0", "port1"};
    for (std::size_t i = 0; i < every.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(every[i].failure.failed()) << every[i].failure.text();
        EXPECT_EQ(nValues::asciiLower(every[i].instanceId), i == 0 ? "root\\vopxisim\\0000" : "root\\vopxisim\\0001");
        EXPECT_EQ(nValues::asciiLower(every[i].reference()), references[i]);
        EXPECT_EQ(nValues::asciiLower(every[i].path).rfind("\\\\?\\root#vopxisim#000", 0), 0U) << every[i].path;
    }

    tClassWalk present(tClassWalk::tWhich::present);
    const std::vector<nCommon::sFoundInterface> seen = present.rest();
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[0].path, every[0].path);
    EXPECT_EQ(seen[1].path, every[2].path);
}

// How the two keys of the first device open, for each way a device may have them.
struct sKeysCase {
    const char* name;
    void (*make)(nDeviceTree::tDeviceTree& tree, int device);
    const char* failedCall;  // null: none
    tKeysOpened outcome;
    DWORD error;
};

const sKeysCase kKeysCases[] = {
    {"Both", [](nDeviceTree::tDeviceTree& tree, int device) { tree.addDevicePropertiesKey(device); }, nullptr,
     tKeysOpened::both, 0},
    {"NoHardwareKey", [](nDeviceTree::tDeviceTree& /*tree*/, int /*device*/) {}, "SetupDiOpenDevRegKey",
     tKeysOpened::noHardwareKey, static_cast<DWORD>(ERROR_KEY_DOES_NOT_EXIST)},
    {"NoDevicePropertiesKey", [](nDeviceTree::tDeviceTree& tree, int device) { tree.addHardwareKey(device); },
     "RegOpenKeyExA", tKeysOpened::noDevicePropertiesKey, static_cast<DWORD>(ERROR_FILE_NOT_FOUND)},
    {"RefusedIsAFailure", [](nDeviceTree::tDeviceTree& tree, int device) { tree.denyDevicePropertiesReads(device); },
     "RegOpenKeyExA", tKeysOpened::failed, static_cast<DWORD>(ERROR_ACCESS_DENIED)},
};

class DeviceKeys : public ClassWalk, public ::testing::WithParamInterface<sKeysCase> {};

TEST_P(DeviceKeys, OpenAsTheTableSays)
{
    const int device = tree_->addDevice();
    tree_->addInterface(device, kPxieInterfaceClass, true, "");
    GetParam().make(*tree_, device);
    tClassWalk walk(tClassWalk::tWhich::present);
    nCommon::sFoundInterface found;
    ASSERT_TRUE(walk.next(found)) << walk.failure().text();
    const nCommon::sDeviceKeys keys = nCommon::openDeviceKeys(walk.set(), found.device);
    EXPECT_EQ(keys.outcome, GetParam().outcome);
    if (GetParam().failedCall == nullptr) {
        EXPECT_FALSE(keys.failure.failed()) << keys.failure.text();
    } else {
        EXPECT_STREQ(keys.failure.call, GetParam().failedCall);
        EXPECT_EQ(keys.failure.error, GetParam().error);
    }
    EXPECT_EQ(keys.properties.valid(), GetParam().outcome == tKeysOpened::both);
    EXPECT_EQ(keys.hardware.valid(), GetParam().outcome != tKeysOpened::noHardwareKey);

    const nCommon::sDeviceKeys hardwareOnly =
        nCommon::openDeviceKeys(walk.set(), found.device, nCommon::tKeyDepth::hardwareKey);
    EXPECT_EQ(hardwareOnly.outcome, GetParam().outcome == tKeysOpened::noHardwareKey ? tKeysOpened::noHardwareKey
                                                                                     : tKeysOpened::hardwareOnly);
    EXPECT_FALSE(hardwareOnly.properties.valid());
}

// The row's name becomes part of the test's name, so it must be unique and hold only characters
// that GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Devices, DeviceKeys, ::testing::ValuesIn(kKeysCases),
                         [](const ::testing::TestParamInfo<sKeysCase>& param) { return param.param.name; });

// A value read exactly as stored, and as the module reads it into a buffer of its size.
TEST_F(ClassWalk, ReadsAValueExactlyOrIntoABuffer)
{
    const int device = tree_->addDevice();
    tree_->addInterface(device, kPxieInterfaceClass, true, "");
    tree_->setProperty(device, "unterminated", nValues::rawValue(REG_SZ, "VO"));
    tree_->setProperty(device, "binary", nValues::rawValue(REG_BINARY, "\x00\xff"s));
    tree_->setProperty(device, "long", nValues::stringValue(std::string(130, 'x')));
    tClassWalk walk(tClassWalk::tWhich::present);
    nCommon::sFoundInterface found;
    ASSERT_TRUE(walk.next(found)) << walk.failure().text();
    const nCommon::sDeviceKeys keys = nCommon::openDeviceKeys(walk.set(), found.device);
    ASSERT_EQ(keys.outcome, tKeysOpened::both) << keys.failure.text();
    const HKEY properties = keys.properties.get();

    const nCommon::sValueRead unterminated = nCommon::readExactValue(properties, "unterminated");
    EXPECT_EQ(unterminated.outcome, tValueOutcome::read);
    EXPECT_EQ(unterminated.value, nValues::rawValue(REG_SZ, "VO")) << "no NUL may be added";
    const nCommon::sValueRead binary = nCommon::readExactValue(properties, "binary");
    EXPECT_EQ(binary.value, nValues::rawValue(REG_BINARY, "\x00\xff"s));
    const nCommon::sValueRead missing = nCommon::readExactValue(properties, "absent");
    EXPECT_EQ(missing.outcome, tValueOutcome::missing);
    EXPECT_FALSE(missing.failure.failed());
    EXPECT_EQ(nCommon::readExactValue(properties, "long").value.bytes.size(), 131U);

    const nCommon::sValueRead tooLong = nCommon::readValueInto(properties, "long", 128);
    EXPECT_EQ(tooLong.outcome, tValueOutcome::tooLong);
    EXPECT_EQ(tooLong.size, 131U);
    const nCommon::sValueRead fits = nCommon::readValueInto(properties, "unterminated", 128);
    EXPECT_EQ(fits.outcome, tValueOutcome::read);
    EXPECT_EQ(fits.size, 2U);
    ASSERT_EQ(fits.value.bytes.size(), 128U);
    EXPECT_EQ(fits.value.bytes[0], 'V');
    EXPECT_EQ(fits.value.bytes[1], 'O');
    EXPECT_EQ(fits.value.bytes[2], 0) << "the rest of the buffer stays zero";
    EXPECT_EQ(fits.value.bytes[127], 0);
}

// A device's registry property read exactly as stored, whatever its length (the first call
// only asks the size); one the device does not have is missing, not a failure.
TEST_F(ClassWalk, ReadsARegistryPropertyExactly)
{
    const int device = tree_->addDevice();
    tree_->addInterface(device, kPxieInterfaceClass, true, "");
    const std::string longLocation(300, 'l');
    tree_->setRegistryProperty(device, SPDRP_LOCATION_INFORMATION, nValues::stringValue(longLocation));
    tree_->setRegistryProperty(device, SPDRP_DEVICEDESC, nValues::rawValue(REG_SZ, "VO"));
    tClassWalk walk(tClassWalk::tWhich::present);
    nCommon::sFoundInterface found;
    ASSERT_TRUE(walk.next(found)) << walk.failure().text();

    const nCommon::sValueRead location =
        nCommon::readRegistryProperty(walk.set(), found.device, SPDRP_LOCATION_INFORMATION);
    EXPECT_EQ(location.outcome, tValueOutcome::read) << location.failure.text();
    EXPECT_EQ(location.value, nValues::stringValue(longLocation));
    EXPECT_EQ(location.size, 301U);
    const nCommon::sValueRead description = nCommon::readRegistryProperty(walk.set(), found.device, SPDRP_DEVICEDESC);
    EXPECT_EQ(description.value, nValues::rawValue(REG_SZ, "VO")) << "no NUL may be added";
    const nCommon::sValueRead missing = nCommon::readRegistryProperty(walk.set(), found.device, SPDRP_FRIENDLYNAME);
    EXPECT_EQ(missing.outcome, tValueOutcome::missing);
    EXPECT_FALSE(missing.failure.failed());
}

}  // namespace
