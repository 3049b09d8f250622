// A machine with a few supported devices and access to the module's state, for tests linked
// with the module's sources.
#ifndef VOPXILUR_TESTS_SUPPORT_MODULEFIXTURE_H
#define VOPXILUR_TESTS_SUPPORT_MODULEFIXTURE_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <vopxilur/vopxilur.h>
#include "source/platform/moduleLock.h"
#include "source/user/cLurSessionManager.h"
#include "source/user/moduleState.h"
#include "tests/support/loadedModule.h"
#include "toolkit/deviceTree/deviceTree.h"

#if !defined(_WIN32)
#include "simulation/winstandin/control.h"
#endif

namespace nSupport {

// Checks, with the lock held, that the count and the manager agree with the registry of lists.
// Natively it first checks that no call left the module lock (or any critical section) held or
// misused: between calls every section is free.
inline void expectModuleInvariants()
{
    using nVOPXILUR_16_0::gOpenListCount;
    using nVOPXILUR_16_0::gSessionManager;
#if !defined(_WIN32)
    EXPECT_EQ(nWinstandin::criticalSectionsReport(), "") << "a call left a critical section held or misused one";
#endif
    const nPlatform::tModuleLockGuard lock;
    const std::size_t registered = gSessionManager == nullptr ? 0 : gSessionManager->openLists.size();
    EXPECT_EQ(gOpenListCount, registered);
    EXPECT_EQ(gSessionManager != nullptr, gOpenListCount > 0);
}

// The entry points of the module linked into this program, for the host's walk (readAllItems).
inline nHost::sEntryPoints linkedEntryPoints()
{
    return {&nVOPXIFINDER100_openList,           &nVOPXIFINDER100_closeList,
            &nVOPXIFINDER100_getNthItem,         &nVOPXIFINDER100_getU32Attribute,
            &nVOPXIFINDER100_getStringAttribute, &nVOPXIFINDER100_getControllerIDSELMap};
}

inline std::size_t openListCount()
{
    return nVOPXILUR_16_0::gOpenListCount;
}

class tMachineFixture : public ::testing::Test {
protected:
    // A machine of `devices` supported devices with serials "S0", "S1", ...: the even ones of
    // the first model, the odd ones of the second.
    void makeMachine(int devices)
    {
        for (int i = 0; i < devices; ++i) {
            nDeviceTree::addSupportedDevice(*tree_, i % 2 == 0 ? "VO PXIe-9731" : "VO PXIe-9742", "Vendor",
                                            "S" + std::to_string(i));
        }
    }

    nVOPXIFINDER100_tListHandle openExpecting(std::uint32_t expectedCount)
    {
        std::uint32_t count = 0;
        nVOPXIFINDER100_tListHandle list = nullptr;
        EXPECT_EQ(nVOPXIFINDER100_openList(&count, &list), 0);
        EXPECT_EQ(count, expectedCount);
        return list;
    }

    // The string `id` of the item at `index` of an open list ("<null>" for none); a failing
    // call fails the test.
    static std::string itemString(nVOPXIFINDER100_tListHandle list, std::uint32_t index, std::uint32_t id)
    {
        nVOPXIFINDER100_tItemHandle item = nullptr;
        const char* value = nullptr;
        EXPECT_EQ(nVOPXIFINDER100_getNthItem(list, index, &item), 0);
        EXPECT_EQ(nVOPXIFINDER100_getStringAttribute(item, id, &value), 0);
        return value != nullptr ? value : "<null>";
    }

    void SetUp() override
    {
        tree_ = nDeviceTree::makeDeviceTree();
        ASSERT_EQ(openListCount(), 0u) << "an earlier test left a list open";
    }

    void TearDown() override
    {
        expectModuleInvariants();
        tree_->clear();
    }

    std::unique_ptr<nDeviceTree::tDeviceTree> tree_;
};

}  // namespace nSupport

#endif
