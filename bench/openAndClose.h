// One open and close of a list through the module linked into the benchmark.
#ifndef VOPXILUR_BENCH_OPENANDCLOSE_H
#define VOPXILUR_BENCH_OPENANDCLOSE_H

#include <cstdint>

#include <vopxilur/vopxilur.h>

namespace nBench {

// Opens a list and closes it again; the item count, or UINT32_MAX when the open failed.
inline std::uint32_t openAndClose()
{
    std::uint32_t count = 0;
    nVOPXIFINDER100_tListHandle list = nullptr;
    if (nVOPXIFINDER100_openList(&count, &list) != kStatusSuccess) {
        return UINT32_MAX;
    }
    nVOPXIFINDER100_closeList(list);
    return count;
}

}  // namespace nBench

#endif
