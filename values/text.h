// Text helpers that the stand-in, the device trees and the tools share: ASCII letter case,
// GUIDs and bytes as text. Header-only and free of allocation where the stand-in's
// Windows calls use them (see winstandin/state.h).
#ifndef VOPXILUR_VALUES_TEXT_H
#define VOPXILUR_VALUES_TEXT_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace nValues {

// ASCII letters only: registry and device names fold case this way, whatever the locale.
constexpr char asciiLower(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string asciiLower(std::string text)
{
    for (char& c : text) {
        c = asciiLower(c);
    }
    return text;
}

// Equal but for ASCII letter case.
inline bool sameIgnoringCase(const char* left, const char* right) noexcept
{
    std::size_t i = 0;
    for (; left[i] != '\0'; ++i) {
        if (asciiLower(left[i]) != asciiLower(right[i])) {
            return false;
        }
    }
    return right[i] == '\0';
}

// `text` begins with `prefix`, ASCII letter case aside.
inline bool startsIgnoringCase(const char* text, const char* prefix) noexcept
{
    for (std::size_t i = 0; prefix[i] != '\0'; ++i) {
        if (asciiLower(text[i]) != asciiLower(prefix[i])) {
            return false;  // also where text ends first
        }
    }
    return true;
}

// Ordered as the registry orders subkey names: ASCII letter case aside, shorter first.
inline bool beforeIgnoringCase(const std::string& left, const std::string& right) noexcept
{
    for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
        if (asciiLower(left[i]) != asciiLower(right[i])) {
            return asciiLower(left[i]) < asciiLower(right[i]);
        }
    }
    return left.size() < right.size();
}

// A GUID in braces, lower case: "{7d5fbccc-02cc-439c-a98d-ccded9360d4e}" and its NUL.
constexpr std::size_t kGuidTextSize = 39;

inline void formatGuid(const GUID& guid, char (&text)[kGuidTextSize]) noexcept
{
    static_cast<void>(std::snprintf(text, sizeof text, "{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                                    static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                                    guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                                    guid.Data4[6], guid.Data4[7]));
}

inline std::string guidText(const GUID& guid)
{
    char text[kGuidTextSize];
    formatGuid(guid, text);
    return text;
}

// The value of a hexadecimal digit, either case; -1 for another character.
constexpr int hexDigit(char c) noexcept
{
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

// Reads a GUID in braces as formatGuid writes it, in either letter case. False, leaving `guid`
// as it was, for anything else.
inline bool parseGuid(const std::string& text, GUID& guid) noexcept
{
    // {8-4-4-4-12} hexadecimal digits.
    if (text.size() != kGuidTextSize - 1 || text.front() != '{' || text.back() != '}') {
        return false;
    }
    unsigned char bytes[16];
    std::size_t count = 0;
    for (std::size_t at = 1; at < kGuidTextSize - 2;) {
        if (at == 9 || at == 14 || at == 19 || at == 24) {
            if (text[at] != '-') {
                return false;
            }
            ++at;
            continue;
        }
        const int high = hexDigit(text[at]);
        const int low = hexDigit(text[at + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        bytes[count++] = static_cast<unsigned char>(high * 16 + low);
        at += 2;
    }
    using tData1 = decltype(guid.Data1);
    guid.Data1 = static_cast<tData1>((static_cast<unsigned long>(bytes[0]) << 24U) |
                                     (static_cast<unsigned long>(bytes[1]) << 16U) |
                                     (static_cast<unsigned long>(bytes[2]) << 8U) | bytes[3]);
    guid.Data2 = static_cast<unsigned short>((bytes[4] << 8U) | bytes[5]);
    guid.Data3 = static_cast<unsigned short>((bytes[6] << 8U) | bytes[7]);
    for (std::size_t i = 0; i < 8; ++i) {
        guid.Data4[i] = bytes[8 + i];
    }
    return true;
}

// Bytes as lower-case hexadecimal pairs with `separator` between them: "56 4f 00".
template <typename tBytes>
std::string hexBytes(const tBytes& bytes, const char* separator = " ")
{
    constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const auto byte : bytes) {
        if (!text.empty()) {
            text += separator;
        }
        const auto value = static_cast<unsigned char>(byte);
        text += kDigits[value >> 4U];
        text += kDigits[value & 0xfU];
    }
    return text;
}

}  // namespace nValues

#endif
