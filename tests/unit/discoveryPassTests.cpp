// The discovery pass for one row, called as the list assembly calls it; the table of
// supported models it walks; and the device information it makes of the values it read.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include <boost/make_shared.hpp>

#include "source/platform/deviceProperties.h"
#include "source/user/discovery.h"
#include "source/user/kModelDescriptors.h"
#include "tests/support/moduleFixture.h"

using nVOPXILUR_16_0::discoverDevices;
using nVOPXILUR_16_0::kModelDescriptors;
using nVOPXILUR_16_0::sModelDescriptor;
using nVOPXILUR_16_0::tDeviceList;

namespace {

class DiscoveryPass : public nSupport::tMachineFixture {};

TEST_F(DiscoveryPass, AppendsTheRowsDevicesBehindWhatTheListHolds)
{
    makeMachine(3);
    auto list = boost::make_shared<tDeviceList>();
    const nPlatform::tStatusBlock status = nPlatform::makeFreshStatus();
    discoverDevices(kModelDescriptors[1], list, status);
    ASSERT_EQ(list->size(), 1u);
    discoverDevices(kModelDescriptors[0], list, status);
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0]->modelDescriptor, &kModelDescriptors[1]);
    EXPECT_EQ((*list)[0]->commonInfo->serialNumber, "S1");
    EXPECT_EQ((*list)[1]->commonInfo->serialNumber, "S0");
    EXPECT_EQ((*list)[2]->commonInfo->serialNumber, "S2");
    EXPECT_EQ((*list)[2]->modelDescriptor, &kModelDescriptors[0]);
    // The pass keeps no reference of its own.
    EXPECT_EQ((*list)[0]->commonInfo.use_count(), 1);
    EXPECT_EQ(list->front().use_count(), 1);
    EXPECT_EQ(status.code, 0);
}

// An earlier error in the caller's record stops the pass too: see earlierErrorTests.
TEST_F(DiscoveryPass, DoesNothingForASkippedRowButRunsUnderAWarning)
{
    makeMachine(2);
    auto list = boost::make_shared<tDeviceList>();
    sModelDescriptor skipped = kModelDescriptors[0];
    skipped.skipDiscovery = 1;
    discoverDevices(skipped, list, nPlatform::makeFreshStatus());
    EXPECT_TRUE(list->empty());

    // A warning is no error: the pass runs.
    nPlatform::tStatusBlock warned = nPlatform::makeFreshStatus();
    nPlatform::setStatus(warned, kStatusPending, "vopxilur", "earlier", 1);
    discoverDevices(kModelDescriptors[0], list, warned);
    EXPECT_EQ(list->size(), 1u);
}

// The table as the module ships it: the two supported models in the order lists hold them,
// each with its part number, discovered, and both on one and the same interface class.
TEST(ModelDescriptors, AreTheTwoSupportedModelsOnOneClass)
{
    struct sExpectedRow {
        const char* modelName;
        const char* partNumber;
    };
    const sExpectedRow expected[] = {{"VO PXIe-9731", "350412-01"}, {"VO PXIe-9742", "350413-01"}};
    // {7d5fbccc-02cc-439c-a98d-ccded9360d4e}
    const GUID pxieClass = {0x7d5fbccc, 0x02cc, 0x439c, {0xa9, 0x8d, 0xcc, 0xde, 0xd9, 0x36, 0x0d, 0x4e}};
    ASSERT_EQ(nVOPXILUR_16_0::kModelDescriptorCount, std::size(expected));
    ASSERT_EQ(std::size(kModelDescriptors), std::size(expected));
    for (std::size_t row = 0; row < std::size(expected); ++row) {
        SCOPED_TRACE(row);
        EXPECT_STREQ(kModelDescriptors[row].modelName, expected[row].modelName);
        EXPECT_STREQ(kModelDescriptors[row].partNumber, expected[row].partNumber);
        EXPECT_EQ(kModelDescriptors[row].skipDiscovery, 0u);
        EXPECT_EQ(kModelDescriptors[row].interfaceClass, &nVOPXILUR_16_0::kPxieInterfaceClass);
    }
    EXPECT_TRUE(IsEqualGUID(nVOPXILUR_16_0::kPxieInterfaceClass, pxieClass));
}

// Where a device's values are read: the DeviceProperties key below its hardware key, the three
// values by these names, each into a buffer of 128 bytes.
TEST(DeviceProperties, AreTheNamedValuesOfTheNamedKeyIn128Bytes)
{
    EXPECT_STREQ(nPlatform::kDevicePropertiesKey, "DeviceProperties");
    EXPECT_STREQ(nPlatform::kModelNameValue, "modelName");
    EXPECT_STREQ(nPlatform::kManufacturerNameValue, "manufacturerName");
    EXPECT_STREQ(nPlatform::kSerialNumberValue, "serialNumber");
    EXPECT_EQ(nPlatform::kPropertyBufferSize, 128u);
    EXPECT_EQ(sizeof(nPlatform::tPropertyBuffer), 128u);
}

// A buffer of 128 bytes without a NUL gives 128 characters and no more, as a buffer with its
// NUL at 127 gives 127; the bytes after each buffer are never part of its text.
TEST(DeviceInformation, TextOfABufferNeverRunsPastIt)
{
    struct sBuffers {
        nPlatform::tPropertyBuffer buffer;
        char after[8];
    };
    sBuffers full{};
    std::memset(full.buffer, 'a', sizeof full.buffer);
    std::memset(full.after, 'z', sizeof full.after - 1);
    sBuffers terminated{};
    std::memset(terminated.buffer, 'b', sizeof terminated.buffer - 1);
    nPlatform::tPropertyBuffer empty = {};

    const nVOPXILUR_16_0::sCommonDeviceInfo info(full.buffer, terminated.buffer, empty);
    EXPECT_EQ(info.modelName, std::string(nPlatform::kPropertyBufferSize, 'a'));
    EXPECT_EQ(info.manufacturerName, std::string(nPlatform::kPropertyBufferSize - 1, 'b'));
    EXPECT_EQ(info.serialNumber, "");
}

}  // namespace
