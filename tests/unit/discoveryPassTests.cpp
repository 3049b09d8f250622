// The discovery pass for one row, called as the list assembly calls it.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "moduleFixture.h"
#include "user/discovery.h"

using nVOPXILUR_16_0::discoverDevices;
using nVOPXILUR_16_0::kModelDescriptors;
using nVOPXILUR_16_0::sModelDescriptor;
using nVOPXILUR_16_0::tDeviceList;

namespace {

class DiscoveryPass : public nTestSupport::tMachineFixture {};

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

TEST_F(DiscoveryPass, DoesNothingForASkippedRowOrAnErrorAlreadyRecorded)
{
    makeMachine(2);
    auto list = boost::make_shared<tDeviceList>();
    sModelDescriptor skipped = kModelDescriptors[0];
    skipped.skipDiscovery = 1;
    discoverDevices(skipped, list, nPlatform::makeFreshStatus());
    EXPECT_TRUE(list->empty());

    nPlatform::tStatusBlock failed = nPlatform::makeFreshStatus();
    nPlatform::setStatus(failed, kStatusBusy, "vopxilur", "earlier", 1);
    discoverDevices(kModelDescriptors[0], list, failed);
    EXPECT_TRUE(list->empty());
    EXPECT_STREQ(failed.file, "earlier");

    // A warning is no error: the pass runs.
    nPlatform::tStatusBlock warned = nPlatform::makeFreshStatus();
    nPlatform::setStatus(warned, kStatusPending, "vopxilur", "earlier", 1);
    discoverDevices(kModelDescriptors[0], list, warned);
    EXPECT_EQ(list->size(), 1u);
}

}  // namespace
