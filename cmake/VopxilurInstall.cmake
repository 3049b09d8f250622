# Installation for hosts, and what the release archives hold. Component "module": the module,
# its one public header and a package configuration, so that a host project can
# find_package(vopxilur) and link vopxilur::vopxilur; on Windows also the module's PDB, both
# import libraries and the .def. Component "tools": the finder tools beside the module (on
# Windows with their PDBs).
# Component "documentation": the README and the example chassis. The native module runs on the
# Windows stand-in, a library of the simulation: natively it is installed beside the module as
# component "simulation" (the module's run path finds it there), with the launcher vopxi-sim
# and its machine loader, and is not part of vopxilur::vopxilur.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VOPXILUR_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/vopxilur")

install(TARGETS vopxilur
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT module
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT module
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT module)
install(FILES "${PROJECT_SOURCE_DIR}/include/vopxilur/vopxilur.h" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/vopxilur"
  COMPONENT module)

if(WIN32)
  install(FILES "$<TARGET_FILE_DIR:vopxilur>/vopxilur.pdb" DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT module)
  install(FILES "${VOPXILUR_MSVC_IMPORT_LIBRARY}" "${PROJECT_SOURCE_DIR}/source/user/vopxilur.def"
    DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT module)
else()
  set_target_properties(vopxilur PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS winstandin LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT simulation)
  # vopxi-sim runs any host on the stand-in holding a described machine; the stand-in finds the
  # machine loader beside it.
  install(TARGETS vopxi_sim_machine LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT simulation)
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

install(FILES "${PROJECT_SOURCE_DIR}/examples/chassis.json" DESTINATION "${CMAKE_INSTALL_DATADIR}/vopxilur/examples"
  COMPONENT documentation)
install(FILES "${PROJECT_SOURCE_DIR}/README.md" DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT documentation)

# The configuration names the installed files; their names come from the targets.
configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/vopxilurConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/package/vopxilurConfig.cmake.genex"
  INSTALL_DESTINATION "${VOPXILUR_INSTALL_CMAKEDIR}"
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_BINDIR)
file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/package/vopxilurConfig.cmake"
  INPUT "${PROJECT_BINARY_DIR}/package/vopxilurConfig.cmake.genex")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/package/vopxilurConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/package/vopxilurConfig.cmake"
  "${PROJECT_BINARY_DIR}/package/vopxilurConfigVersion.cmake"
  DESTINATION "${VOPXILUR_INSTALL_CMAKEDIR}" COMPONENT module)

# The release archives (make dist): vopxilur-<version>-win64.zip or
# vopxilur-<version>-linux-x86_64.tar.gz, every component's installed tree at their top.
set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The vopxilur developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PXI Express finder plug-in module")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_SYSTEM_NAME "linux-${CMAKE_SYSTEM_PROCESSOR}")
endif()
set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_VERBATIM_VARIABLES ON)
if(WIN32)
  set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/VopxilurSignStaged.cmake")
endif()
include(CPack)
