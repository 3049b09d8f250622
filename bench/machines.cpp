/*
 * Fills an emptied device tree with one supported and one unrelated device per turn, so that equal
 * counts give equal machines.
 */
#include "machines.h"

#include <cstdio>
#include <string>

namespace nBench {

void buildMachine(nSimulation::tDeviceTree& tree, int devices)
{
    tree.clear();
    for (int i = 0; i < devices; ++i) {
        char serial[16];
        // The index in hex keeps serials distinct: 17 gives 3B0A0011.
        static_cast<void>(std::snprintf(serial, sizeof serial, "3B0A%04X", static_cast<unsigned>(i)));
        const char* model = nSimulation::kSupportedModels[i % 2].modelName;
        nSimulation::addSupportedDevice(tree, model, "VO Instruments Corp.", serial);
        const int unrelated = tree.addDevice();
        tree.addInterface(unrelated, nSimulation::kUnrelatedInterfaceClass, true, "");
    }
}

}  // namespace nBench
