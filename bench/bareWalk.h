// The discovery walk with nothing of the module around it: exactly the Windows calls that an
// open makes, in the same order, into stack buffers, keeping nothing. It is the floor that an
// open and close of the module is measured against.
#ifndef VOPXILUR_BENCH_BAREWALK_H
#define VOPXILUR_BENCH_BAREWALK_H

#include <cstddef>

namespace nBench {

// Walks the supported interface class once per supported model, as an open does, and returns
// how many devices matched (so that the walk cannot be optimised away).
std::size_t bareWalk();

}  // namespace nBench

#endif
