# Toolchain for the host project: clang with the MSVC target (x86_64-pc-windows-msvc) under its
# GNU-style driver, linking with lld-link. This machine has neither the Windows SDK nor an MSVC
# C runtime: CMake's checks build static libraries instead of programs, and the host project
# builds its runtime-free host (HOST_WITHOUT_C_RUNTIME).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
find_program(CMAKE_C_COMPILER NAMES clang clang-14 REQUIRED)
set(CMAKE_C_COMPILER_TARGET x86_64-pc-windows-msvc)
find_program(CMAKE_AR NAMES llvm-ar llvm-ar-14 REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES llvm-rc llvm-rc-14 REQUIRED)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(HOST_WITHOUT_C_RUNTIME ON CACHE BOOL "The toolchain has no Windows SDK and no C runtime")
