# Boost smart pointers (header-only) and GoogleTest for both builds.
#
# The cross build must not see the rest of /usr/include, so Boost's headers are made visible
# through a folder in the build tree that holds nothing but a link to them.
set(VOPXILUR_BOOST_INCLUDE_DIR "/usr/include" CACHE PATH "Folder that holds boost/")
if(NOT EXISTS "${VOPXILUR_BOOST_INCLUDE_DIR}/boost/shared_ptr.hpp")
  message(FATAL_ERROR "Boost headers not found under ${VOPXILUR_BOOST_INCLUDE_DIR}: run 'make deps'")
endif()

add_library(vopxilur_boost INTERFACE)
if(CMAKE_CROSSCOMPILING)
  set(_boost_only "${CMAKE_BINARY_DIR}/boost-include")
  file(MAKE_DIRECTORY "${_boost_only}")
  file(CREATE_LINK "${VOPXILUR_BOOST_INCLUDE_DIR}/boost" "${_boost_only}/boost" SYMBOLIC)
  target_include_directories(vopxilur_boost SYSTEM INTERFACE "${_boost_only}")
else()
  target_include_directories(vopxilur_boost SYSTEM INTERFACE "${VOPXILUR_BOOST_INCLUDE_DIR}")
endif()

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
