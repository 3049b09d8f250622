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

# vopxilur_module_start_up(<target> [WITHOUT_LOAD_CONFIGURATION]): a DLL that starts the way the
# module does: built with the win32-threads runtime, with the module's own stack guard, which the
# system's loader seeds when it maps the image (the load-configuration directory names it,
# platform/loadConfiguration.cpp) and the image entry point otherwise, before the C runtime's
# start-up runs any constructor; the entry point also notes whether a detach is the process's end
# (platform/processEnding.h; the module's own sources hold it too, which a target compiles once),
# and each thread's exception state is in the image's own thread-local storage
# (platform/exceptionState.cpp: the runtime's emulated one allocates on a thread's first throw
# and aborts when that fails). WITHOUT_LOAD_CONFIGURATION leaves the directory out, for a test
# image whose guard only the entry point seeds, as under a loader that does not.
function(vopxilur_module_start_up target)
  cmake_parse_arguments(ARG "WITHOUT_LOAD_CONFIGURATION" "" "" ${ARGN})
  set_target_properties(${target} PROPERTIES VOPXILUR_MINGW_THREADS win32)
  target_sources(${target} PRIVATE
    "${PROJECT_SOURCE_DIR}/source/platform/stackCookie.cpp"
    "${PROJECT_SOURCE_DIR}/source/platform/moduleEntryPoint.cpp"
    "${PROJECT_SOURCE_DIR}/source/platform/processEnding.cpp"
    "${PROJECT_SOURCE_DIR}/source/platform/exceptionState.cpp")
  if(NOT ARG_WITHOUT_LOAD_CONFIGURATION)
    target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/source/platform/loadConfiguration.cpp")
  endif()
  target_link_options(${target} PRIVATE "LINKER:--entry=moduleEntryPoint")
endfunction()
