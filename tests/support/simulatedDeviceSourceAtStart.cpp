// Before main: a test program linked with this file (vopxilur_simulated_device_source) reads its
// devices where VOPXILUR_DEVICE_SOURCE says; a value it does not know ends the program, saying so.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "toolkit/deviceTree/deviceTree.h"
#include "toolkit/deviceTree/simulatedImports.h"

namespace {

const bool kSimulatedAtStart = [] {
    try {
        if (nDeviceTree::deviceSource() != nDeviceTree::tDeviceSource::simulated) {
            return false;
        }
        nDeviceTree::useSimulatedDeviceSource();
        return true;
    } catch (const std::exception& error) {
        static_cast<void>(std::fprintf(stderr, "simulated device source: %s\n", error.what()));
        std::exit(2);
    }
}();

}  // namespace
