// The discovery pass: finds the present devices of one supported model.
#ifndef VOPXILUR_USER_DISCOVERY_H
#define VOPXILUR_USER_DISCOVERY_H

#include <vector>

#include <boost/shared_ptr.hpp>

#include "source/platform/tStatusBlock.h"
#include "source/user/cLurDevice.h"
#include "source/user/kModelDescriptors.h"

namespace nVOPXILUR_16_0 {

// Walks the present interfaces of the row's class and appends to `found` the information of
// every device whose modelName equals the row's, in enumeration order. Devices that cannot be
// read are left out; failures stay in the walk's own status records. Reads only the code of
// `status`, before each interface; nothing writes it during the walk, so only an error it holds
// on entry stops the walk: the set is opened and closed, and no interface's device is read.
// Lets std::bad_alloc pass. Lock: takes none; runs with the module lock held (the list
// assembly's, cLurSessionManager::createList), and touches no registered list.
void collectDeviceInfo(const sModelDescriptor& row, std::vector<boost::shared_ptr<sCommonDeviceInfo>>& found,
                       const nPlatform::tStatusBlock& status);

// Appends one cLurDevice per device of the row's model to `list`, unless `status` holds an
// error or the row is skipped. Lets std::bad_alloc pass; devices appended before it stay.
// Lock: takes none; expects the module lock held (the list assembly's). `list` is the list
// being made, not yet registered.
void discoverDevices(const sModelDescriptor& row, boost::shared_ptr<tDeviceList>& list,
                     const nPlatform::tStatusBlock& status);

}  // namespace nVOPXILUR_16_0

#endif
