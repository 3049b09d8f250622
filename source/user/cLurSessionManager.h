// The session manager: registers every open list, counts the open lists and finds lists and
// items for the host. It exists exactly while at least one list is open.
//
// The module lock (nPlatform::gModuleLock) guards the open lists, the session manager and the
// count (source/user/moduleState.h). Each declaration below says what it does with the lock:
// takes it itself, expects it held by its caller, or takes none (and touches no list).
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
    // written only on success. Lock: takes it itself, around the session manager, the count
    // and createList.
    static void openList(nVOPXIFINDER100_tListHandle* listHandle, std::uint32_t* itemCount,
                         nPlatform::tStatusBlock& status);
    // Behind nVOPXIFINDER100_closeList: when *listHandle names an open list, closes it and
    // sets *listHandle to null. Anything else is ignored. Lock: takes it itself (and does
    // nothing when the lock is unusable: no list can be open then).
    static void closeList(nVOPXIFINDER100_tListHandle* listHandle);

    // Writes the handle of the item at `index` of the open list `listHandle`. Lock: takes it
    // itself, around the search of the open lists.
    static void getListItem(nVOPXIFINDER100_tListHandle listHandle, std::uint32_t index,
                            nVOPXIFINDER100_tItemHandle* itemHandle, nPlatform::tStatusBlock& status);
    // Leaves `status` alone when an open list holds the item, records an error otherwise.
    // Lock: expects it held, and held on while the caller reads the item (readAttribute in
    // entryPoints.cpp), so that no list is closed in between.
    static void validateItem(nVOPXIFINDER100_tItemHandle itemHandle, nPlatform::tStatusBlock& status);
    // What validateItem records for an item that no open list holds; also used when no list
    // can be open because the lock is unusable. Lock: takes none; touches no list.
    static void recordItemNotHeld(nPlatform::tStatusBlock& status);

    // Makes one list, fills it, registers it and writes the outputs. Lock: expects it held
    // (openList's), for the whole of the discovery pass.
    void createList(nVOPXIFINDER100_tListHandle* listHandle, std::uint32_t* itemCount, nPlatform::tStatusBlock& status);
    // Removes the entry of *listHandle, which destroys the list, and sets *listHandle to null.
    // False when no entry has that handle. Lock: expects it held (closeList's).
    bool removeList(nVOPXIFINDER100_tListHandle* listHandle);

    // One entry per open list, in the order the lists were opened. Guarded by the module lock.
    std::vector<boost::shared_ptr<tDeviceList>> openLists;
};

}  // namespace nVOPXILUR_16_0

#endif
