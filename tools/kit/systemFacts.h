// What vopxi-kit's report says of the system it ran on and of the module under test.
#ifndef VOPXILUR_TOOLS_KIT_SYSTEMFACTS_H
#define VOPXILUR_TOOLS_KIT_SYSTEMFACTS_H

#include <string>

namespace nKit {

struct sSystemFacts {
    std::string windowsVersion;  // "10.0" (RtlGetVersion: what the system is, not what it tells a program)
    std::string windowsBuild;    // "19045"
    std::string wineVersion;     // empty on Windows (ntdll's wine_get_version)
    bool elevated = false;       // the runner's token (TokenElevation)
};

sSystemFacts systemFacts();

// The SHA-256 of a file in lower-case hex (BCrypt); empty when it cannot be read.
std::string fileSha256(const std::string& path);

// The fixed file version of an image's version resource ("1.1.0.0"); empty when it has none.
std::string fileVersion(const std::string& path);

}  // namespace nKit

#endif
