#include "bench/machines.h"

#include <cstdio>
#include <string>

namespace nBench {

void buildMachine(nDeviceTree::tDeviceTree& tree, int devices)
{
    tree.clear();
    for (int i = 0; i < devices; ++i) {
        char serial[16];
        static_cast<void>(std::snprintf(serial, sizeof serial, "3B0A%04X", static_cast<unsigned>(i)));
        const char* model = nCommon::kModelDescriptors[i % 2].modelName;
        nDeviceTree::addSupportedDevice(tree, model, "VO Instruments Corp.", serial);
        const int unrelated = tree.addDevice();
        tree.addInterface(unrelated, nDeviceTree::kUnrelatedInterfaceClass, true, "");
    }
}

}  // namespace nBench
