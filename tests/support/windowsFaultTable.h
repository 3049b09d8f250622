// The one table of the Windows error sweep, read by the sweep on the stand-in
// (tests/native/windowsFaultTests.cpp) and by the sweep of the real DLL under Wine
// (tests/windows/dllWindowsFaultTests.cpp): the machine, the SetupAPI and registry calls of an
// open that are made to fail, the errors they fail with, what the open answers then, and the
// named cases with exactly what the open finds.
#ifndef VOPXILUR_TESTS_SUPPORT_WINDOWSFAULTTABLE_H
#define VOPXILUR_TESTS_SUPPORT_WINDOWSFAULTTABLE_H

#include <cstdint>
#include <string>
#include <vector>

#include "source/platform/win32StatusTable.h"
#include "toolkit/deviceTree/deviceTree.h"

namespace nSupport {

// Devices A (first model), B (second model), C (first model): a clean open finds A, C, B.
// Reads per row: A model, manufacturer, serial; B model; C model, manufacturer, serial (row
// 0), then A model; B model, manufacturer, serial; C model (row 1).
inline void makeWindowsFaultMachine(nDeviceTree::tDeviceTree& tree)
{
    nDeviceTree::addSupportedDevice(tree, "VO PXIe-9731", "Vendor", "A");
    nDeviceTree::addSupportedDevice(tree, "VO PXIe-9742", "Vendor", "B");
    nDeviceTree::addSupportedDevice(tree, "VO PXIe-9731", "Vendor", "C");
}

// Every SetupAPI and registry function an open calls, by the name the module imports it by.
inline const std::vector<std::string>& sweptWindowsCalls()
{
    static const std::vector<std::string> calls = {"SetupDiGetClassDevsA",
                                                   "SetupDiEnumDeviceInterfaces",
                                                   "SetupDiGetDeviceInterfaceDetailA",
                                                   "SetupDiOpenDevRegKey",
                                                   "SetupDiDestroyDeviceInfoList",
                                                   "RegOpenKeyExA",
                                                   "RegQueryValueExA",
                                                   "RegCloseKey"};
    return calls;
}

// The errors each call is failed with: every error of the translation table that makes a
// failure, and a few outside it.
inline std::vector<std::uint32_t> sweptWindowsErrors()
{
    std::vector<std::uint32_t> errors;
    for (std::size_t row = 1; row < nPlatform::kWin32StatusMapRows; ++row) {
        if (nPlatform::kWin32StatusMap[row].statusCode < 0) {
            errors.push_back(nPlatform::kWin32StatusMap[row].windowsError);
        }
    }
    errors.insert(errors.end(), {ERROR_MORE_DATA, ERROR_NO_MORE_ITEMS, ERROR_INVALID_HANDLE, 0xDEADBEEF});
    return errors;
}

// What an open answers while any one of those calls fails at any of its calls: it leaves out
// what could not be read (finding an in-order subset of what a clean open finds), closes every
// set and key it opened, and succeeds.
constexpr std::int32_t kOpenStatusWhileACallFails = 0;

// What is wrong when `found` is not an in-order subset of `clean` (nothing invented, nothing
// repeated, the order kept); "" when it is.
inline std::string notAnInOrderSubset(const std::vector<std::string>& found, const std::vector<std::string>& clean)
{
    std::size_t position = 0;
    for (const std::string& serial : found) {
        while (position < clean.size() && clean[position] != serial) {
            ++position;
        }
        if (position == clean.size()) {
            return "found " + serial + " out of order or invented";
        }
        ++position;
    }
    return "";
}

// The `nth` call of `call` (counting from the open's first) fails with `error`: the open finds
// exactly `serials`.
struct sWindowsFaultCase {
    const char* name;
    const char* call;
    unsigned nth;
    std::uint32_t error;
    std::vector<std::string> serials;
};

inline const std::vector<sWindowsFaultCase>& windowsFaultCases()
{
    static const std::vector<sWindowsFaultCase> cases = {
        {"FaultNeverReached", "SetupDiGetClassDevsA", 99, ERROR_ACCESS_DENIED, {"A", "C", "B"}},
        {"FirstRowClassFails", "SetupDiGetClassDevsA", 1, ERROR_ACCESS_DENIED, {"B"}},
        {"SecondRowClassFails", "SetupDiGetClassDevsA", 2, ERROR_NOT_ENOUGH_MEMORY, {"A", "C"}},
        {"EnumerationEndsEarly", "SetupDiEnumDeviceInterfaces", 2, ERROR_GEN_FAILURE, {"A", "B"}},
        {"HardwareKeyOfAModel",
         "SetupDiOpenDevRegKey",
         1,
         static_cast<std::uint32_t>(ERROR_KEY_DOES_NOT_EXIST),
         {"C", "B"}},
        {"PropertiesKeyOfAManufacturer", "RegOpenKeyExA", 2, ERROR_ACCESS_DENIED, {"C", "B"}},
        {"SerialOfATooLong", "RegQueryValueExA", 3, ERROR_MORE_DATA, {"C", "B"}},
        {"ModelOfBInTheFirstRowChangesNothing", "RegQueryValueExA", 4, ERROR_FILE_NOT_FOUND, {"A", "C", "B"}},
        {"ManufacturerOfBInTheSecondRow", "RegQueryValueExA", 10, ERROR_BUSY, {"A", "C"}},
        {"DestroyingTheSetFails", "SetupDiDestroyDeviceInfoList", 1, ERROR_INVALID_HANDLE, {"A", "C", "B"}},
        {"ClosingAKeyFails", "RegCloseKey", 1, ERROR_INVALID_HANDLE, {"A", "C", "B"}},
    };
    return cases;
}

}  // namespace nSupport

#endif
