// The session manager: registers every open list, counts the open lists and finds lists and
// items for the host. It exists exactly while at least one list is open.
#ifndef VOPXILUR_USER_CLURSESSIONMANAGER_H
#define VOPXILUR_USER_CLURSESSIONMANAGER_H

#include <cstdint>
#include <vector>

#include <boost/shared_ptr.hpp>

#include <vopxilur/vopxilur.h>
#include "source/platform/tStatusBlock.h"
#include "source/user/cLurDevice.h"

namespace nVOPXILUR_16_0 {

class cLurSessionManager {
public:
    // Behind nVOPXIFINDER100_openList: makes, fills and registers a new list. The outputs are
    // written only on success.
    static void openList(nVOPXIFINDER100_tListHandle* listHandle, std::uint32_t* itemCount,
                         nPlatform::tStatusBlock& status);
    // Behind nVOPXIFINDER100_closeList: when *listHandle names an open list, closes it and
    // sets *listHandle to null. Anything else is ignored.
    static void closeList(nVOPXIFINDER100_tListHandle* listHandle);

    // Writes the handle of the item at `index` of the open list `listHandle`.
    static void getListItem(nVOPXIFINDER100_tListHandle listHandle, std::uint32_t index,
                            nVOPXIFINDER100_tItemHandle* itemHandle, nPlatform::tStatusBlock& status);
    // Leaves `status` alone when an open list holds the item, records an error otherwise.
    // The caller holds the module lock.
    static void validateItem(nVOPXIFINDER100_tItemHandle itemHandle, nPlatform::tStatusBlock& status);
    // What validateItem records for an item that no open list holds; also used when no list
    // can be open because the lock is unusable.
    static void recordItemNotHeld(nPlatform::tStatusBlock& status);

    // With the module lock held: makes one list, fills it, registers it and writes the outputs.
    void createList(nVOPXIFINDER100_tListHandle* listHandle, std::uint32_t* itemCount, nPlatform::tStatusBlock& status);
    // With the module lock held: removes the entry of *listHandle, which destroys the list, and
    // sets *listHandle to null. False when no entry has that handle.
    bool removeList(nVOPXIFINDER100_tListHandle* listHandle);

    // One entry per open list, in the order the lists were opened.
    std::vector<boost::shared_ptr<tDeviceList>> openLists;
};

}  // namespace nVOPXILUR_16_0

#endif
