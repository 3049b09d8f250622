# Windows build: tests run through ctest under Wine, in a prefix inside the build tree, and the
# one translation unit with a structured exception handler is compiled by clang, which
# understands __try/__except (mingw g++ does not); its object links with the g++ libraries.
set(VOPXILUR_WINE_PREFIX "${CMAKE_BINARY_DIR}/wineprefix")
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/cmake/run-with-wine.sh;${VOPXILUR_WINE_PREFIX}")

find_program(VOPXILUR_SEH_CXX NAMES clang++ clang++-14 REQUIRED)
set(VOPXILUR_MINGW_GCC_DIR "/usr/lib/gcc/x86_64-w64-mingw32/12-posix" CACHE PATH "mingw g++ installation")

# vopxilur_seh_object(<out-var> <source> INCLUDES <dir>...): compiles <source> with clang for
# x86_64-w64-mingw32 and returns the object's path, to be added to a target's sources.
function(vopxilur_seh_object out_var source)
  cmake_parse_arguments(ARG "" "" "INCLUDES;DEPENDS" ${ARGN})
  get_filename_component(_name "${source}" NAME_WE)
  set(_object "${CMAKE_CURRENT_BINARY_DIR}/${_name}.seh.obj")
  set(_cxx "${VOPXILUR_MINGW_GCC_DIR}/include/c++")
  set(_flags --target=x86_64-w64-mingw32 -fms-extensions -std=c++17 -O2 -g
      -Wall -Wextra -Werror
      -isystem "${_cxx}" -isystem "${_cxx}/x86_64-w64-mingw32" -isystem "${_cxx}/backward")
  foreach(_dir IN LISTS ARG_INCLUDES)
    list(APPEND _flags "-I${_dir}")
  endforeach()
  add_custom_command(
    OUTPUT "${_object}"
    COMMAND "${VOPXILUR_SEH_CXX}" ${_flags} -c "${source}" -o "${_object}"
    DEPENDS "${source}" ${ARG_DEPENDS}
    COMMENT "Compiling ${_name} with structured exception handling"
    VERBATIM)
  set(${out_var} "${_object}" PARENT_SCOPE)
endfunction()
