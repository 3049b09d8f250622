// The status record that every operation of the module reports into, and the operations that
// write it. The first error recorded in a record wins.
#ifndef VOPXILUR_PLATFORM_TSTATUSBLOCK_H
#define VOPXILUR_PLATFORM_TSTATUSBLOCK_H

#include <cstddef>
#include <cstdint>

#include <vopxilur/vopxilur.h>
#include "source/platform/reportingSites.h"

namespace nPlatform {

constexpr std::uint32_t kStatusBlockFullSize = 208;
constexpr std::size_t kStatusComponentSize = 10;
constexpr std::size_t kStatusFileSize = 101;
constexpr std::size_t kStatusExtensionWords = 10;

// The component name of every report the module makes.
constexpr const char* kStatusComponent = "vopxilur";

struct tStatusBlock {
    std::uint32_t structSize;
    std::int32_t code;
    char component[kStatusComponentSize];
    char file[kStatusFileSize];
    std::uint32_t line;
    std::uint64_t extension[kStatusExtensionWords];
};

static_assert(sizeof(tStatusBlock) == kStatusBlockFullSize, "tStatusBlock is 208 bytes");
static_assert(alignof(tStatusBlock) == 8, "tStatusBlock is 8-byte aligned");
static_assert(offsetof(tStatusBlock, structSize) == 0 && offsetof(tStatusBlock, code) == 4 &&
                  offsetof(tStatusBlock, component) == 8 && offsetof(tStatusBlock, file) == 18 &&
                  offsetof(tStatusBlock, line) == 120 && offsetof(tStatusBlock, extension) == 128,
              "tStatusBlock field offsets");

// Whether the record holds an error (a negative code). Out of line, beside the record's other
// operations: a binary that holds those holds this one's single definition (and a translation
// unit that does not call it carries no empty copy of it).
bool isError(const tStatusBlock& status);

// A fresh full-size record: size 208, code 0, empty component and file, line 0, no extension
// words. The bytes after the first of each text field and of the extension list are zeroed too
// so that a record never carries stack contents.
tStatusBlock makeFreshStatus();

// Records `code` unless the precedence rule refuses it (0 never; a warning only over success;
// an error only over success or a warning). Returns whether it was recorded.
bool setStatus(tStatusBlock& status, std::int32_t code, const char* component, const char* file, std::uint32_t line);
// The same for the module's own reports: component "vopxilur", at one of its reporting sites.
bool setStatus(tStatusBlock& status, std::int32_t code, const sReportingSite& site);

// Folds `source` into `destination`: its code with its place of report and, between full-size
// records, its extension words.
void mergeStatus(tStatusBlock& destination, const tStatusBlock& source);

}  // namespace nPlatform

#endif
