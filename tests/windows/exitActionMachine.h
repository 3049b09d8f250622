// The machine of the exit-action test: made by the test in the system's registry, or, on the
// simulated device source, by the caller in its own process (the machine lives there).
#ifndef VOPXILUR_TESTS_WINDOWS_EXITACTIONMACHINE_H
#define VOPXILUR_TESTS_WINDOWS_EXITACTIONMACHINE_H

#include <memory>

#include "toolkit/deviceTree/deviceTree.h"

inline std::unique_ptr<nDeviceTree::tDeviceTree> makeExitActionMachine()
{
    std::unique_ptr<nDeviceTree::tDeviceTree> tree = nDeviceTree::makeDeviceTree();
    nDeviceTree::addSupportedDevice(*tree, "VO PXIe-9731", "Vendor", "S1");
    nDeviceTree::addSupportedDevice(*tree, "VO PXIe-9742", "Vendor", "S2");
    nDeviceTree::addSupportedDevice(*tree, "VO PXIe-9731", "Vendor", "S3");
    return tree;
}

#endif
