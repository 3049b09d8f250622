# The image's start-up, for the Windows DLL alone: what the loader and the image entry point run
# before the module's own code, and the notes of a detach at process exit. Included by
# source/CMakeLists.txt, which builds the module from these and its own list; the tests' probe
# DLLs (tests/windows) start the same way.
#
#   stackCookie.cpp        the image's own stack guard (__security_cookie) and its failure
#   loadConfiguration.cpp  the load-configuration directory (_load_config_used) that names it,
#                          so that the loader seeds it when it maps the image
#   moduleEntryPoint.cpp   the image entry point: seeds a guard still at its built value, then
#                          runs the C runtime's start-up; notes a detach at process exit
#   processEnding.cpp      whether a detach is the process's end (processEnding.h); also one of
#                          the module's sources in every build, which a target compiles once
#   exceptionState.cpp     each thread's C++ exception state in the image's own thread-local
#                          storage (__cxa_get_globals)

# vopxilur_module_start_up(<target> [WITHOUT_LOAD_CONFIGURATION]): a DLL that starts the way the
# module does: built with the win32-threads runtime (VOPXILUR_MINGW_THREADS,
# cmake/VopxilurWindowsRuntime.cmake), with the module's own stack guard, which the system's
# loader seeds when it maps the image (the load-configuration directory names it) and the image
# entry point otherwise, before the C runtime's start-up runs any constructor; the entry point
# also notes whether a detach is the process's end, and each thread's exception state is in the
# image's own thread-local storage (the runtime's emulated one allocates on a thread's first
# throw and aborts when that fails). WITHOUT_LOAD_CONFIGURATION leaves the directory out, for a
# test image whose guard only the entry point seeds, as under a loader that does not.
function(vopxilur_module_start_up target)
  cmake_parse_arguments(ARG "WITHOUT_LOAD_CONFIGURATION" "" "" ${ARGN})
  set(folder "${PROJECT_SOURCE_DIR}/source/platform/startUp")
  set_target_properties(${target} PROPERTIES VOPXILUR_MINGW_THREADS win32)
  target_sources(${target} PRIVATE
    "${folder}/stackCookie.cpp"
    "${folder}/moduleEntryPoint.cpp"
    "${folder}/processEnding.cpp"
    "${folder}/exceptionState.cpp")
  if(NOT ARG_WITHOUT_LOAD_CONFIGURATION)
    target_sources(${target} PRIVATE "${folder}/loadConfiguration.cpp")
  endif()
  target_link_options(${target} PRIVATE "LINKER:--entry=moduleEntryPoint")
endfunction()
