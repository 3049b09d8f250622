// The machines the benchmarks run on, the same on both platforms: `devices` supported devices
// (alternating between the two models, one interface each) and as many unrelated interfaces,
// each on a device of its own, interleaved with them in enumeration order.
#ifndef VOPXILUR_BENCH_MACHINES_H
#define VOPXILUR_BENCH_MACHINES_H

#include "toolkit/deviceTree/deviceTree.h"

namespace nBench {

// Machine sizes: nothing, one device, a full chassis, four and sixteen chassis.
constexpr int kMachineSizes[] = {0, 1, 18, 72, 288};

// Clears the tree and builds a machine of `devices` supported devices on it.
void buildMachine(nDeviceTree::tDeviceTree& tree, int devices);

}  // namespace nBench

#endif
