// The kit's manifest (manifest.json beside vopxi-kit.exe; its source is tests/kit/manifest.json):
// every program of the kit, how it is run, and the cases this system is expected to skip.
#ifndef VOPXILUR_TOOLS_KIT_MANIFEST_H
#define VOPXILUR_TOOLS_KIT_MANIFEST_H

#include <string>
#include <vector>

namespace nKit {

// Where a program's devices come from (VOPXILUR_DEVICE_SOURCE): none needed, the simulated
// machine inside the test process, or the machine's own SetupAPI and registry.
enum class tDeviceSource { none, simulated, system };

// Cases a system is expected to skip: a pattern over "Suite.Case" ('*' and '?'), and why.
struct sExpectedSkip {
    std::string cases;
    std::string reason;
};

struct sProgram {
    std::string name;  // the program is <name>.exe in the kit's programs folder
    std::vector<std::string> arguments;
    int timeoutSeconds = 0;
    bool alone = false;  // runs with no other program of the kit at the same time
    tDeviceSource devices = tDeviceSource::none;
    std::vector<sExpectedSkip> skippedUnderWine;
    std::vector<sExpectedSkip> skippedOnWindows;
};

// The programs of a manifest's text, in its order. Throws std::runtime_error naming the program
// and the field that is missing or wrong.
std::vector<sProgram> parseManifest(const std::string& text);

// The value of VOPXILUR_DEVICE_SOURCE for a source; empty for none (the variable is removed).
const char* deviceSourceValue(tDeviceSource source);

}  // namespace nKit

#endif
