// vopxi-devsim on Windows (Wine): a machine description made into device nodes, seen by the
// real module through vopxi-find, listed, refused when faulty, and removed.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <sstream>

#include "tests/support/importHook.h"
#include "tests/support/loadedModule.h"
#include "tests/tools/toolRun.h"
#include "toolkit/host/hostPath.h"
#include "tools/devsim/devsim.h"
#include "tools/find/command.h"

namespace {

using nTools::devsim;
using nTools::sRun;

// The serial numbers the module finds, in listing order.
std::string foundSerials()
{
    std::string serials;
    for (const nSupport::sItem& item : nTools::listedByModule()) {
        serials += item.serial + " ";
    }
    return serials;
}

class Devsim : public ::testing::Test {
protected:
    void TearDown() override { devsim({"clear"}); }
    const std::string chassis_ = nHost::testData("examples/chassis.json");
};

TEST_F(Devsim, LoadsTheExampleChassisForTheModule)
{
    const sRun load = devsim({"load", chassis_});
    ASSERT_EQ(load.exit, nDevsim::kExitSuccess) << load.err;
    EXPECT_EQ(load.out, "vopxi-devsim: loaded 7 devices from " + chassis_ + "\n");
    EXPECT_EQ(foundSerials(), "01D4A7F2 01D4A80C 01D4B015 ");

    const sRun list = devsim({"list"});
    EXPECT_EQ(list.exit, nDevsim::kExitSuccess) << list.err;
    for (const char* expected : {
             "ROOT\\VOPXISIM\\0000\n  location: \"PXI chassis 1, slot 2\"\n"
             "  description: \"VO PXIe-9731 digitizer (slot 2)\"\n  interface supported, present: \\\\?\\",
             "    modelName = \"VO PXIe-9731\"\n",
             "  description: \"VO PXIe-9742 signal generator (slot 3)\"\n"
             "  friendly name: \"Signal generator in slot 3\"\n  interface supported, present: ",
             "  description: \"DG-5120 digitizer (slot 5)\"\n  interface unrelated, present: ",
             "ROOT\\VOPXISIM\\0004\n  location: \"PXI chassis 1, slot 6\"\n",
             "  description: \"VO PXIe-9742 signal generator (slot 6)\"\n  interface supported, absent: ",
             "  description: \"VO PXIe-9742 signal generator (slot 8)\"\n  interface supported, present: ",
             "  hardware key without DeviceProperties\n7 simulated devices\n",
         }) {
        EXPECT_NE(list.out.find(expected), std::string::npos) << expected << "\n" << list.out;
    }
}

TEST_F(Devsim, AFaultyDescriptionLeavesTheRegistryAsItWas)
{
    ASSERT_EQ(devsim({"load", chassis_}).exit, nDevsim::kExitSuccess);
    const std::string absent = nHost::nativePath(testing::TempDir() + "devsimTests-absent.json");
    const sRun run = devsim({"load", absent});
    EXPECT_EQ(run.exit, nDevsim::kExitUsage);
    EXPECT_EQ(run.err, "vopxi-devsim: " + absent + ": cannot open the machine description\n");
    EXPECT_EQ(foundSerials(), "01D4A7F2 01D4A80C 01D4B015 ");
}

TEST_F(Devsim, ClearRemovesEverySimulatedDevice)
{
    ASSERT_EQ(devsim({"load", chassis_}).exit, nDevsim::kExitSuccess);
    EXPECT_EQ(devsim({"clear"}).exit, nDevsim::kExitSuccess);
    // Checked from both sides: the module finds no device, and the tool's own list counts none.
    EXPECT_EQ(foundSerials(), "");
    EXPECT_EQ(devsim({"list"}).out, "0 simulated devices\n");
}

// This program's calls of GetProcAddress, with ntdll's wine_get_version hidden, as on Windows.
FARPROC WINAPI withoutWineGetVersion(HMODULE module, LPCSTR name);
nSupport::tImportHook<decltype(&GetProcAddress)>* gRealGetProcAddress = nullptr;
FARPROC WINAPI withoutWineGetVersion(HMODULE module, LPCSTR name)
{
    // An ordinal is no name.
    if (reinterpret_cast<std::uintptr_t>(name) > 0xffff && std::strcmp(name, "wine_get_version") == 0) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return gRealGetProcAddress->original()(module, name);
}

// On a system that is not Wine, load and clear refuse before they touch the registry, saying
// why and pointing at the conformance kit; list and capture still read.
TEST_F(Devsim, LoadAndClearRefuseOnASystemThatIsNotWine)
{
    ASSERT_EQ(devsim({"load", chassis_}).exit, nDevsim::kExitSuccess);
    const std::string listed = devsim({"list"}).out;
    nSupport::tImportHook<decltype(&GetProcAddress)> hook(GetModuleHandleA(nullptr), "KERNEL32.dll", "GetProcAddress",
                                                          withoutWineGetVersion);
    gRealGetProcAddress = &hook;
    const std::string other = nHost::nativePath(testing::TempDir() + "devsimTests-other.json");
    for (const std::vector<std::string>& refused :
         std::vector<std::vector<std::string>>{{"load", chassis_}, {"clear"}, {"load", other}}) {
        SCOPED_TRACE(refused.front());
        const sRun run = devsim(refused);
        EXPECT_EQ(run.exit, nDevsim::kExitFailure);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("vopxi-devsim: " + refused.front() + " refused: this system is not Wine.", 0), 0u)
            << run.err;
        EXPECT_NE(run.err.find("vopxi-kit check-machine"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Nothing was changed"), std::string::npos) << run.err;
        EXPECT_EQ(foundSerials(), "01D4A7F2 01D4A80C 01D4B015 ");
    }
    const sRun list = devsim({"list"});
    EXPECT_EQ(list.exit, nDevsim::kExitSuccess) << list.err;
    EXPECT_EQ(list.out, listed);
    const sRun capture = devsim({"capture"});
    EXPECT_EQ(capture.exit, nDevsim::kExitSuccess) << capture.err;
    EXPECT_NE(capture.out.find("01D4A7F2"), std::string::npos) << capture.out;
    gRealGetProcAddress = nullptr;
}

TEST(DevsimUsage, RefusesBadArguments)
{
    // No command, a missing path, a surplus argument to list and to clear, and an unknown command.
    const std::vector<std::vector<std::string>> bad = {{}, {"load"}, {"list", "x"}, {"clear", "x"}, {"remove"}};
    for (const auto& arguments : bad) {
        const sRun run = devsim(arguments);
        EXPECT_EQ(run.exit, nDevsim::kExitUsage);
        EXPECT_NE(run.err.find("Usage: vopxi-devsim"), std::string::npos);
    }
    EXPECT_EQ(devsim({"--help"}).exit, nDevsim::kExitSuccess);
}

}  // namespace
