// Why each device interface of the supported class is listed or not: a walk of its own through
// SetupAPI and the registry, with the calls and the order of decisions of the module's discovery
// pass, then checked against the module's own list (a difference is a fault of the module).
// Nothing here prints; explanationReport.h does.
#ifndef VOPXILUR_TOOLS_FIND_EXPLANATION_H
#define VOPXILUR_TOOLS_FIND_EXPLANATION_H

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/host/listing.h"

namespace nFind {

// In the module's own terms.
enum class tVerdict {
    listed,                 // item: the item's index in the module's list
    notPresent,             // the interface is not present, so not enumerated
    noHardwareKey,          // SetupDiOpenDevRegKey found no hardware key
    noDevicePropertiesKey,  // the hardware key has no DeviceProperties subkey
    valueMissing,           // value: which one
    modelNotSupported,      // model: the modelName value (its bytes before the first NUL)
    valueTooLong,           // value, size: the value's size in bytes, more than fit the buffer
    valueNotTerminated,     // value: a full buffer with no NUL in it
    readFailed,             // call, windowsError, status: any other failure of a read
};

// The one table of verdicts: each one's code (as --json prints it) and its words, in which
// {item}, {value}, {size}, {model}, {call}, {windowsError} and {status} stand for the line's
// fields (the fields that --json prints beside the code, in that order) and {bufferSize} for
// the size of the module's buffer.
struct sVerdictRow {
    tVerdict verdict;
    const char* code;
    const char* words;
};
const sVerdictRow& verdictRow(tVerdict verdict);

// A value read with a type that is not a string type; the module takes its bytes all the same.
struct sValueTypeNote {
    std::string value;
    std::uint32_t type;
};

// What the system tells of a line's device without the module's filter, for a technician to
// match against the card: its location, description and friendly name, and its serialNumber
// value when that can be read. Those the device does not have are no fact at all.
struct sDeviceFact {
    const char* field = "";  // "location", "description", "friendlyName", "serialNumber"
    const char* words = "";  // "location", "description", "friendly name", "serial"
    bool readable = true;
    std::string text;  // readable: the bytes before the first NUL
    // Not readable: the call that failed and its Windows error.
    std::string call;
    std::uint32_t windowsError = 0;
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
    // In the order of registryProperties.h, then the serial number; they change no verdict.
    std::vector<sDeviceFact> facts;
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
void checkAgainstListing(sExplanation& explanation, const std::vector<nHost::sFoundDevice>& devices);

// Bytes for printing: outside printable ASCII, and the backslash, as \xNN.
std::string escapedText(const std::string& bytes);

}  // namespace nFind

#endif
