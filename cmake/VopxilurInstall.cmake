# Installation for hosts: the module, its one public header and a package configuration, so
# that a host project can find_package(vopxilur) and link vopxilur::vopxilur (component
# "module"). The finder tools are installed beside the module (component "tools"). The native
# module runs on the Windows stand-in, a library of the simulation: natively it is installed
# beside the module as component "simulation", and is not part of vopxilur::vopxilur.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VOPXILUR_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/vopxilur")

install(TARGETS vopxilur
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT module
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT module
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT module)
install(FILES "${PROJECT_SOURCE_DIR}/include/vopxilur/vopxilur.h" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/vopxilur"
  COMPONENT module)

if(NOT WIN32)
  set_target_properties(vopxilur PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS winstandin LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT simulation)
endif()

foreach(_tool vopxi-find vopxi-devsim)
  if(TARGET ${_tool})
    if(NOT WIN32)
      set_target_properties(${_tool} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
    endif()
    install(TARGETS ${_tool} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT tools)
  endif()
endforeach()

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
