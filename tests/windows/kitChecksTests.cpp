// vopxi-kit check-machine and bench (tools/kit) under Wine, on the example chassis made as device
// nodes of the prefix, as vopxi-devsim load makes it: check-machine agrees with the module and
// names the device where a faulty module (its set opened without DIGCF_PRESENT) lists one that
// the reading through CfgMgr32 does not; the bench measures the module against the bare walk on
// the prefix's devices and on the simulated machine, and fails when they find different devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/childProcess.h"
#include "toolkit/common/handles.h"
#include "toolkit/common/product.h"
#include "toolkit/deviceTree/deviceTree.h"
#include "toolkit/host/hostPath.h"
#include "toolkit/machine/machine.h"
#include "tools/kit/checkMachine.h"
#include "tools/kit/kitBench.h"
#include "values/text.h"

namespace {

struct sRun {
    int exit;
    std::string out;
    std::string err;
};

sRun checkMachine(const std::vector<std::string>& arguments)
{
    std::ostringstream out;
    std::ostringstream err;
    const int exit = nKit::runCheckMachine(arguments, out, err);
    return {exit, out.str(), err.str()};
}

std::string faultyModule()
{
    return nHost::besideProgram("withoutPresentFlag\\vopxilur.dll");
}

// The example chassis in the prefix's registry: three devices the module lists, one whose
// interface is not present, one of another class, one of a model not supported, one without
// DeviceProperties.
class KitOnTheChassis : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!nDeviceTree::systemAnswers()) {
            GTEST_SKIP() << "check-machine and bench read the system's own devices; the simulated source has none";
        }
        tree_ = nDeviceTree::makeDeviceTree();
        nMachine::applyMachine(nMachine::loadMachine(nHost::testData("examples/chassis.json")), *tree_);
    }
    void TearDown() override
    {
        if (tree_ != nullptr) {
            tree_->clear();
        }
    }

    std::unique_ptr<nDeviceTree::tDeviceTree> tree_;
};

TEST_F(KitOnTheChassis, CheckMachineAgreesWithTheModule)
{
    const sRun run = checkMachine({"--module", nHost::moduleUnderTest()});
    EXPECT_EQ(run.exit, nKit::kCheckAgrees) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    for (const char* expected : {
             "  ROOT\\VOPXISIM\\0000\n      SetupAPI walk: listed as item 0\n"
             "      CfgMgr32:      listed (\"VO PXIe-9731\", \"Vopxi Instruments\", serial \"01D4A7F2\")\n"
             "      agree, the module's item 0 (\"VO PXIe-9731\", \"Vopxi Instruments\", serial \"01D4A7F2\")\n",
             "  ROOT\\VOPXISIM\\0001\n      SetupAPI walk: listed as item 2\n",
             "  ROOT\\VOPXISIM\\0004\n      SetupAPI walk: not present\n      CfgMgr32:      not present\n      "
             "agree\n",
             "  ROOT\\VOPXISIM\\0005\n      SetupAPI walk: model \"VO PXIe-9750\" is not supported\n"
             "      CfgMgr32:      model \"VO PXIe-9750\" is not supported\n      agree\n",
             "  ROOT\\VOPXISIM\\0006\n      SetupAPI walk: no DeviceProperties key\n"
             "      CfgMgr32:      no DeviceProperties key\n      agree\n",
             "3 items listed by the module, 6 interfaces seen by the SetupAPI walk, 5 present through CfgMgr32\n"
             "vopxi-kit check-machine: the two readings agree\n",
         }) {
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n---\n" << run.out;
    }
    // What Wine 8's cfgmgr32 has only as stubs is said, never passed over: the interfaces and the
    // devices' keys are then read from the registry.
    for (const char* skipped : {"skipped: CM_Get_Device_Interface_ListA raised exception 0x80000100",
                                "skipped: CM_Locate_DevNodeA answered CR_FAILURE"}) {
        EXPECT_NE(run.out.find(skipped), std::string::npos) << skipped << "\n" << run.out;
    }
}

TEST_F(KitOnTheChassis, CheckMachineNamesTheDeviceThatAFaultyModuleListsWithoutTheSecondReading)
{
    const sRun run = checkMachine({"--module", faultyModule()});
    EXPECT_EQ(run.exit, nKit::kCheckDisagrees) << run.out << run.err;
    EXPECT_NE(run.out.find("disagreement: the module lists item 3 (\"VO PXIe-9742\", \"Vopxi Instruments\", serial "
                           "\"01D4B1C3\"), which the CfgMgr32 reading does not list; it is ROOT\\VOPXISIM\\0004, "
                           "whose verdict is \"not present\"\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("4 items listed by the module"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("disagreements\n"), std::string::npos) << run.out;
}

// Makes (or opens) `name` below `parent` with every right; false when the registry refuses.
bool createKey(HKEY parent, const std::string& name, nCommon::tRegistryKey& key)
{
    return RegCreateKeyExA(parent, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.out(), nullptr) ==
           ERROR_SUCCESS;
}

bool setValue(HKEY key, const char* name, DWORD type, const void* data, std::size_t size)
{
    return RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)) ==
           ERROR_SUCCESS;
}

// An interface that the registry holds as present but whose device node does not exist: Wine's
// SetupAPI does not enumerate it, the second reading does, and the readings disagree on it. (The
// tree's clear() removes the simulated devices' interface keys, this one among them.)
TEST_F(KitOnTheChassis, CheckMachineNamesAnInterfaceOnlyTheSecondReadingSees)
{
    const std::string classText = nValues::guidText(nCommon::kPxieInterfaceClass);
    const std::string link = "\\\\?\\root#vopxisim#0099#" + classText;
    const std::string key =
        "SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\" + classText + "\\##?#root#vopxisim#0099#" + classText;
    const std::string instance = "ROOT\\VOPXISIM\\0099";
    const DWORD linked = 1;
    {
        nCommon::tRegistryKey interfaceKey;
        nCommon::tRegistryKey reference;
        nCommon::tRegistryKey control;
        ASSERT_TRUE(createKey(HKEY_LOCAL_MACHINE, key, interfaceKey));
        ASSERT_TRUE(setValue(interfaceKey.get(), "DeviceInstance", REG_SZ, instance.c_str(), instance.size() + 1));
        ASSERT_TRUE(createKey(interfaceKey.get(), "#", reference));
        ASSERT_TRUE(setValue(reference.get(), "SymbolicLink", REG_SZ, link.c_str(), link.size() + 1));
        ASSERT_TRUE(createKey(reference.get(), "Control", control));
        ASSERT_TRUE(setValue(control.get(), "Linked", REG_DWORD, &linked, sizeof linked));
    }
    const sRun run = checkMachine({"--module", nHost::moduleUnderTest()});
    EXPECT_EQ(run.exit, nKit::kCheckDisagrees) << run.out << run.err;
    EXPECT_NE(
        run.out.find("  ROOT\\VOPXISIM\\0099\n      SetupAPI walk: not seen\n      CfgMgr32:      no hardware key\n"
                     "      DISAGREE\n"),
        std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("disagreement: ROOT\\VOPXISIM\\0099: CfgMgr32 lists a present interface, " + link +
                           ", that the SetupAPI walk does not see\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("vopxi-kit check-machine: 1 disagreement\n"), std::string::npos) << run.out;
}

TEST(CheckMachineUsage, RefusesBadArgumentsAndAModuleThatDoesNotLoad)
{
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"--module"}, {"--modul", "x"}, {"extra"}, {"--quick"}}) {
        const sRun run = checkMachine(bad);
        EXPECT_EQ(run.exit, nKit::kCheckUsage) << bad.front();
        EXPECT_NE(run.err.find("Usage: vopxi-kit check-machine"), std::string::npos) << run.err;
    }
    const sRun missing = checkMachine({"--module", "Z:\\no\\such\\vopxilur.dll"});
    EXPECT_EQ(missing.exit, nKit::kCheckDisagrees);
    EXPECT_NE(missing.err.find("Z:\\no\\such\\vopxilur.dll"), std::string::npos) << missing.err;
}

// The module a bench child measures, from its command line.
std::string gBenchModule;

// The bench, in a child of its own (it points this program's calls at the simulated machine):
// what it printed and its exit code.
nSupport::sProgramRun benchInAChild(const std::string& module)
{
    nSupport::sProgramRun run = nSupport::runProgram(nSupport::childCommandLine("\"" + module + "\""));
    run.output.erase(std::remove(run.output.begin(), run.output.end(), '\r'), run.output.end());
    return run;
}

TEST(KitBenchChild, RunsTheBench)
{
    ASSERT_FALSE(gBenchModule.empty()) << "run by the KitOnTheChassis bench tests";
    std::ostringstream out;
    std::ostringstream err;
    const int exit = nKit::runBench({"--module", gBenchModule, "--quick"}, out, err);
    std::printf("%s%sbench exit %d\n", out.str().c_str(), err.str().c_str(), exit);
}

TEST_F(KitOnTheChassis, BenchMeasuresTheModuleAgainstTheBareWalkHereAndOnTheSimulatedMachine)
{
    const nSupport::sProgramRun run = benchInAChild(nHost::moduleUnderTest());
    ASSERT_TRUE(nSupport::childPassedItsTest(run)) << run.output;
    EXPECT_NE(run.output.find("bench exit 0\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("| machine | devices | module \xC2\xB5s | bare \xC2\xB5s | ratio (rounds) |"),
              std::string::npos)
        << run.output;
    for (const char* row : {"| this machine | 3 | ", "| simulated | 0 | ", "| simulated | 1 | ", "| simulated | 18 | ",
                            "| simulated | 72 | ", "| simulated | 288 | "}) {
        EXPECT_NE(run.output.find(row), std::string::npos) << row << "\n" << run.output;
    }
}

TEST_F(KitOnTheChassis, BenchFailsWhenTheModuleFindsOtherDevicesThanTheBareWalk)
{
    const nSupport::sProgramRun run = benchInAChild(faultyModule());
    ASSERT_TRUE(nSupport::childPassedItsTest(run)) << run.output;
    EXPECT_NE(run.output.find("vopxi-kit bench: this machine: the module found 4, the bare walk 3\nbench exit 1\n"),
              std::string::npos)
        << run.output;
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (nSupport::selectChildTests(argc, argv, "KitBenchChild.*") && argc == 3) {
        gBenchModule = argv[2];
    }
    return RUN_ALL_TESTS();
}
