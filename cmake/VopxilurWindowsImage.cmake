# What every shipped Windows image carries: a version resource made from the project version,
# the same version in the PE header, and its CodeView debug information in a PDB beside it.
# The image itself keeps no debug sections: lld copies the DWARF of the mingw-w64 C runtime's
# objects into any image it makes a PDB for, so they are stripped after the link (the debug
# directory that names the PDB stays).
set(VOPXILUR_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
string(REPLACE "." "," VOPXILUR_VERSION_COMMAS "${VOPXILUR_VERSION_QUAD}")
set(VOPXILUR_COPYRIGHT "" CACHE STRING "LegalCopyright of the version resources (empty: Copyright (C) 2026 and the vendor)")
# CompanyName is the vendor (VOPXILUR_VENDOR); both are written as resource-script strings, in
# which a quote is doubled.
string(REPLACE "\"" "\"\"" VOPXILUR_COMPANY "${VOPXILUR_VENDOR}")
if(VOPXILUR_COPYRIGHT STREQUAL "")
  set(_copyright "Copyright (C) 2026 ${VOPXILUR_VENDOR}")
else()
  set(_copyright "${VOPXILUR_COPYRIGHT}")
endif()
string(REPLACE "\"" "\"\"" VOPXILUR_RC_COPYRIGHT "${_copyright}")

# The same bytes from any clone of a commit (with relative-paths.sh, the toolchain's launcher):
# objects record "." as their compilation folder; the PDB names sources under the fixed root
# /vopxilur (/vopxilur/source/user/entryPoints.cpp); the PE timestamp is a hash of the image's
# content, not the time of the link (each build its own symbol-store key). Options of the
# build's directories, not of its cache, so that a build tree configured before has them too.
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-ffile-compilation-dir=.>)
add_link_options("LINKER:-Xlink=-Brepro" "LINKER:-Xlink=-pdbsourcepath:/vopxilur")

# vopxilur_windows_image(<target> DESCRIPTION <text>)
function(vopxilur_windows_image target)
  cmake_parse_arguments(ARG "" "DESCRIPTION" "" ${ARGN})
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "SHARED_LIBRARY")
    set(VOPXILUR_IMAGE_FILE "${target}${CMAKE_SHARED_LIBRARY_SUFFIX}")
    set(VOPXILUR_IMAGE_TYPE 0x2L)  # VFT_DLL
  else()
    set(VOPXILUR_IMAGE_FILE "${target}${CMAKE_EXECUTABLE_SUFFIX}")
    set(VOPXILUR_IMAGE_TYPE 0x1L)  # VFT_APP
  endif()
  set(VOPXILUR_IMAGE_NAME "${target}")
  set(VOPXILUR_IMAGE_DESCRIPTION "${ARG_DESCRIPTION}")
  set(_rc "${CMAKE_CURRENT_BINARY_DIR}/${target}.version.rc")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/versionInfo.rc.in" "${_rc}" @ONLY)
  target_sources(${target} PRIVATE "${_rc}")
  # lld takes the image version only in its COFF spelling. The PDB goes beside the image, which
  # names it by file name alone, as debuggers look for it on their symbol path.
  target_link_options(${target} PRIVATE
    "LINKER:-Xlink=-version:${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}"
    "LINKER:--pdb=$<TARGET_FILE_DIR:${target}>/${target}.pdb"
    "LINKER:-Xlink=-pdbaltpath:%_PDB%")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_OBJCOPY}" --strip-debug "$<TARGET_FILE:${target}>"
    VERBATIM)
endfunction()
