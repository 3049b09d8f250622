// Where a property read that fails records its failure, for the conditions a real machine
// produces: no hardware key, no DeviceProperties key, no value, a value too long.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "deviceTree/deviceTree.h"
#include "platform/tDeviceInterfaceIterator.h"
#include "user/sModelDescriptor.h"

using nPlatform::makeFreshStatus;
using nPlatform::tDeviceInterfaceIterator;
using nPlatform::tPropertyBuffer;
using nPlatform::tStatusBlock;
using nSimulation::kSupportedInterfaceClass;
using nSimulation::rawValue;
using nSimulation::stringValue;

namespace {

constexpr const char* kIteratorFile = "protons\\enumeration\\windows\\tDeviceInterfaceIterator";
constexpr const char* kRegistryKeyFile = "protons\\driver\\tWinRegistryKey";

enum class tDeviceShape { noHardwareKey, noPropertiesKey, noValue, valueTooLong, valueWithoutTerminator, fits };

struct sReadCase {
    const char* name;
    tDeviceShape shape;
    std::int32_t code;
    const char* file;
    std::uint32_t line;
};

class PropertyReadSites : public ::testing::TestWithParam<sReadCase> {
protected:
    void SetUp() override { tree_ = nSimulation::makeDeviceTree(); }
    void TearDown() override { tree_->clear(); }
    std::unique_ptr<nSimulation::tDeviceTree> tree_;
};

TEST_P(PropertyReadSites, RecordTheirCodeFileAndLine)
{
    const sReadCase& c = GetParam();
    const int device = tree_->addDevice();
    tree_->addInterface(device, kSupportedInterfaceClass, true, "");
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
    EXPECT_STREQ(status.file, c.file);
    EXPECT_EQ(status.line, c.line);
    if (c.code == 0) {
        EXPECT_EQ(std::string(buffer), std::string(127, 'm'));
    } else {
        EXPECT_STREQ(status.component, "vopxilur");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, PropertyReadSites,
    ::testing::Values(
        sReadCase{"NoHardwareKey", tDeviceShape::noHardwareKey, kStatusNotFound, kIteratorFile, 164},
        sReadCase{"NoPropertiesKey", tDeviceShape::noPropertiesKey, kStatusNotFound, kRegistryKeyFile, 316},
        sReadCase{"NoValue", tDeviceShape::noValue, kStatusNotFound, kRegistryKeyFile, 105},
        sReadCase{"ValueTooLong", tDeviceShape::valueTooLong, kStatusBufferTooSmall, kRegistryKeyFile, 100},
        sReadCase{"ValueWithoutTerminator", tDeviceShape::valueWithoutTerminator, kStatusBufferTooSmall, kIteratorFile,
                  171},
        sReadCase{"Fits", tDeviceShape::fits, 0, "", 0}),
    [](const ::testing::TestParamInfo<sReadCase>& param) { return param.param.name; });

TEST(DeviceInterfaceIterator, NoInterfacesLeavesItInvalidWithoutAnError)
{
    auto tree = nSimulation::makeDeviceTree();
    tStatusBlock status = makeFreshStatus();
    const tDeviceInterfaceIterator interfaces(nVOPXILUR_16_0::kPxieInterfaceClass, status);
    EXPECT_FALSE(interfaces.isValid());
    EXPECT_EQ(status.code, 0);
}

TEST(ModelDescriptors, AreTheTwoSupportedModelsOnOneClass)
{
    using nVOPXILUR_16_0::kModelDescriptors;
    EXPECT_STREQ(kModelDescriptors[0].modelName, "VO PXIe-9731");
    EXPECT_STREQ(kModelDescriptors[0].partNumber, "350412-01");
    EXPECT_STREQ(kModelDescriptors[1].modelName, "VO PXIe-9742");
    EXPECT_STREQ(kModelDescriptors[1].partNumber, "350413-01");
    EXPECT_EQ(kModelDescriptors[0].skipDiscovery, 0u);
    EXPECT_EQ(kModelDescriptors[1].skipDiscovery, 0u);
    EXPECT_EQ(kModelDescriptors[0].interfaceClass, kModelDescriptors[1].interfaceClass);
    EXPECT_TRUE(IsEqualGUID(*kModelDescriptors[0].interfaceClass, kSupportedInterfaceClass));
}

}  // namespace
