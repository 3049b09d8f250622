// Where a test program finds what it tests, at run time: nothing of the build machine is compiled
// in. ctest (every test program's ENVIRONMENT, tests/CMakeLists.txt) and vopxi-kit (per program of
// its manifest, tools/kit) set the same variables:
//   VOPXILUR_MODULE     the full path of the module under test (the DLL, natively the .so);
//   VOPXILUR_TEST_DATA  the folder of the files the tests read, as laid out in the source tree
//                       (examples/chassis.json, README.md, ...);
//   VOPXILUR_TOOLS      the folder of the shipped tools (vopxi-find, vopxi-devsim).
// The probe DLLs and fake modules of a test program are built beside it, and the kit keeps them
// there: besideProgram() finds them. On Windows a path's forward slashes become backslashes, so a
// path given as Z:/folder/file under Wine is the one the loader reports.
#ifndef VOPXILUR_TOOLKIT_HOST_HOSTPATH_H
#define VOPXILUR_TOOLKIT_HOST_HOSTPATH_H

#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace nHost {

constexpr const char* kModuleVariable = "VOPXILUR_MODULE";
constexpr const char* kTestDataVariable = "VOPXILUR_TEST_DATA";
constexpr const char* kToolsVariable = "VOPXILUR_TOOLS";

#if defined(_WIN32)
constexpr char kSeparator = '\\';
constexpr const char* kLibrarySuffix = ".dll";
#else
constexpr char kSeparator = '/';
constexpr const char* kLibrarySuffix = ".so";
#endif

// `path` with this system's separators.
inline std::string nativePath(std::string path)
{
#if defined(_WIN32)
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
#endif
    return path;
}

// The path that `variable` holds. A program run without it cannot test anything: it says which
// variable is missing and what it holds, and exits with 2.
inline std::string pathFromEnvironment(const char* variable, const char* holds)
{
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') {
        static_cast<void>(
            std::fprintf(stderr, "%s is not set: it holds %s (ctest and vopxi-kit set it)\n", variable, holds));
        std::exit(2);
    }
    return nativePath(value);
}

inline std::string joined(std::string folder, const std::string& relative)
{
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') {
        folder += kSeparator;
    }
    return folder + nativePath(relative);
}

// The module under test.
inline std::string moduleUnderTest()
{
    return pathFromEnvironment(kModuleVariable, "the full path of the module under test");
}

// A file the tests read, by its path in the source tree (`examples/chassis.json`).
inline std::string testData(const std::string& relative)
{
    return joined(pathFromEnvironment(kTestDataVariable, "the folder of the test data"), relative);
}

// A shipped tool by its file name (`vopxi-find.exe`).
inline std::string toolPath(const std::string& file)
{
    return joined(pathFromEnvironment(kToolsVariable, "the folder of the shipped tools"), file);
}

// A file in the folder of this program.
inline std::string besideProgram(const std::string& file)
{
#if defined(_WIN32)
    char path[MAX_PATH * 4] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length < sizeof path ? length : 0);
#else
    char path[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string folder(path, length > 0 ? static_cast<std::size_t>(length) : 0);
#endif
    const std::string::size_type slash = folder.find_last_of("/\\");
    folder.resize(slash == std::string::npos ? 0 : slash + 1);
    return folder + file;
}

// A library of the build beside this program, by its CMake target (`vopxilur_fake_partial`).
inline std::string libraryBesideProgram(const std::string& target)
{
    return besideProgram("lib" + target + kLibrarySuffix);
}

}  // namespace nHost

#endif
