# Cross build for 64-bit Windows: clang for the x86_64-w64-mingw32 target, linked by lld, with
# the mingw-w64 headers and C runtime and the posix mingw-w64 GCC's libstdc++ (headers and
# static libraries). Every image is self-contained: the C++ runtime, libgcc, winpthread and
# libssp are linked in, so only system DLLs are imported. (vopxilur's own build picks the
# runtime per image instead: cmake/VopxilurWindowsRuntime.cmake.)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VOPXILUR_MINGW_TRIPLE x86_64-w64-mingw32)
# The mingw-w64 GCC's two builds of its runtime: posix threads (std::thread and std::mutex, over
# winpthread) and win32 threads (no C++ threads, no winpthread).
set(VOPXILUR_MINGW_GCC_DIR_POSIX "/usr/lib/gcc/${VOPXILUR_MINGW_TRIPLE}/12-posix")
set(VOPXILUR_MINGW_GCC_DIR_WIN32 "/usr/lib/gcc/${VOPXILUR_MINGW_TRIPLE}/12-win32")

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${VOPXILUR_MINGW_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${VOPXILUR_MINGW_TRIPLE})
set(CMAKE_RC_COMPILER llvm-rc-14)
set(CMAKE_AR llvm-ar-14)
set(CMAKE_RANLIB llvm-ranlib-14)
set(CMAKE_NM llvm-nm-14)
set(CMAKE_OBJCOPY llvm-objcopy-14)
set(CMAKE_DLLTOOL llvm-dlltool-14)

# clang does not find the mingw-w64 GCC's libstdc++ by itself (its folder is 12-posix).
set(_libstdcxx "${VOPXILUR_MINGW_GCC_DIR_POSIX}/include/c++")
# Debug information is CodeView, which lld writes into a PDB (see vopxilur_windows_image);
# stack cookies guard every function that keeps an array or takes a local's address.
set(_common "-gcodeview -fstack-protector-strong")
set(CMAKE_C_FLAGS_INIT "${_common}")
set(VOPXILUR_MINGW_RUNTIME_CXX_FLAGS
    "-isystem ${_libstdcxx} -isystem ${_libstdcxx}/${VOPXILUR_MINGW_TRIPLE} -isystem ${_libstdcxx}/backward")
set(CMAKE_CXX_FLAGS_INIT "${_common} ${VOPXILUR_MINGW_RUNTIME_CXX_FLAGS}")
# libstdc++ of the posix GCC needs winpthread; the stack checks need libssp (the static one:
# libssp-0.dll must not be imported). The compile flags reach the link too, where -gcodeview
# has nothing to do.
set(VOPXILUR_MINGW_RUNTIME_LINK_FLAGS "-L${VOPXILUR_MINGW_GCC_DIR_POSIX} -lwinpthread -lssp")
set(_link "-Wno-unused-command-line-argument -fuse-ld=lld -static -static-libgcc -static-libstdc++ ${VOPXILUR_MINGW_RUNTIME_LINK_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_link}")
# lld's MinGW driver has no --push-state/--pop-state (CMake would find them in the help text of
# the host's GNU ld): whole archives are linked between --whole-archive and --no-whole-archive.
set(_CMAKE_LINKER_PUSHPOP_STATE_SUPPORTED FALSE CACHE INTERNAL "")

# Reproducible images and PDBs: every compile and link names the project root relative to the
# build tree (relative-paths.sh), so that no recorded file name or command line holds the folder
# the project was cloned into (the clang and lld options that go with it are in
# VopxilurWindowsImage.cmake).
get_filename_component(_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_C_COMPILER_LAUNCHER "${CMAKE_CURRENT_LIST_DIR}/relative-paths.sh;${_root}")
set(CMAKE_CXX_COMPILER_LAUNCHER "${CMAKE_CURRENT_LIST_DIR}/relative-paths.sh;${_root}")
set(CMAKE_C_LINKER_LAUNCHER "${CMAKE_CURRENT_LIST_DIR}/relative-paths.sh;${_root}")
set(CMAKE_CXX_LINKER_LAUNCHER "${CMAKE_CURRENT_LIST_DIR}/relative-paths.sh;${_root}")

set(CMAKE_FIND_ROOT_PATH /usr/${VOPXILUR_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Host projects find the installed vopxilur package wherever CMAKE_PREFIX_PATH points: BOTH
# searches the prefixes as given as well as under the mingw-w64 root.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
