#include "source/user/cLurSessionManager.h"

#include <algorithm>
#include <new>

#include <boost/make_shared.hpp>

#include "source/platform/reportingSites.h"
#include "source/user/discovery.h"
#include "source/user/moduleState.h"

namespace nVOPXILUR_16_0 {

namespace {
using nPlatform::nSite::kCountWithoutManager;
using nPlatform::nSite::kItemNotHeld;
using nPlatform::nSite::kListNotRegistered;
using nPlatform::nSite::kManagerNoMemory;
using nPlatform::nSite::kModuleUnloaded;
using nPlatform::nSite::kNoListItem;

// A handle is compared by value with the objects the module holds; it is never read through.
bool isHandleOf(const void* handle, const void* object)
{
    return handle == object;
}

// The first open list with that handle and an item at `index` gives the item handle.
bool findListItem(nVOPXIFINDER100_tListHandle listHandle, std::uint32_t index, nVOPXIFINDER100_tItemHandle* itemHandle)
{
    if (gSessionManager == nullptr) {
        return false;
    }
    for (const boost::shared_ptr<tDeviceList>& list : gSessionManager->openLists) {
        if (isHandleOf(listHandle, list.get()) && index < list->size()) {
            *itemHandle = reinterpret_cast<nVOPXIFINDER100_tItemHandle>((*list)[index].get());
            return true;
        }
    }
    return false;
}

void deleteSessionManager()
{
    delete gSessionManager;
    gSessionManager = nullptr;
}
}  // namespace

void cLurSessionManager::openList(nVOPXIFINDER100_tListHandle* listHandle, std::uint32_t* itemCount,
                                  nPlatform::tStatusBlock& status)
{
    if (gModuleUnloaded) {
        // A call after the unload step (a host's exit action, say, run after the module was
        // detached): the lock is deleted, and the system DLLs may be detached too.
        nPlatform::setStatus(status, kStatusNotReady, kModuleUnloaded);
        return;
    }
    nPlatform::mergeStatus(status, gLoadStatus);
    if (nPlatform::isError(status)) {
        return;
    }
    const nPlatform::tModuleLockGuard lock;
    if (gOpenListCount == 0) {
        gSessionManager = new (std::nothrow) cLurSessionManager();
        if (gSessionManager == nullptr) {
            nPlatform::setStatus(status, kStatusMemoryFull, kManagerNoMemory);
            return;
        }
    } else if (gSessionManager == nullptr) {
        nPlatform::setStatus(status, kStatusGeneralFailure, kCountWithoutManager);
        return;
    }
    gSessionManager->createList(listHandle, itemCount, status);
    if (!nPlatform::isError(status)) {
        ++gOpenListCount;
    } else if (gOpenListCount == 0) {
        deleteSessionManager();
    }
}

void cLurSessionManager::closeList(nVOPXIFINDER100_tListHandle* listHandle)
{
    if (!nPlatform::gModuleLockReady) {
        return;
    }
    const nPlatform::tModuleLockGuard lock;
    if (gSessionManager == nullptr || !gSessionManager->removeList(listHandle)) {
        return;
    }
    --gOpenListCount;
    if (gOpenListCount == 0) {
        deleteSessionManager();
    }
}

void cLurSessionManager::createList(nVOPXIFINDER100_tListHandle* listHandle, std::uint32_t* itemCount,
                                    nPlatform::tStatusBlock& status)
{
    if (nPlatform::isError(status)) {
        return;
    }
    boost::shared_ptr<tDeviceList> list;
    try {
        list = boost::make_shared<tDeviceList>();
        // The pass only reads the status (held no error on the way in), and leaves out what
        // it cannot read, so the list is complete once every row has run.
        for (std::size_t row = 0; row < kModelDescriptorCount; ++row) {
            discoverDevices(kModelDescriptors[row], list, status);
        }
        openLists.push_back(list);
    } catch (const std::bad_alloc&) {
        // The list and every device already in it go with `list`; openLists is as it was.
        nPlatform::setStatus(status, kStatusMemoryFull, kListNotRegistered);
        return;
    }
    *listHandle = reinterpret_cast<nVOPXIFINDER100_tListHandle>(list.get());
    *itemCount = static_cast<std::uint32_t>(list->size());
}

bool cLurSessionManager::removeList(nVOPXIFINDER100_tListHandle* listHandle)
{
    const auto entry = std::find_if(
        openLists.begin(), openLists.end(),
        [listHandle](const boost::shared_ptr<tDeviceList>& list) { return isHandleOf(*listHandle, list.get()); });
    if (entry == openLists.end()) {
        return false;
    }
    openLists.erase(entry);
    *listHandle = nullptr;
    return true;
}

void cLurSessionManager::getListItem(nVOPXIFINDER100_tListHandle listHandle, std::uint32_t index,
                                     nVOPXIFINDER100_tItemHandle* itemHandle, nPlatform::tStatusBlock& status)
{
    if (nPlatform::isError(status)) {
        return;
    }
    bool found = false;
    // Without a lock no list can have been opened, so there is nothing to search.
    if (nPlatform::gModuleLockReady) {
        const nPlatform::tModuleLockGuard lock;
        found = findListItem(listHandle, index, itemHandle);
    }
    if (!found) {
        nPlatform::setStatus(status, kStatusInvalidParameter, kNoListItem);
    }
}

void cLurSessionManager::validateItem(nVOPXIFINDER100_tItemHandle itemHandle, nPlatform::tStatusBlock& status)
{
    if (gSessionManager != nullptr) {
        for (const boost::shared_ptr<tDeviceList>& list : gSessionManager->openLists) {
            for (const boost::shared_ptr<cLurDevice>& device : *list) {
                if (isHandleOf(itemHandle, device.get())) {
                    return;
                }
            }
        }
    }
    recordItemNotHeld(status);
}

void cLurSessionManager::recordItemNotHeld(nPlatform::tStatusBlock& status)
{
    nPlatform::setStatus(status, kStatusInvalidParameter, kItemNotHeld);
}

}  // namespace nVOPXILUR_16_0
