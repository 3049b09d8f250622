# Boost smart pointers (header-only) and GoogleTest for both builds.

# vopxilur_system_headers(<target> <folder> <subfolder> <probe>): an INTERFACE target that makes
# <folder>/<subfolder> visible as system headers (failing when <folder>/<probe> is missing). The
# cross build must not see the rest of /usr/include, so there the headers are reached through a
# folder in the build tree that holds nothing but a link to <subfolder>.
function(vopxilur_system_headers target folder subfolder probe)
  if(NOT EXISTS "${folder}/${probe}")
    message(FATAL_ERROR "${probe} not found under ${folder}: run 'make deps'")
  endif()
  add_library(${target} INTERFACE)
  if(CMAKE_CROSSCOMPILING)
    set(_only "${CMAKE_BINARY_DIR}/${subfolder}-include")
    file(MAKE_DIRECTORY "${_only}")
    file(CREATE_LINK "${folder}/${subfolder}" "${_only}/${subfolder}" SYMBOLIC)
    target_include_directories(${target} SYSTEM INTERFACE "${_only}")
  else()
    target_include_directories(${target} SYSTEM INTERFACE "${folder}")
  endif()
endfunction()

set(VOPXILUR_BOOST_INCLUDE_DIR "/usr/include" CACHE PATH "Folder that holds boost/")
vopxilur_system_headers(vopxilur_boost "${VOPXILUR_BOOST_INCLUDE_DIR}" boost boost/shared_ptr.hpp)

if(VOPXILUR_BUILD_TESTS)
  if(CMAKE_CROSSCOMPILING)
    set(VOPXILUR_GOOGLETEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest sources for the cross build")
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory("${VOPXILUR_GOOGLETEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
  else()
    find_package(GTest REQUIRED)
  endif()
endif()

# The Windows calls the module and the simulation make: the system's DLLs in the Windows build,
# the stand-in (simulation/winstandin) in the native build.
add_library(vopxilur_windows_api INTERFACE)
if(WIN32)
  target_link_libraries(vopxilur_windows_api INTERFACE setupapi advapi32)
else()
  target_link_libraries(vopxilur_windows_api INTERFACE vopxilur_winstandin)
endif()
