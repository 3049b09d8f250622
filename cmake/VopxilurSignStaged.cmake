# CPack runs this after it has installed the Windows release into its staging folder and before
# it makes the zip: the DLL and the EXEs there are signed when a signing identity is given
# (scripts/sign-release.sh, which signs nothing without one).
file(GLOB_RECURSE images "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.dll" "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.exe")
list(SORT images)
if(images)
  execute_process(COMMAND "${CMAKE_CURRENT_LIST_DIR}/../scripts/sign-release.sh" ${images}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the images in ${CPACK_TEMPORARY_INSTALL_DIRECTORY} could not be signed")
  endif()
endif()
