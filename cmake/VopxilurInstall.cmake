# Installation for hosts, and what the release archives hold. Component "module": the module,
# its public header and the CMake package made by exporting the targets vopxilur::vopxilur and
# vopxilur::headers; on Windows also the module's PDB, both import libraries and the .def.
# Component "tools": the finder tools beside the module (on Windows with their PDBs).
# Component "documentation": the README as shipped, the licence, the third-party notices, the
# changelog and the example machines. The native module runs on the Windows stand-in, a library of the simulation:
# natively it is installed beside the module as component "simulation" (the module's run path
# finds it there), with the launcher vopxi-sim
# and its machine library, and is not part of vopxilur::vopxilur.
include(CMakePackageConfigHelpers)
include(VopxilurShippedDocuments)

set(VOPXILUR_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/vopxilur")

install(TARGETS vopxilur vopxilur_headers EXPORT vopxilurTargets
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT module
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT module
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT module)
vopxilur_install_linked(include/vopxilur/vopxilur.h DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/vopxilur" COMPONENT module)
install(FILES "${VOPXILUR_VERSION_HEADER}" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/vopxilur" COMPONENT module)

if(WIN32)
  install(FILES "$<TARGET_FILE_DIR:vopxilur>/vopxilur.pdb" DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT module)
  install(FILES "${VOPXILUR_MSVC_IMPORT_LIBRARY}" DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT module)
  vopxilur_install_linked(source/user/vopxilur.def DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT module)
else()
  set_target_properties(vopxilur PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS vopxilur_winstandin LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT simulation)
  # vopxi-sim runs any host on the stand-in holding a described machine, through its machine
  # library (linked, and preloaded into the host), which finds the stand-in beside it.
  install(TARGETS vopxilur_sim_machine LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT simulation)
  set_target_properties(vopxi-sim PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  install(TARGETS vopxi-sim RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT simulation)
endif()

# vopxi-devsim is installed for Windows only: natively it serves the tests (and works under
# vopxi-sim from the build tree).
set(_tools vopxi-find)
if(WIN32)
  list(APPEND _tools vopxi-devsim)
endif()
foreach(_tool IN LISTS _tools)
  if(TARGET ${_tool})
    if(NOT WIN32)
      set_target_properties(${_tool} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
    endif()
    install(TARGETS ${_tool} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT tools)
    if(WIN32)
      install(FILES "$<TARGET_FILE_DIR:${_tool}>/${_tool}.pdb" DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT tools)
    endif()
  endif()
endforeach()

foreach(_example chassis.json every-verdict.json)
  vopxilur_install_linked(examples/${_example} DESTINATION "${CMAKE_INSTALL_DATADIR}/vopxilur/examples"
    COMPONENT documentation)
endforeach()
foreach(_document LICENSE CHANGELOG.md)
  vopxilur_install_linked(${_document} DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT documentation)
endforeach()
# THIRD-PARTY-NOTICES.txt beside LICENSE: the software of others that this system's images link,
# with the licence texts from the Debian packages it came from (scripts/third-party.py, whose
# table the release tests hold against what the images really link). Made again when the
# script or an installed package changes.
find_program(VOPXILUR_PYTHON3 python3 REQUIRED)
if(WIN32)
  set(_system windows)
else()
  set(_system linux)
endif()
# The build folder's shipped/ holds the documents as they ship: with the README (below) and a
# copy of LICENSE, the folder the installer takes them from.
set(VOPXILUR_NOTICES "${PROJECT_BINARY_DIR}/shipped/THIRD-PARTY-NOTICES.txt")
configure_file("${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_BINARY_DIR}/shipped/LICENSE" COPYONLY)
add_custom_command(OUTPUT "${VOPXILUR_NOTICES}"
  COMMAND "${VOPXILUR_PYTHON3}" "${PROJECT_SOURCE_DIR}/scripts/third-party.py" notices --system ${_system}
          --version "${PROJECT_VERSION}" --output "${VOPXILUR_NOTICES}"
  DEPENDS "${PROJECT_SOURCE_DIR}/scripts/third-party.py" /var/lib/dpkg/status
  COMMENT "Third-party notices" VERBATIM)
add_custom_target(vopxilur_third_party_notices ALL DEPENDS "${VOPXILUR_NOTICES}")
install(FILES "${VOPXILUR_NOTICES}" DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT documentation)
# Last: its links point at the files installed above.
vopxilur_install_shipped_document(README.md DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT documentation)

# The CMake package: CMake's export of the two targets, and a configuration that includes it
# and picks the import library a host's toolchain links.
install(EXPORT vopxilurTargets NAMESPACE vopxilur:: FILE vopxilurTargets.cmake
  DESTINATION "${VOPXILUR_INSTALL_CMAKEDIR}" COMPONENT module)
if(WIN32)
  get_filename_component(VOPXILUR_MSVC_IMPORT_LIBRARY_NAME "${VOPXILUR_MSVC_IMPORT_LIBRARY}" NAME)
endif()
configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/vopxilurConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/package/vopxilurConfig.cmake"
  INSTALL_DESTINATION "${VOPXILUR_INSTALL_CMAKEDIR}"
  PATH_VARS CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file("${PROJECT_BINARY_DIR}/package/vopxilurConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/package/vopxilurConfig.cmake"
  "${PROJECT_BINARY_DIR}/package/vopxilurConfigVersion.cmake"
  DESTINATION "${VOPXILUR_INSTALL_CMAKEDIR}" COMPONENT module)

# The release archives (make dist): vopxilur-<version>-win64.zip or
# vopxilur-<version>-linux-x86_64.tar.gz, every component's installed tree inside one folder of
# the archive's own name, so that unpacking never spills into the folder it is unpacked in.
set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "${VOPXILUR_VENDOR}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PXI Express finder plug-in module")
# VOPXILUR_ARCHIVE_SYSTEM and VOPXILUR_ARCHIVE_NAME tell the package tests what CPack makes
# (CPack's own variables do not keep these values after include(CPack)).
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(VOPXILUR_ARCHIVE_SYSTEM win64)
else()
  set(CPACK_GENERATOR TGZ)
  set(VOPXILUR_ARCHIVE_SYSTEM "linux-${CMAKE_SYSTEM_PROCESSOR}")
endif()
set(VOPXILUR_ARCHIVE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-${VOPXILUR_ARCHIVE_SYSTEM}")
set(CPACK_SYSTEM_NAME "${VOPXILUR_ARCHIVE_SYSTEM}")
set(CPACK_PACKAGE_FILE_NAME "${VOPXILUR_ARCHIVE_NAME}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_VERBATIM_VARIABLES ON)
if(WIN32)
  set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/VopxilurSignStaged.cmake")
endif()
include(CPack)
