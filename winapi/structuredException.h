// The exception that stands in for a Windows structured exception (see __try in windows.h).
#ifndef WINSTANDIN_STRUCTUREDEXCEPTION_H
#define WINSTANDIN_STRUCTUREDEXCEPTION_H

#include <cstdint>

namespace nWinstandin {

class __attribute__((visibility("default"))) tStructuredException {
public:
    explicit tStructuredException(std::uint32_t exceptionCode) noexcept : code(exceptionCode) {}
    tStructuredException(const tStructuredException&) noexcept = default;
    tStructuredException& operator=(const tStructuredException&) noexcept = default;
    // Out of line, so that the type's identity lives in the stand-in library.
    virtual ~tStructuredException();

    std::uint32_t code;
};

// The code GetExceptionCode() yields in the current thread's filter and handler.
__attribute__((visibility("default"))) void setCurrentExceptionCode(const tStructuredException& exception) noexcept;
__attribute__((visibility("default"))) std::uint32_t currentExceptionCode() noexcept;
// Set when a filter takes the exception; read and cleared once, where the handler block starts.
__attribute__((visibility("default"))) void markExceptionHandled() noexcept;
__attribute__((visibility("default"))) bool takeExceptionHandled() noexcept;

}  // namespace nWinstandin

#endif
