// The parts of the device tree that both platforms share.
#include "toolkit/deviceTree/deviceTree.h"

namespace nDeviceTree {

const GUID kUnrelatedInterfaceClass = {0x3f2b9a61, 0x5c7e, 0x4d1a, {0x8b, 0x90, 0x16, 0xe4, 0x2a, 0x7c, 0x5d, 0x03}};

int addSupportedDevice(tDeviceTree& tree, const std::string& model, const std::string& manufacturer,
                       const std::string& serial, int interfaces)
{
    const int device = tree.addDevice();
    for (int i = 0; i < interfaces; ++i) {
        // One interface needs no reference string; several are told apart by theirs.
        tree.addInterface(device, nCommon::kPxieInterfaceClass, true,
                          interfaces == 1 ? "" : "port" + std::to_string(i));
    }
    tree.setProperty(device, nCommon::kModelNameValue, nValues::stringValue(model));
    tree.setProperty(device, nCommon::kManufacturerNameValue, nValues::stringValue(manufacturer));
    tree.setProperty(device, nCommon::kSerialNumberValue, nValues::stringValue(serial));
    return device;
}

}  // namespace nDeviceTree
