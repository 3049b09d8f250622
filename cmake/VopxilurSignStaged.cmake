# CPack runs this after it has installed the Windows release into its staging folder and before
# it makes the zip. When make dist has signed the images (scripts/make-dist.sh), the folder
# VOPXILUR_SIGNED_IMAGES holds them as installed (installed/bin) and as signed (signed/bin):
# each image CPack staged is checked to be the one that was signed and replaced by its signed
# copy, so that the zip, the installer and the symbol store hold the same signed bytes. Without
# it the zip holds the images as built.
if(NOT DEFINED ENV{VOPXILUR_SIGNED_IMAGES})
  return()
endif()
set(signed "$ENV{VOPXILUR_SIGNED_IMAGES}")
file(GLOB_RECURSE images "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.dll" "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.exe")
list(SORT images)
foreach(image IN LISTS images)
  get_filename_component(name "${image}" NAME)
  if(NOT EXISTS "${signed}/signed/bin/${name}")
    message(FATAL_ERROR "${name} is staged for the zip but was not signed (${signed}/signed/bin)")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${image}" "${signed}/installed/bin/${name}" RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${image} is not the ${name} that was signed (${signed}/installed/bin/${name})")
  endif()
  file(COPY_FILE "${signed}/signed/bin/${name}" "${image}")
endforeach()
