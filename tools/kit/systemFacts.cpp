#include "tools/kit/systemFacts.h"

#include <cstdio>
#include <fstream>
#include <vector>

#include <windows.h>

#include <bcrypt.h>

namespace nKit {

namespace {

using tRtlGetVersion = LONG(WINAPI*)(RTL_OSVERSIONINFOW*);
using tWineGetVersion = const char*(CDECL*)();

template <typename tFunction>
tFunction ntdllFunction(const char* name)
{
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (ntdll == nullptr) {
        return nullptr;
    }
    // A function's address taken as the type the caller gives.
    return reinterpret_cast<tFunction>(reinterpret_cast<void*>(GetProcAddress(ntdll, name)));  // NOLINT
}

}  // namespace

sSystemFacts systemFacts()
{
    sSystemFacts facts;
    RTL_OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    const auto rtlGetVersion = ntdllFunction<tRtlGetVersion>("RtlGetVersion");
    if (rtlGetVersion != nullptr && rtlGetVersion(&version) == 0) {
        facts.windowsVersion = std::to_string(version.dwMajorVersion) + "." + std::to_string(version.dwMinorVersion);
        facts.windowsBuild = std::to_string(version.dwBuildNumber);
    }
    const auto wineGetVersion = ntdllFunction<tWineGetVersion>("wine_get_version");
    if (wineGetVersion != nullptr) {
        const char* wine = wineGetVersion();
        facts.wineVersion = wine != nullptr ? wine : "unknown";
    }
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) != 0) {
        TOKEN_ELEVATION elevation{};
        DWORD size = 0;
        if (GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) != 0) {
            facts.elevated = elevation.TokenIsElevated != 0;
        }
        CloseHandle(token);
    }
    return facts;
}

std::string fileSha256(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return "";
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) {
        return "";
    }
    std::string hex;
    BCRYPT_HASH_HANDLE hash = nullptr;
    unsigned char digest[32] = {};
    std::vector<unsigned char> input(bytes.begin(), bytes.end());
    if (BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0) {
        if (BCryptHashData(hash, input.data(), static_cast<ULONG>(input.size()), 0) == 0 &&
            BCryptFinishHash(hash, digest, sizeof digest, 0) == 0) {
            for (const unsigned char byte : digest) {
                char two[3];
                static_cast<void>(std::snprintf(two, sizeof two, "%02x", byte));
                hex += two;
            }
        }
        BCryptDestroyHash(hash);
    }
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return hex;
}

std::string fileVersion(const std::string& path)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) {
        return "";
    }
    std::vector<char> data(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (GetFileVersionInfoA(path.c_str(), 0, size, data.data()) == 0 ||
        VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length) == 0 ||  // NOLINT
        fixed == nullptr || length < sizeof *fixed) {
        return "";
    }
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionLS));
}

}  // namespace nKit
