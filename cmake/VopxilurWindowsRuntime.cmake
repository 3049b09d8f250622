# Which build of the mingw-w64 GCC's C++ runtime each Windows image is compiled and linked with.
# The toolchain file gives every project the posix-threads runtime through its global flags; this
# project takes those out again and picks the runtime per target instead, from the target's
# VOPXILUR_MINGW_THREADS property:
#   posix (the default): libstdc++ with std::thread and std::mutex, over static winpthread, and
#     libssp's stack guard; for the tests and the tools.
#   win32: libstdc++ without C++ threads, no winpthread and no libssp (the image brings its own
#     stack guard); for the shipped module, whose imports then are only what its own code and
#     the runtime's exception handling use.
# A target's objects and its link use the same runtime: objects compiled against one runtime's
# headers do not link with the other's libraries.
define_property(TARGET PROPERTY VOPXILUR_MINGW_THREADS
  BRIEF_DOCS "posix or win32: the mingw-w64 C++ runtime the image is built with")

# The toolchain's runtime flags come out of the global flags token by token, wherever they stand
# (a cache made by an older toolchain file holds them in another order).
separate_arguments(_runtime UNIX_COMMAND "${VOPXILUR_MINGW_RUNTIME_CXX_FLAGS} ${VOPXILUR_MINGW_RUNTIME_LINK_FLAGS}")
list(REMOVE_ITEM _runtime "-isystem")
if(NOT _runtime)
  message(FATAL_ERROR "the toolchain file names no runtime flags (VOPXILUR_MINGW_RUNTIME_CXX_FLAGS, VOPXILUR_MINGW_RUNTIME_LINK_FLAGS)")
endif()
foreach(_flags CMAKE_CXX_FLAGS CMAKE_EXE_LINKER_FLAGS CMAKE_SHARED_LINKER_FLAGS CMAKE_MODULE_LINKER_FLAGS)
  separate_arguments(_tokens UNIX_COMMAND "${${_flags}}")
  set(_kept "")
  set(_after_isystem FALSE)
  foreach(_token IN LISTS _tokens)
    if(_after_isystem)
      set(_after_isystem FALSE)
      if(NOT _token IN_LIST _runtime)
        list(APPEND _kept "-isystem" "${_token}")
      endif()
    elseif(_token STREQUAL "-isystem")
      set(_after_isystem TRUE)
    elseif(NOT _token IN_LIST _runtime)
      list(APPEND _kept "${_token}")
    endif()
  endforeach()
  list(JOIN _kept " " ${_flags})
endforeach()

set(_win32 "$<STREQUAL:$<TARGET_PROPERTY:VOPXILUR_MINGW_THREADS>,win32>")
set(_gcc "$<IF:${_win32},${VOPXILUR_MINGW_GCC_DIR_WIN32},${VOPXILUR_MINGW_GCC_DIR_POSIX}>")
foreach(_folder "" "/${VOPXILUR_MINGW_TRIPLE}" "/backward")
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-isystem${_gcc}/include/c++${_folder}>")
endforeach()
add_link_options("-L${_gcc}" "$<$<NOT:${_win32}>:-lwinpthread>" "$<$<NOT:${_win32}>:-lssp>")

# The module's start-up, which builds an image with the win32 runtime and its own stack guard,
# is vopxilur_module_start_up in source/platform/startUp/startUp.cmake.
