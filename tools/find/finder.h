// The finder host: loads the vopxilur module by path as any host does, resolves its entry
// points by name, lists the devices it finds and prints them. vopxi-find is a thin main()
// over runFinder; tests call the pieces directly.
#ifndef VOPXILUR_TOOLS_FIND_FINDER_H
#define VOPXILUR_TOOLS_FIND_FINDER_H

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "vopxilur/vopxilur.h"

namespace nFinder {

// The six entry points as a host that loads the module binds them, with the header's types.
struct sEntryPoints {
    nVOPXIFINDER100_tOpenListFunction openList = nullptr;
    nVOPXIFINDER100_tCloseListFunction closeList = nullptr;
    nVOPXIFINDER100_tGetNthItemFunction getNthItem = nullptr;
    nVOPXIFINDER100_tGetU32AttributeFunction getU32Attribute = nullptr;
    nVOPXIFINDER100_tGetStringAttributeFunction getStringAttribute = nullptr;
    nVOPXIFINDER100_tGetControllerIDSELMapFunction getControllerIDSELMap = nullptr;
};

// A module that cannot be loaded or lacks entry points; the message is one line.
class tLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A loaded module with all six entry points resolved. Unloaded on destruction. The one loader
// of the module by path: vopxi-find, the tests and the benchmarks load it through this.
class tModule {
public:
    // Throws tLoadError when the library does not load or any entry point is missing.
    explicit tModule(const std::string& path);
    ~tModule();
    tModule(const tModule&) = delete;
    tModule& operator=(const tModule&) = delete;

    const sEntryPoints& entry() const { return entry_; }

private:
    void* library_ = nullptr;
    sEntryPoints entry_;
};

struct sFoundDevice {
    std::uint32_t index = 0;
    std::string model;
    std::string manufacturer;
    std::string serialNumber;
    std::string partNumber;
};

// The outcome of one listing. On failure `status` is the negative code and `failedCall`
// names the entry point (and item) that returned it; `devices` is then empty.
struct sListing {
    std::int32_t status = 0;
    std::string failedCall;
    std::vector<sFoundDevice> devices;
};

// Opens a list, reads every item's four strings, closes the list (also after a failure). A
// string the module gives as null reads as `nullText`. The one walk of a host: vopxi-find, the
// tests and the benchmarks list through it.
sListing listDevices(const sEntryPoints& entry, const char* nullText = "");

// "kStatusMemoryFull (-52000)"; a code without a name reads "unknown status (-1)".
std::string statusText(std::int32_t code);

void printTable(const std::vector<sFoundDevice>& devices, std::ostream& out);
void printJson(const std::vector<sFoundDevice>& devices, std::ostream& out);

// The module beside the running program (libvopxilur.so or vopxilur.dll); natively, an
// installed layout's ../lib/libvopxilur.so when there is none beside it.
std::string defaultModulePath();

// Exit codes of vopxi-find.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;  // the module did not load, or returned an error
constexpr int kExitUsage = 2;    // bad arguments or a bad machine description

// The whole command: `arguments` without the program name.
int runFinder(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace nFinder

#endif
