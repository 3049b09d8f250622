// A host's listing of the devices that the module finds: open a list, read every item's four
// strings, close the list. The one walk of a host: vopxi-find, the tests and the benchmarks
// list through it.
#ifndef VOPXILUR_TOOLKIT_HOST_LISTING_H
#define VOPXILUR_TOOLKIT_HOST_LISTING_H

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/host/moduleLoader.h"

namespace nHost {

struct sFoundDevice {
    std::uint32_t index = 0;
    std::string model;
    std::string manufacturer;
    std::string serialNumber;
    std::string partNumber;
};

// A call after a successful open that returned an error: which entry point, for which item
// (and which string), and its status.
struct sReadFailure {
    enum class tCall { none, getNthItem, getStringAttribute };
    tCall call = tCall::none;
    std::uint32_t item = 0;
    const char* attribute = nullptr;  // "model name", ... for getStringAttribute
    std::int32_t status = kStatusSuccess;

    bool failed() const noexcept { return call != tCall::none; }
    // "nVOPXIFINDER100_getStringAttribute (item 0, model name)"
    std::string callText() const;
};

// The outcome of one listing: the open's own status, apart from a later call's failure. When
// either is an error, `devices` is empty.
struct sListing {
    std::int32_t openStatus = kStatusSuccess;
    sReadFailure readFailure;
    std::vector<sFoundDevice> devices;

    bool listed() const noexcept { return openStatus >= 0 && !readFailure.failed(); }
};

// "kStatusMemoryFull (-52000)"; a code without a name reads "unknown status (-1)".
std::string statusText(std::int32_t code);

// Opens a list, reads every item's four strings, closes the list (also after a failure). A
// string the module gives as null reads as `nullText`.
sListing listDevices(const sEntryPoints& entry, const char* nullText = "");

}  // namespace nHost

#endif
