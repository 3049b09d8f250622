// The simulated device source of a Windows test program (VOPXILUR_DEVICE_SOURCE=simulated): its
// own SetupAPI and registry imports, and those of every image it loads through LoadLibrary
// afterwards (the module among them, and the images those load), are pointed at the simulated
// machine of simulatedCalls.h through their import tables (toolkit/common/importTable.h, which the
// tests' import hooks use too). A test program gets it by linking
// vopxilur_simulated_device_source (tests/support), which does it before main when the variable
// asks for it; with the system's source it changes nothing. vopxi-kit bench does it itself.
// Windows only.
#ifndef VOPXILUR_TOOLKIT_DEVICETREE_SIMULATEDIMPORTS_H
#define VOPXILUR_TOOLKIT_DEVICETREE_SIMULATEDIMPORTS_H

#include <windows.h>

namespace nDeviceTree {

// Points the imports of `image` that the simulated machine answers at it, those that write
// devices or registry keys (RegCreateKeyExA, RegSetValueExA, RegDeleteKeyA, RegDeleteTreeA,
// RegSetKeySecurity and SetupAPI's calls that create, register, remove or set) at refusals that
// answer ERROR_ACCESS_DENIED, and its imports of
// LoadLibrary at replacements that do the same to each image they load. Lasts as long as the
// image is loaded; an import hook made afterwards (tests/support/importHook.h) passes its calls
// on to the simulated machine.
// An image of the system's own folder is left alone.
void pointImportsAtSimulatedMachine(HMODULE image);

// This program's own imports, once, and the simulated source noted as ready.
void useSimulatedDeviceSource();

}  // namespace nDeviceTree

#endif
