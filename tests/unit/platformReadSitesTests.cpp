// Where a property read that fails records its failure, for the conditions a real machine
// produces: no hardware key, no DeviceProperties key, no value, a value too long.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "source/platform/tDeviceInterfaceIterator.h"
#include "source/user/kModelDescriptors.h"
#include "tests/support/recordedAt.h"
#include "toolkit/deviceTree/deviceTree.h"

using nCommon::kPxieInterfaceClass;
using nPlatform::makeFreshStatus;
using nPlatform::tDeviceInterfaceIterator;
using nPlatform::tPropertyBuffer;
using nPlatform::tStatusBlock;
using nValues::rawValue;
using nValues::stringValue;

namespace {

namespace nSite = nPlatform::nSite;

// Each shape gets a read one step further than the one before it, so each failure is met at a
// different site. The last three differ in the value alone.
enum class tDeviceShape { noHardwareKey, noPropertiesKey, noValue, valueTooLong, valueWithoutTerminator, fits };

struct sReadCase {
    const char* name;
    tDeviceShape shape;
    std::int32_t code;
    const nPlatform::sReportingSite* site;  // none when the read succeeds
};

class PropertyReadSites : public ::testing::TestWithParam<sReadCase> {
protected:
    void SetUp() override { tree_ = nDeviceTree::makeDeviceTree(); }
    void TearDown() override { tree_->clear(); }
    std::unique_ptr<nDeviceTree::tDeviceTree> tree_;
};

TEST_P(PropertyReadSites, RecordTheirCodeFileAndLine)
{
    const sReadCase& c = GetParam();
    const int device = tree_->addDevice();
    tree_->addInterface(device, kPxieInterfaceClass, true, "");
    switch (c.shape) {
        case tDeviceShape::noHardwareKey:
            break;
        case tDeviceShape::noPropertiesKey:
            tree_->addHardwareKey(device);
            break;
        case tDeviceShape::noValue:
            tree_->addDevicePropertiesKey(device);
            break;
        case tDeviceShape::valueTooLong:
            tree_->setProperty(device, "modelName", stringValue(std::string(128, 'm')));
            break;
        case tDeviceShape::valueWithoutTerminator:
            tree_->setProperty(device, "modelName", rawValue(REG_BINARY, std::string(128, 'm')));
            break;
        case tDeviceShape::fits:
            tree_->setProperty(device, "modelName", stringValue(std::string(127, 'm')));
            break;
    }

    tStatusBlock walkStatus = makeFreshStatus();
    const tDeviceInterfaceIterator interfaces(nVOPXILUR_16_0::kPxieInterfaceClass, walkStatus);
    ASSERT_TRUE(interfaces.isValid());
    EXPECT_EQ(walkStatus.code, 0);

    tStatusBlock status = makeFreshStatus();
    tPropertyBuffer buffer = {};
    interfaces.getProperty("modelName", buffer, status);
    EXPECT_EQ(status.code, c.code);
    if (c.site == nullptr) {
        EXPECT_STREQ(status.file, "");
        EXPECT_EQ(status.line, 0u);
        EXPECT_EQ(std::string(buffer), std::string(127, 'm'));
    } else {
        EXPECT_TRUE(nSupport::recordedAt(status, *c.site));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, PropertyReadSites,
    ::testing::Values(
        sReadCase{"NoHardwareKey", tDeviceShape::noHardwareKey, kStatusNotFound, &nSite::kOpenDevRegKeyFailed},
        sReadCase{"NoPropertiesKey", tDeviceShape::noPropertiesKey, kStatusNotFound, &nSite::kOpenKeyFailed},
        sReadCase{"NoValue", tDeviceShape::noValue, kStatusNotFound, &nSite::kQueryFailed},
        sReadCase{"ValueTooLong", tDeviceShape::valueTooLong, kStatusBufferTooSmall, &nSite::kValueTooLarge},
        sReadCase{"ValueWithoutTerminator", tDeviceShape::valueWithoutTerminator, kStatusBufferTooSmall,
                  &nSite::kUnterminatedValue},
        sReadCase{"Fits", tDeviceShape::fits, 0, nullptr}),
    [](const ::testing::TestParamInfo<sReadCase>& param) { return param.param.name; });

TEST(DeviceInterfaceIterator, NoInterfacesLeavesItInvalidWithoutAnError)
{
    auto tree = nDeviceTree::makeDeviceTree();
    tStatusBlock status = makeFreshStatus();
    const tDeviceInterfaceIterator interfaces(nVOPXILUR_16_0::kPxieInterfaceClass, status);
    EXPECT_FALSE(interfaces.isValid());
    EXPECT_EQ(status.code, 0);
}

}  // namespace
