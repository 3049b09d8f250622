// The finder host against the real module on a known machine, and every way it can fail:
// bad usage, a module that does not load or lacks entry points, and failing calls.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/support/loadedModule.h"
#include "tests/tools/toolRun.h"
#include "toolkit/deviceTree/deviceTree.h"
#include "toolkit/host/hostPath.h"
#include "toolkit/host/listing.h"
#include "toolkit/host/moduleLoader.h"
#include "toolkit/machine/machine.h"
#include "tools/find/command.h"
#include "tools/find/reports.h"

#if !defined(_WIN32)
#include "simulation/winstandin/control.h"
#endif

namespace {

// Two supported models, one of them twice, and devices the module must leave out.
const char* const kKnownMachine = R"({"devices": [
  {"interfaces": ["supported"],
   "properties": {"modelName": "VO PXIe-9742", "manufacturerName": "Vopxi Instruments", "serialNumber": "B-1"}},
  {"interfaces": ["unrelated"],
   "properties": {"modelName": "VO PXIe-9731", "manufacturerName": "Elsewhere", "serialNumber": "U-1"}},
  {"interfaces": ["supported"],
   "properties": {"modelName": "VO PXIe-9731", "manufacturerName": "Vopxi Instruments Ltd.", "serialNumber": "A-1"}},
  {"interfaces": [{"class": "supported", "present": false}],
   "properties": {"modelName": "VO PXIe-9731", "manufacturerName": "Vopxi Instruments", "serialNumber": "GONE"}},
  {"interfaces": ["supported"],
   "properties": {"modelName": "VO PXIe-9742", "manufacturerName": "Vopxi Instruments", "serialNumber": "B-2"}}
]})";

// The first supported model's devices come first, each model's in enumeration order.
const char* const kKnownTable =
    "Index  Model         Manufacturer            Serial number  Part number\n"
    "-----  ------------  ----------------------  -------------  -----------\n"
    "0      VO PXIe-9731  Vopxi Instruments Ltd.  A-1            350412-01\n"
    "1      VO PXIe-9742  Vopxi Instruments       B-1            350413-01\n"
    "2      VO PXIe-9742  Vopxi Instruments       B-2            350413-01\n"
    "3 devices found\n";

using nTools::find;
using nTools::sRun;

// Counts newline characters, not lines of text, so a last line without its '\n' is missed: "a\nb"
// gives "1". The count comes back as a string, which is why callers compare it with "1".
std::string lineCountOf(const std::string& text)
{
    std::size_t lines = 0;
    for (char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    return std::to_string(lines);
}

class Finder : public nTools::tMachineTest {
protected:
    // applyMachine only adds devices and does not clear the tree first, so this relies on the tree
    // being empty. "known" stands where a file name would and would lead the message if the text
    // were refused.
    void buildKnownMachine() { nMachine::applyMachine(nMachine::parseMachine(kKnownMachine, "known"), *tree_); }

    const std::string module_ = nHost::moduleUnderTest();
};

TEST_F(Finder, PrintsTheKnownMachineAsATable)
{
    buildKnownMachine();
    const sRun run = find({"--module", module_});
    EXPECT_EQ(run.exit, nFind::kExitSuccess) << run.err;
    EXPECT_EQ(run.out, kKnownTable);
    EXPECT_EQ(run.err, "");
}

TEST_F(Finder, PrintsTheKnownMachineAsJson)
{
    buildKnownMachine();
    const sRun run = find({"--json", "--module", module_});
    ASSERT_EQ(run.exit, nFind::kExitSuccess) << run.err;
    const nlohmann::json expected = nlohmann::json::parse(R"({"count": 3, "devices": [
      {"index": 0, "model": "VO PXIe-9731", "manufacturer": "Vopxi Instruments Ltd.", "serialNumber": "A-1",
       "partNumber": "350412-01"},
      {"index": 1, "model": "VO PXIe-9742", "manufacturer": "Vopxi Instruments", "serialNumber": "B-1",
       "partNumber": "350413-01"},
      {"index": 2, "model": "VO PXIe-9742", "manufacturer": "Vopxi Instruments", "serialNumber": "B-2",
       "partNumber": "350413-01"}]})");
    EXPECT_EQ(nlohmann::json::parse(run.out), expected) << run.out;
}

TEST_F(Finder, AnEmptyMachineIsAnEmptyListing)
{
    const sRun table = find({"--module", module_});
    EXPECT_EQ(table.exit, nFind::kExitSuccess) << table.err;
    EXPECT_EQ(table.out,
              "Index  Model  Manufacturer  Serial number  Part number\n"
              "-----  -----  ------------  -------------  -----------\n"
              "0 devices found\n");
    const sRun json = find({"--module", module_, "--json"});
    EXPECT_EQ(json.exit, nFind::kExitSuccess) << json.err;
    EXPECT_EQ(nlohmann::json::parse(json.out), nlohmann::json::parse(R"({"count": 0, "devices": []})"));
}

TEST(FinderOutput, JsonKeepsStringsThatAreNotUtf8Readable)
{
    std::ostringstream out;
    nFind::printJson({{4, "VO PXIe-9731",
                       "M\xfc"
                       "ller",
                       "S\"1\\", "350412-01"}},
                     out);
    const nlohmann::json printed = nlohmann::json::parse(out.str());
    EXPECT_EQ(printed["devices"][0]["manufacturer"],
              "M\xef\xbf\xbd"
              "ller");
    EXPECT_EQ(printed["devices"][0]["serialNumber"], "S\"1\\");
    EXPECT_EQ(printed["devices"][0]["index"], 4);
}

TEST(FinderOutput, StatusTextNamesTheCode)
{
    struct sCase {
        std::int32_t code;
        const char* text;
    };
    const sCase cases[] = {
        {kStatusMemoryFull, "kStatusMemoryFull (-52000)"},
        {kStatusBusy, "kStatusBusy (-52031)"},
        {kStatusPending, "kStatusPending (52011)"},
        {-1, "unknown status (-1)"},
    };
    for (const sCase& each : cases) {
        EXPECT_EQ(nHost::statusText(each.code), each.text);
    }
}

TEST(FinderUsage, RefusesBadArgumentsAndHelps)
{
    struct sCase {
        std::vector<std::string> arguments;
        int exit;
        const char* err;  // the first line of standard error; empty: nothing there
    };
    const sCase cases[] = {
        {{"--help"}, nFind::kExitSuccess, ""},
        {{"-h", "--bogus"}, nFind::kExitSuccess, ""},
        {{"--bogus"}, nFind::kExitUsage, "vopxi-find: unknown argument '--bogus'"},
        {{"--json", "list"}, nFind::kExitUsage, "vopxi-find: unknown argument 'list'"},
        {{"--module"}, nFind::kExitUsage, "vopxi-find: --module needs a path"},
        {{"--module", ""}, nFind::kExitUsage, "vopxi-find: --module needs a path"},
        {{"--json", "--machine"}, nFind::kExitUsage, "vopxi-find: --machine needs a path"},
    };
    for (const sCase& each : cases) {
        const sRun run = find(each.arguments);
        EXPECT_EQ(run.exit, each.exit) << each.arguments.front();
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), each.err) << each.arguments.front();
        const std::string& usage = each.exit == nFind::kExitSuccess ? run.out : run.err;
        EXPECT_EQ(usage.find("Usage: vopxi-find"), each.exit == nFind::kExitSuccess ? 0u : run.err.find('\n') + 1)
            << each.arguments.front();
    }
}

TEST_F(Finder, AModuleThatDoesNotLoadIsOneLine)
{
    const std::string missing = nHost::nativePath(testing::TempDir() + "no-such-module.bin");
    const std::string notALibrary = nHost::testData("examples/chassis.json");
    for (const std::string& path : {missing, notALibrary}) {
        const sRun run = find({"--module", path});
        EXPECT_EQ(run.exit, nFind::kExitFailure);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("vopxi-find: cannot load the module " + path + " (", 0), 0u) << run.err;
        EXPECT_EQ(lineCountOf(run.err), "1") << run.err;
    }
}

TEST_F(Finder, ALibraryWithoutTheEntryPointsIsRefusedByName)
{
    const std::string partial = nHost::libraryBesideProgram("vopxilur_fake_partial");
    const sRun run = find({"--module", partial});
    EXPECT_EQ(run.exit, nFind::kExitFailure);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vopxi-find: " + partial +
                           " is not a vopxilur finder module: missing entry points nVOPXIFINDER100_getNthItem, "
                           "nVOPXIFINDER100_getU32Attribute, nVOPXIFINDER100_getStringAttribute, "
                           "nVOPXIFINDER100_getControllerIDSELMap\n");
    EXPECT_THROW(nHost::tModule{partial}, nHost::tLoadError);
}

// --version prints the program's release, then loads the module and prints what its version
// resource says (nothing else runs: no listing, whatever else is asked); a module that does not
// load fails after the program's own line.
TEST_F(Finder, VersionNamesTheProgramAndTheLoadedModule)
{
    const std::string own = std::string("vopxi-find ") + VOPXILUR_VERSION + "\n";
#if defined(_WIN32)
    const std::string built = "version " VOPXILUR_VERSION ".0";
    const std::string fake = "no version resource";
#else
    const std::string fake = "no version resource (the Linux build of the module records no version)";
    const std::string& built = fake;
#endif
    struct sCase {
        std::string module;
        std::string says;
    };
    const sCase cases[] = {{module_, built}, {nHost::libraryBesideProgram("vopxilur_fake_open_fails"), fake}};
    for (const sCase& each : cases) {
        const sRun run = find({"--json", "--version", "--module", each.module});
        EXPECT_EQ(run.exit, nFind::kExitSuccess) << run.err;
        EXPECT_EQ(run.out, own + "module " + each.module + ": " + each.says + "\n");
        EXPECT_EQ(run.err, "");
    }

    const std::string missing = nHost::nativePath(testing::TempDir() + "no-such-module.bin");
    const sRun run = find({"--version", "--module", missing});
    EXPECT_EQ(run.exit, nFind::kExitFailure);
    EXPECT_EQ(run.out, own);
    EXPECT_EQ(run.err.rfind("vopxi-find: cannot load the module " + missing + " (", 0), 0u) << run.err;
}

TEST_F(Finder, AFailingCallPrintsItsStatusAndNoTable)
{
    struct sCase {
        const char* module;
        const char* err;
    };
    const sCase cases[] = {
        {"vopxilur_fake_open_fails", "vopxi-find: nVOPXIFINDER100_openList failed: kStatusBusy (-52031)\n"},
        {"vopxilur_fake_item_fails",
         "vopxi-find: nVOPXIFINDER100_getNthItem (item 1) failed: kStatusNotFound (-52006)\n"},
    };
    for (const sCase& each : cases) {
        for (bool json : {false, true}) {
            std::vector<std::string> arguments = {"--module", nHost::libraryBesideProgram(each.module)};
            if (json) {
                arguments.push_back("--json");
            }
            const sRun run = find(arguments);
            EXPECT_EQ(run.exit, nFind::kExitFailure) << each.module;
            EXPECT_EQ(run.out, "") << each.module;
            EXPECT_EQ(run.err, each.err) << each.module;
        }
    }
}

#if defined(_WIN32)
TEST_F(Finder, MachineFilesAreForTheNativeBuild)
{
    const sRun run = find({"--machine", nHost::testData("examples/chassis.json"), "--module", module_});
    EXPECT_EQ(run.exit, nFind::kExitUsage);
    EXPECT_NE(run.err.find("vopxi-devsim load FILE"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}
#else
std::string writeFile(const std::string& name, const std::string& text)
{
    std::string path = testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST_F(Finder, FillsTheMachineFromAFileBeforeLoadingTheModule)
{
    // Whatever the machine held before is replaced.
    nDeviceTree::addSupportedDevice(*tree_, "VO PXIe-9731", "Earlier", "OLD");
    const std::string path = writeFile("finderTests-known.json", kKnownMachine);
    const sRun run = find({"--machine", path, "--module", module_});
    EXPECT_EQ(run.exit, nFind::kExitSuccess) << run.err;
    EXPECT_EQ(run.out, kKnownTable);
    static_cast<void>(std::remove(path.c_str()));
}

TEST_F(Finder, AFaultyMachineFileChangesNothingAndLoadsNoModule)
{
    buildKnownMachine();
    const std::string broken = writeFile("finderTests-broken.json", "{\"devices\": [\n  {\"name\": 1}\n]");
    const std::string invalid = writeFile("finderTests-invalid.json", R"({"devices": [{"name": 1}]})");
    const struct {
        std::string path;
        std::string err;
    } cases[] = {
        {broken, "vopxi-find: " + broken + ": not valid JSON at byte 30: "},
        {invalid, "vopxi-find: " + invalid + ": /devices/0/name must be a string\n"},
        {testing::TempDir() + "finderTests-absent.json",
         "vopxi-find: " + testing::TempDir() + "finderTests-absent.json: cannot open the machine description\n"},
    };
    for (const auto& each : cases) {
        nWinstandin::resetCallCounts();
        const sRun run = find({"--machine", each.path, "--module", module_});
        EXPECT_EQ(run.exit, nFind::kExitUsage);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.substr(0, each.err.size()), each.err);
        EXPECT_EQ(lineCountOf(run.err), "1") << run.err;
        EXPECT_EQ(nWinstandin::callCount(nWinstandin::tCall::initializeCriticalSection), 0u) << "module loaded";
        EXPECT_EQ(find({"--module", module_}).out, kKnownTable) << "machine changed by " << each.path;
    }
    static_cast<void>(std::remove(broken.c_str()));
    static_cast<void>(std::remove(invalid.c_str()));
}

TEST_F(Finder, AModuleWhoseLockCouldNotBeMadeReportsItsLoadStatus)
{
    buildKnownMachine();
    constexpr DWORD kNoMemory = STATUS_NO_MEMORY;
    ASSERT_TRUE(nWinstandin::failCall(nWinstandin::tCall::initializeCriticalSection, 1, kNoMemory));
    const sRun run = find({"--module", module_});
    EXPECT_EQ(run.exit, nFind::kExitFailure);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vopxi-find: nVOPXIFINDER100_openList failed: kStatusMemoryFull (-52000)\n");
    // Loaded again with its lock, the module finds the machine.
    EXPECT_EQ(find({"--module", module_}).out, kKnownTable);
}
#endif

}  // namespace
