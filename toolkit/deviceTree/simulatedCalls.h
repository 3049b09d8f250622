// The simulated machine of the Windows build (deviceTreeSimulated.cpp): devices kept inside the
// test process, and the SetupAPI and registry calls that read them, as strict as the stand-in's
// (simulation/winstandin): DIGCF_PRESENT, the detail-size handshake, the rights of an ordinary
// user (only reads of a device's keys), a configuration-specific hardware key of its own, every
// value type as stored, the last error as SetupAPI leaves it. Nothing of the system's registry is
// read or written for a simulated device; a registry call on any other key goes on to the
// system's function.
//
// The calls are not exported: a program points its own imports, and those of the images it
// loads, at them (simulatedImports.h, through their import tables) and then notes
// it, after which the device tree of VOPXILUR_DEVICE_SOURCE=simulated is this machine.
#ifndef VOPXILUR_TOOLKIT_DEVICETREE_SIMULATEDCALLS_H
#define VOPXILUR_TOOLKIT_DEVICETREE_SIMULATEDCALLS_H

#include <memory>
#include <vector>

#include "toolkit/deviceTree/deviceTree.h"

namespace nDeviceTree {

// One call of the simulated machine: the DLL an image imports it from (as the import table
// spells it, any letter case) and its name, and the function that answers it.
struct sSimulatedCall {
    const char* dll;
    const char* function;
    void* replacement;
};

// Every call the module, the toolkit's walks and the device-tree tests make to read devices.
const std::vector<sSimulatedCall>& simulatedCalls();

// Said by the program once its own imports point at simulatedCalls(): from then on, the simulated
// source's tree can be made.
void noteSimulatedCallsInstalled() noexcept;
bool simulatedCallsInstalled() noexcept;

// The simulated machine's tree and devices (what makeDeviceTree and simulatedDevices give for
// the simulated source).
std::unique_ptr<tDeviceTree> makeSimulatedDeviceTree();
std::vector<nValues::sDevice> simulatedMachineDevices();

// How many device information sets and keys of the simulated machine are open now.
struct sSimulatedHandles {
    std::size_t sets;
    std::size_t keys;
};
sSimulatedHandles openSimulatedHandles();

}  // namespace nDeviceTree

#endif
