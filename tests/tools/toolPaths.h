// Paths of build and source files as the program under test sees them.
#ifndef VOPXILUR_TESTS_TOOLS_TOOLPATHS_H
#define VOPXILUR_TESTS_TOOLS_TOOLPATHS_H

#include <string>

namespace nToolTests {

// A Unix path of this machine; under Wine the Unix root is drive Z:.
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

}  // namespace nToolTests

#endif
