/* What a host does with each status, by a switch on the header's codes and a table of them in a
 * static initialiser: shared by the hosts of this project. */
#ifndef VOPXILUR_HOST_STATUS_REACTIONS_H
#define VOPXILUR_HOST_STATUS_REACTIONS_H

#include <stddef.h>
#include <vopxilur/vopxilur.h>

/* Statuses a host may retry on, in a static initialiser. */
static const int32_t kRetryOn[] = {kStatusMemoryFull, kStatusBusy, kStatusNotReady};

/* What a host does with a status. */
static const char* reaction(int32_t status)
{
    size_t i = 0;
    switch (status) {
        case kStatusSuccess:
            return "go on";
        case kStatusInvalidParameter:
            return "fix the call";
        case kStatusFeatureNotSupported:
            return "do without";
        default:
            break;
    }
    for (i = 0; i < sizeof kRetryOn / sizeof kRetryOn[0]; ++i) {
        if (status == kRetryOn[i]) {
            return "try again";
        }
    }
    return status < 0 ? "give up" : "go on, warned";
}

#endif
