# Toolchain for the host project: clang-cl (clang's MSVC-style driver) for the MSVC target,
# linking with lld-link. This machine has neither the Windows SDK nor an MSVC C runtime:
# CMake's checks build static libraries instead of programs, and the host project builds its
# runtime-free host (HOST_WITHOUT_C_RUNTIME).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
find_program(CMAKE_C_COMPILER NAMES clang-cl clang-cl-14 REQUIRED)
set(CMAKE_C_COMPILER_TARGET x86_64-pc-windows-msvc)
find_program(CMAKE_LINKER NAMES lld-link lld-link-14 REQUIRED)
find_program(CMAKE_AR NAMES llvm-lib llvm-lib-14 REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES llvm-rc llvm-rc-14 REQUIRED)
find_program(CMAKE_MT NAMES llvm-mt llvm-mt-14 REQUIRED)
# The INCLUDE and LIB variables of a Visual Studio shell, if any, are not this toolchain's.
set(CMAKE_C_FLAGS_INIT "/X")
set(CMAKE_EXE_LINKER_FLAGS_INIT "/manifest:no")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(HOST_WITHOUT_C_RUNTIME ON CACHE BOOL "The toolchain has no Windows SDK and no C runtime")
