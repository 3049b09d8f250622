// Registry value types by name, for machine descriptions and for what the tools print.
#ifndef VOPXILUR_VALUES_REGISTRYTYPES_H
#define VOPXILUR_VALUES_REGISTRYTYPES_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

namespace nValues {

struct sRegistryTypeName {
    const char* name;
    DWORD type;
};

inline constexpr sRegistryTypeName kRegistryTypeNames[] = {
    {"REG_NONE", 0},   {"REG_SZ", 1},       {"REG_EXPAND_SZ", 2},
    {"REG_BINARY", 3}, {"REG_DWORD", 4},    {"REG_DWORD_BIG_ENDIAN", 5},
    {"REG_LINK", 6},   {"REG_MULTI_SZ", 7}, {"REG_QWORD", 11},
};

// The type's name, or null for a type without one.
inline const char* registryTypeName(DWORD type) noexcept
{
    for (const sRegistryTypeName& known : kRegistryTypeNames) {
        if (known.type == type) {
            return known.name;
        }
    }
    return nullptr;
}

// The name, or the number for a type without one.
inline std::string registryTypeText(DWORD type)
{
    const char* name = registryTypeName(type);
    return name != nullptr ? std::string(name) : std::to_string(type);
}

// The types whose data are text.
inline bool isStringType(DWORD type) noexcept
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

}  // namespace nValues

#endif
