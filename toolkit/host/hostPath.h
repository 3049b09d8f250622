// Paths of this machine as the program under test sees them: natively as they are; under Wine,
// where the Unix root is drive Z:, as Z: and the path with backslashes. The one conversion for
// C++; CMake has its own (_host_path in tests/tools/CMakeLists.txt) for command lines, and so
// does the demo script (scripts/run-demo.sh).
#ifndef VOPXILUR_TOOLKIT_HOST_HOSTPATH_H
#define VOPXILUR_TOOLKIT_HOST_HOSTPATH_H

#include <string>

namespace nHost {

// `unixPath` is an absolute Unix path of this machine.
inline std::string hostPath(const std::string& unixPath)
{
#if defined(_WIN32)
    std::string path = "Z:" + unixPath;
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
#else
    return unixPath;
#endif
}

// The module built in this tree (VOPXILUR_MODULE_PATH, given by the target vopxilur_host_path).
inline std::string builtModulePath()
{
    return hostPath(VOPXILUR_MODULE_PATH);
}

}  // namespace nHost

#endif
