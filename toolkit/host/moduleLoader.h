// The vopxilur module loaded by path as any host loads it, with its six entry points resolved
// by name: the one loader of the module, for vopxi-find, the tests and the benchmarks.
#ifndef VOPXILUR_TOOLKIT_HOST_MODULELOADER_H
#define VOPXILUR_TOOLKIT_HOST_MODULELOADER_H

#include <ostream>
#include <stdexcept>
#include <string>

#include <vopxilur/vopxilur.h>

namespace nHost {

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

// A loaded module with all six entry points resolved. Unloaded on destruction.
class tModule {
public:
    // Throws tLoadError when the library does not load or any entry point is missing.
    explicit tModule(const std::string& path);
    ~tModule();
    tModule(const tModule&) = delete;
    tModule& operator=(const tModule&) = delete;

    const sEntryPoints& entry() const { return entry_; }
    // The file the system loaded the module from (on Windows as GetModuleFileName gives it).
    std::string loadedPath() const;
    // What the loaded module's version resource says (FileVersion, "1.2.0.0"), or empty when
    // it has none. The Linux module records no version: always empty there.
    std::string fileVersion() const;

private:
    void* library_ = nullptr;
    sEntryPoints entry_;
};

// The module beside the running program (libvopxilur.so or vopxilur.dll); natively, an
// installed layout's ../lib/libvopxilur.so when there is none beside it.
std::string defaultModulePath();

// A tool's --version: "<program> <the release it was built from>", then the module at
// `modulePath` loaded and its version resource's FileVersion. False when the module does not
// load (said on `err`).
bool printVersions(const std::string& program, const std::string& modulePath, std::ostream& out, std::ostream& err);

}  // namespace nHost

#endif
