#include "source/platform/tStatusBlock.h"

#include <cstring>

namespace nPlatform {
namespace {

bool takesPrecedence(std::int32_t current, std::int32_t incoming)
{
    if (current < 0 || incoming == 0) {
        return false;
    }
    return current == 0 || incoming < 0;
}

// Copies `text` into a field of `size` bytes: at most size-1 characters, NUL-terminated, every
// byte after the terminator zero.
std::size_t copyTextField(char* field, std::size_t size, const char* text)
{
    std::size_t length = 0;
    while (length < size - 1 && text[length] != '\0') {
        field[length] = text[length];
        ++length;
    }
    std::memset(field + length, 0, size - length);
    return length;
}

// The file field keeps identifiers of up to 100 characters whole; a longer one keeps its
// first 49 characters, "..", and its last 49.
void copyFileField(char* field, const char* file)
{
    constexpr std::size_t kKept = 49;
    copyTextField(field, kStatusFileSize, file);
    const std::size_t length = std::strlen(file);
    if (length > kStatusFileSize - 1) {
        field[kKept] = '.';
        field[kKept + 1] = '.';
        std::memcpy(field + kKept + 2, file + length - kKept, kKept);
        field[kStatusFileSize - 1] = '\0';
    }
}

}  // namespace

bool isError(const tStatusBlock& status)
{
    return status.code < 0;
}

tStatusBlock makeFreshStatus()
{
    tStatusBlock status{};
    status.structSize = kStatusBlockFullSize;
    return status;
}

bool setStatus(tStatusBlock& status, std::int32_t code, const char* component, const char* file, std::uint32_t line)
{
    if (!takesPrecedence(status.code, code)) {
        return false;
    }
    status.code = code;
    if (status.structSize < kStatusBlockFullSize) {
        return true;
    }
    copyTextField(status.component, kStatusComponentSize, component);
    copyFileField(status.file, file);
    status.line = line;
    status.extension[0] = 0;
    return true;
}

bool setStatus(tStatusBlock& status, std::int32_t code, const sReportingSite& site)
{
    return setStatus(status, code, kStatusComponent, site.file, site.line);
}

void mergeStatus(tStatusBlock& destination, const tStatusBlock& source)
{
    const bool sourceFull = source.structSize >= kStatusBlockFullSize;
    bool recorded = false;
    if (sourceFull) {
        // The source's file field holds at most 100 characters; it is read as a terminated
        // copy so that a record which lost its terminator cannot make a read run past it.
        char file[kStatusFileSize];
        std::memcpy(file, source.file, kStatusFileSize);
        file[kStatusFileSize - 1] = '\0';
        recorded = setStatus(destination, source.code, source.component, file, source.line);
    } else {
        recorded = setStatus(destination, source.code, "", "", 0);
    }
    if (!recorded || !sourceFull || destination.structSize < kStatusBlockFullSize) {
        return;
    }
    for (std::size_t word = 0; word < kStatusExtensionWords; ++word) {
        destination.extension[word] = source.extension[word];
        if (source.extension[word] == 0) {
            break;
        }
    }
}

}  // namespace nPlatform
