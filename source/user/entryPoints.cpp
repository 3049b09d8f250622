// The six exported entry points. The four that write through a pointer (openList, getNthItem
// and the two attribute getters) check their pointer arguments, make a fresh status record,
// hand over to the session manager and return the record's code. closeList hands its handle to
// the session manager, which ignores one that names no open list, and returns nothing;
// getControllerIDSELMap touches nothing and answers kStatusFeatureNotSupported. Every one of
// them leaves the calling thread's last error as the host had it, success or failure: those
// that call Windows keep it (tCallersLastError), so that what SetupAPI and the registry set on
// the way stays inside.
#include <vopxilur/vopxilur.h>
#include "source/platform/callersLastError.h"
#include "source/platform/moduleLock.h"
#include "source/platform/tStatusBlock.h"
#include "source/user/cLurDevice.h"
#include "source/user/cLurSessionManager.h"
#include "source/user/moduleState.h"

using nVOPXILUR_16_0::cLurDevice;
using nVOPXILUR_16_0::cLurSessionManager;

namespace {

// The frame both attribute getters share: validate the item and read it while the lock is
// held, so that no list can be closed in between. Lock: takes it itself, around both.
template <typename tValue, typename tRead>
std::int32_t readAttribute(nVOPXIFINDER100_tItemHandle itemHandle, tValue* value, tRead read)
{
    if (value == nullptr || itemHandle == nullptr) {
        return kStatusInvalidParameter;
    }
    const nPlatform::tCallersLastError keptLastError;
    nPlatform::tStatusBlock status = nPlatform::makeFreshStatus();
    if (!nPlatform::gModuleLockReady) {
        // No list can be open without the lock.
        cLurSessionManager::recordItemNotHeld(status);
        return status.code;
    }
    const nPlatform::tModuleLockGuard lock;
    cLurSessionManager::validateItem(itemHandle, status);
    if (!nPlatform::isError(status)) {
        read(*reinterpret_cast<const cLurDevice*>(itemHandle), value, status);
    }
    return status.code;
}

}  // namespace

extern "C" {

int32_t VOPXILUR_CALL nVOPXIFINDER100_openList(uint32_t* itemCount, nVOPXIFINDER100_tListHandle* listHandle)
{
    if (itemCount == nullptr || listHandle == nullptr) {
        return kStatusInvalidParameter;
    }
    const nPlatform::tCallersLastError keptLastError;
    nPlatform::tStatusBlock status = nPlatform::makeFreshStatus();
    cLurSessionManager::openList(listHandle, itemCount, status);
    if (nPlatform::isError(status)) {
        *listHandle = nullptr;
        return status.code;
    }
    if (*itemCount == 0) {
        // Nothing was found: the empty list was registered, and is closed again at once.
        // closeList (removeList) sets *listHandle to null.
        cLurSessionManager::closeList(listHandle);
    }
    return status.code;
}

void VOPXILUR_CALL nVOPXIFINDER100_closeList(nVOPXIFINDER100_tListHandle listHandle)
{
    const nPlatform::tCallersLastError keptLastError;
    cLurSessionManager::closeList(&listHandle);
}

int32_t VOPXILUR_CALL nVOPXIFINDER100_getNthItem(nVOPXIFINDER100_tListHandle listHandle, uint32_t index,
                                                 nVOPXIFINDER100_tItemHandle* itemHandle)
{
    if (itemHandle == nullptr || listHandle == nullptr) {
        return kStatusInvalidParameter;
    }
    const nPlatform::tCallersLastError keptLastError;
    nPlatform::tStatusBlock status = nPlatform::makeFreshStatus();
    cLurSessionManager::getListItem(listHandle, index, itemHandle, status);
    return status.code;
}

int32_t VOPXILUR_CALL nVOPXIFINDER100_getU32Attribute(nVOPXIFINDER100_tItemHandle itemHandle, uint32_t attributeId,
                                                      uint32_t* value)
{
    return readAttribute(itemHandle, value,
                         [attributeId](const cLurDevice& device, uint32_t* out, nPlatform::tStatusBlock& status) {
                             device.getU32Attribute(attributeId, out, status);
                         });
}

int32_t VOPXILUR_CALL nVOPXIFINDER100_getStringAttribute(nVOPXIFINDER100_tItemHandle itemHandle, uint32_t attributeId,
                                                         const char** value)
{
    return readAttribute(itemHandle, value,
                         [attributeId](const cLurDevice& device, const char** out, nPlatform::tStatusBlock& status) {
                             device.getStringAttribute(attributeId, out, status);
                         });
}

int32_t VOPXILUR_CALL nVOPXIFINDER100_getControllerIDSELMap(void)
{
    return kStatusFeatureNotSupported;
}

}  // extern "C"
