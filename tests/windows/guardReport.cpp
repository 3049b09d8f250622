// Loads a DLL built from guardAtConstructionProbe.cpp and prints the stack guard it recorded at
// its first TLS callback and at its construction, and the guard now, one hexadecimal number a
// line: "tls 0x...", "construction 0x...", "now 0x...". Each run is a process of its own.
// Usage: guardReport PROBE_DLL
#include <windows.h>

#include <cstdint>
#include <cstdio>

namespace {

using tGuard = std::uintptr_t (*)();

tGuard exported(HMODULE probe, const char* name)
{
    return reinterpret_cast<tGuard>(reinterpret_cast<void*>(GetProcAddress(probe, name)));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        (void)std::fprintf(stderr, "usage: guardReport PROBE_DLL\n");
        return 2;
    }
    const HMODULE probe = LoadLibraryA(argv[1]);
    const tGuard atTls = probe == nullptr ? nullptr : exported(probe, "guardAtFirstTlsCallback");
    const tGuard atConstruction = probe == nullptr ? nullptr : exported(probe, "guardAtConstruction");
    const tGuard now = probe == nullptr ? nullptr : exported(probe, "guardNow");
    if (atTls == nullptr || atConstruction == nullptr || now == nullptr) {
        (void)std::fprintf(stderr, "cannot load %s: error %lu\n", argv[1], static_cast<unsigned long>(GetLastError()));
        return 2;
    }
    (void)std::printf("tls 0x%016llx\nconstruction 0x%016llx\nnow 0x%016llx\n",
                      static_cast<unsigned long long>(atTls()), static_cast<unsigned long long>(atConstruction()),
                      static_cast<unsigned long long>(now()));
    return 0;
}
