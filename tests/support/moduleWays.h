// The two ways one test body drives the module: linked into the test program (the module's
// sources with the program's own runtime: natively over the stand-in, under Windows with the
// tests' posix-threads runtime) and loaded by path as a host loads the built module (dlopen or
// LoadLibrary, then its six entry points by name: under Wine the DLL as it ships, with its own
// runtime, entry point and lock). For programs linked with the module's sources.
#ifndef VOPXILUR_TESTS_SUPPORT_MODULEWAYS_H
#define VOPXILUR_TESTS_SUPPORT_MODULEWAYS_H

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>

#include "tests/support/loadedModule.h"
#include "tests/support/moduleFixture.h"
#include "toolkit/allocationHook/allocationHook.h"

#if defined(_WIN32)
#include <windows.h>

#include "tests/support/moduleAllocator.h"
#endif

namespace nSupport {

enum class tModuleWay { linked, loaded };

// The parameter of a test run both ways, and its name in the test's name.
inline auto bothWays()
{
    return ::testing::Values(tModuleWay::linked, tModuleWay::loaded);
}
inline std::string wayName(const ::testing::TestParamInfo<tModuleWay>& info)
{
    return info.param == tModuleWay::linked ? "Linked" : "Loaded";
}

// A machine fixture whose test runs through entry() in the way of its parameter. The loaded
// module is loaded after the machine is made and unloaded before it is cleared.
class tBothWaysFixture : public tMachineFixture, public ::testing::WithParamInterface<tModuleWay> {
protected:
    void SetUp() override
    {
        tMachineFixture::SetUp();
        if (GetParam() == tModuleWay::loaded) {
            loaded_ = std::make_unique<tLoadedModule>();
        }
    }
    void TearDown() override
    {
        loaded_.reset();
        tMachineFixture::TearDown();
    }

    bool linked() const { return GetParam() == tModuleWay::linked; }
    const nHost::sEntryPoints& entry() const { return loaded_ != nullptr ? loaded_->entry() : linked_; }

private:
    nHost::sEntryPoints linked_ = linkedEntryPoints();
    std::unique_ptr<tLoadedModule> loaded_;
};

// While it lives, the allocations the module makes in the calling thread fail from the
// `failAt`-th on (or only that one), whichever way it is driven. Natively through the one
// replaced operator new (the program links vopxilur_allocation_hook; it serves a loaded shared
// library too); under Windows through the allocator imports of the image that holds the
// module: the test program itself when linked, the DLL when loaded.
class tModuleShortage {
public:
    tModuleShortage(tModuleWay way, std::size_t failAt, nAllocationHook::tFailMode mode)
#if defined(_WIN32)
        : allocator_(GetModuleHandleA(way == tModuleWay::linked ? nullptr : nHost::moduleUnderTest().c_str())),
          window_(failAt, mode)
#else
        : window_(failAt, mode)
#endif
    {
#if !defined(_WIN32)
        static_cast<void>(way);
#endif
    }

    bool failed() const
    {
        return window_.failed();
    }

private:
#if defined(_WIN32)
    tModuleAllocator allocator_;
    tModuleAllocationWindow window_;
#else
    nAllocationHook::tAllocationWindow window_;
#endif
};

}  // namespace nSupport

#endif
