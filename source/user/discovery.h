// The discovery pass: finds the present devices of one supported model.
#ifndef VOPXILUR_USER_DISCOVERY_H
#define VOPXILUR_USER_DISCOVERY_H

#include <vector>

#include <boost/shared_ptr.hpp>

#include "source/platform/tStatusBlock.h"
#include "source/user/cLurDevice.h"
#include "source/user/sModelDescriptor.h"

namespace nVOPXILUR_16_0 {

// Walks the present interfaces of the row's class and appends to `found` the information of
// every device whose modelName equals the row's, in enumeration order. Devices that cannot be
// read are left out; failures stay in the walk's own status records. Reads only the code of
// `status`: an error there stops the walk before the next interface. Lets std::bad_alloc pass.
void collectDeviceInfo(const sModelDescriptor& row, std::vector<boost::shared_ptr<sCommonDeviceInfo>>& found,
                       const nPlatform::tStatusBlock& status);

// Appends one cLurDevice per device of the row's model to `list`, unless `status` holds an
// error or the row is skipped. Lets std::bad_alloc pass; devices appended before it stay.
void discoverDevices(const sModelDescriptor& row, boost::shared_ptr<tDeviceList>& list,
                     const nPlatform::tStatusBlock& status);

}  // namespace nVOPXILUR_16_0

#endif
