// What the tools' tests share: a command run in-process with what it printed, what the built
// module lists, and a fixture whose machine starts empty and is emptied again, with no stand-in
// fault left armed.
#ifndef VOPXILUR_TESTS_TOOLS_TOOLRUN_H
#define VOPXILUR_TESTS_TOOLS_TOOLRUN_H

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/loadedModule.h"
#include "toolkit/deviceTree/deviceTree.h"
#include "tools/devsim/devsim.h"
#include "tools/find/command.h"

#if !defined(_WIN32)
#include "simulation/winstandin/control.h"
#endif

namespace nTools {

struct sRun {
    int exit;
    std::string out;
    std::string err;
};

using tCommand = int (*)(const std::vector<std::string>&, std::ostream&, std::ostream&);

inline sRun run(tCommand command, const std::vector<std::string>& arguments)
{
    std::ostringstream out;
    std::ostringstream err;
    const int exit = command(arguments, out, err);
    return {exit, out.str(), err.str()};
}

inline sRun find(const std::vector<std::string>& arguments)
{
    return run(&nFind::runFinder, arguments);
}

inline sRun devsim(const std::vector<std::string>& arguments)
{
    return run(&nDevsim::runDevsim, arguments);
}

// The items that the built module lists now, in listing order; a listing that fails fails the
// test.
inline std::vector<nSupport::sItem> listedByModule()
{
    const nSupport::tLoadedModule module;
    std::int32_t status = 0;
    std::vector<nSupport::sItem> items = nSupport::readAllItems(module.entry(), status);
    EXPECT_EQ(status, 0);
    return items;
}

class tMachineTest : public ::testing::Test {
protected:
    void SetUp() override { tree_ = nDeviceTree::makeDeviceTree(); }
    void TearDown() override
    {
#if !defined(_WIN32)
        nWinstandin::clearFaults();
#endif
        tree_->clear();
    }

    std::unique_ptr<nDeviceTree::tDeviceTree> tree_;
};

}  // namespace nTools

#endif
