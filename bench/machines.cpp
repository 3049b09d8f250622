#include "machines.h"

#include <cstdio>
#include <string>

namespace nBench {

void buildMachine(nSimulation::tDeviceTree& tree, int devices)
{
    tree.clear();
    for (int i = 0; i < devices; ++i) {
        char serial[16];
        std::snprintf(serial, sizeof serial, "3B0A%04X", static_cast<unsigned>(i));
        nSimulation::addSupportedDevice(tree, i % 2 == 0 ? "VO PXIe-9731" : "VO PXIe-9742", "VO Instruments Corp.",
                                        serial);
        const int unrelated = tree.addDevice();
        tree.addInterface(unrelated, nSimulation::kUnrelatedInterfaceClass, true, "");
    }
}

}  // namespace nBench
