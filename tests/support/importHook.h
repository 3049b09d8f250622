// A loaded image's own imports pointed at other functions, for tests that make a Windows or C
// runtime call of one image fail or count it: only that image's import address table changes,
// nothing else of the process (the test's own calls and other DLLs' go where they went).
// The table itself is read and written by toolkit/common/importTable.h. Header only, so that an
// image built with either C++ runtime can use it. Windows only.
#ifndef VOPXILUR_TESTS_SUPPORT_IMPORTHOOK_H
#define VOPXILUR_TESTS_SUPPORT_IMPORTHOOK_H

#include <windows.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "toolkit/common/importTable.h"

namespace nSupport {

using nCommon::importsOf;
using nCommon::sImportSlot;
using nCommon::writeImportSlot;

// While it lives, the calls `image` makes to `function` of `dll` (the DLL's name in any letter
// case) go to `replacement`; original() is where they went before, for a replacement that
// passes calls on. The destructor gives every entry its original back, so it must run before
// the image is unloaded. Throws std::runtime_error when the image does not import the function
// by name. tFunction is the function's pointer type, e.g. decltype(&malloc).
template <typename tFunction>
class tImportHook {
    static_assert(std::is_pointer<tFunction>::value && std::is_function<std::remove_pointer_t<tFunction>>::value,
                  "tImportHook takes a function pointer type");

public:
    tImportHook(HMODULE image, const char* dll, const char* function, tFunction replacement)
    {
        for (const sImportSlot& import : importsOf(image)) {
            if (import.function != nullptr && lstrcmpiA(import.dll, dll) == 0 &&
                std::string(import.function) == function) {
                replaced_.emplace_back(import.slot, *import.slot);
            }
        }
        if (replaced_.empty()) {
            throw std::runtime_error(std::string("the image does not import ") + dll + "!" + function);
        }
        original_ = reinterpret_cast<tFunction>(replaced_.front().second);
        for (const auto& entry : replaced_) {
            if (!writeImportSlot(entry.first, reinterpret_cast<void*>(replacement))) {
                restore();
                throw std::runtime_error(std::string("cannot write the import address table entry of ") + function +
                                         ", error " + std::to_string(GetLastError()));
            }
        }
    }
    ~tImportHook() { restore(); }
    tImportHook(const tImportHook&) = delete;
    tImportHook& operator=(const tImportHook&) = delete;

    tFunction original() const { return original_; }

private:
    void restore() noexcept
    {
        for (const auto& entry : replaced_) {
            writeImportSlot(entry.first, entry.second);
        }
    }

    // Each entry changed, with what it held before.
    std::vector<std::pair<void**, void*>> replaced_;
    tFunction original_ = nullptr;
};

}  // namespace nSupport

#endif
