// vopxi-find --explain: why each device interface of the supported class is listed or not.
// The explanation comes from a walk of its own through SetupAPI and the registry, with the
// calls and the order of decisions of the module's discovery pass, and is then checked against
// the module's own list: a difference is a fault of the module.
#ifndef VOPXILUR_TOOLS_FIND_EXPLAIN_H
#define VOPXILUR_TOOLS_FIND_EXPLAIN_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "find/finder.h"

namespace nFinder {

// In the module's own terms; verdictCode gives the code that --json prints.
enum class tVerdict {
    listed,                 // item: the item's index in the module's list
    notPresent,             // the interface is not present, so not enumerated
    noHardwareKey,          // SetupDiOpenDevRegKey found no hardware key
    noDevicePropertiesKey,  // the hardware key has no DeviceProperties subkey
    valueMissing,           // value: which one
    modelNotSupported,      // model: the modelName value (its bytes before the first NUL)
    valueTooLong,           // value, size: the value's size in bytes, more than the 128 that fit
    valueNotTerminated,     // value: 128 bytes with no NUL among them
    readFailed,             // call, windowsError, status: any other failure of a read
};
const char* verdictCode(tVerdict verdict);

// A value read with a type that is not a string type; the module takes its bytes all the same.
struct sValueTypeNote {
    std::string value;
    std::uint32_t type;
};

struct sExplainedInterface {
    std::string instanceId;
    std::string reference;
    tVerdict verdict = tVerdict::notPresent;
    std::uint32_t item = 0;
    std::string value;
    std::uint32_t size = 0;
    std::string model;
    std::string call;
    std::uint32_t windowsError = 0;
    std::int32_t status = 0;
    std::vector<sValueTypeNote> types;
    // For a listed interface: the three strings, as the module must have them.
    std::string modelName;
    std::string manufacturerName;
    std::string serialNumber;
};

struct sExplanation {
    // Every interface of the supported class, present or not, in enumeration order.
    std::vector<sExplainedInterface> interfaces;
    // Where the module's list and the explanation differ, one line each.
    std::vector<std::string> faults;
};

// Walks the machine. Does not call the module.
sExplanation explainMachine();
// Compares with the module's list and records every difference in explanation.faults.
void checkAgainstListing(sExplanation& explanation, const std::vector<sFoundDevice>& devices);

// The model value for printing: bytes outside printable ASCII, and the backslash, as \xNN.
std::string escapedText(const std::string& bytes);
// One line's verdict in words ("listed as item 0", "no value serialNumber", ...).
std::string verdictText(const sExplainedInterface& explained);

void printExplanation(const sExplanation& explanation, std::ostream& out);
// The listing and the explanation in one JSON document.
void printExplanationJson(const std::vector<sFoundDevice>& devices, const sExplanation& explanation, std::ostream& out);

// vopxi-find --explain after a successful listing: prints the listing and its explanation, as
// a table or as JSON. kExitFailure when the module's list and the explanation differ.
int explainListing(const std::vector<sFoundDevice>& devices, bool json, std::ostream& out);

}  // namespace nFinder

#endif
