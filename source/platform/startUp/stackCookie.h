// The stack cookie of the Windows images that bring their own (the module does): the guard that
// functions compiled with -fstack-protector-strong save in their frames, its seeding, and the end
// of the process when a frame's copy no longer matches.
#ifndef VOPXILUR_PLATFORM_STARTUP_STACKCOOKIE_H
#define VOPXILUR_PLATFORM_STARTUP_STACKCOOKIE_H

#include <cstdint>

extern "C" {
// The guard, read by every protected function's prologue and epilogue.
extern std::uintptr_t __stack_chk_guard;
// Called by a protected function whose cookie was overwritten; ends the process.
[[noreturn]] void __stack_chk_fail();
}

namespace nPlatform {

// The guard as an image holds it before seeding: the value loaders recognise in the guard a
// load-configuration directory names, and replace. Seeding never produces it.
constexpr std::uintptr_t kUnseededStackGuard = 0x00002B992DDFA232u;

// Gives the guard a value of this process and moment, unless it has one already (the loader's).
// Runs before any protected function that is to return afterwards has saved the guard, and keeps
// no cookie itself. Loads nothing and takes no lock.
void seedStackGuard();

}  // namespace nPlatform

#endif
