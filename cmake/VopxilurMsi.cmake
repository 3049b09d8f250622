# Makes the Windows installer from an installed tree: run with cmake -P and
#   -D BIN=<folder holding vopxilur.dll, vopxi-find.exe, vopxi-devsim.exe and their PDBs>
#   -D VERSION=<major.minor.patch> -D OUTPUT=<the .msi to write>
# and SOURCE_DATE_EPOCH in the environment. The same inputs give the same bytes: the codes are
# name-based UUIDs (the product code from the version, the package code from the version and
# the files' content), the summary's times and the cabinet's file times come from
# SOURCE_DATE_EPOCH. The installer's source is installer/vopxilur.wxs.in.
cmake_minimum_required(VERSION 3.25)

foreach(variable BIN VERSION OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "VopxilurMsi.cmake: -D ${variable}=... is missing")
  endif()
endforeach()
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} OR NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  message(FATAL_ERROR "VopxilurMsi.cmake: SOURCE_DATE_EPOCH is not set to a time in seconds")
endif()
if(NOT VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "VopxilurMsi.cmake: VERSION ${VERSION} is not major.minor.patch")
endif()
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
# Relative paths are taken from the folder cmake runs in (wixl runs in a folder of its own).
foreach(variable BIN OUTPUT)
  get_filename_component(${variable} "${${variable}}" ABSOLUTE)
endforeach()
foreach(tool wixl msibuild msiinfo faketime touch)
  find_program(VOPXILUR_${tool} ${tool} REQUIRED)
endforeach()

# Every version of vopxilur has this upgrade code; every other code is made from the namespace.
set(VOPXILUR_MSI_UPGRADE_CODE "{BB8AC5E8-F537-4257-9584-9C03E3BFF18D}")
set(namespace "56ff23da-cf13-4f40-af56-a0e5f5635e37")
function(vopxilur_msi_code out name)
  string(UUID code NAMESPACE "${namespace}" NAME "${name}" TYPE SHA1 UPPER)
  set(${out} "{${code}}" PARENT_SCOPE)
endfunction()

set(files vopxilur.dll vopxilur.pdb vopxi-find.exe vopxi-find.pdb vopxi-devsim.exe vopxi-devsim.pdb)
set(work "${OUTPUT}.files")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
set(content "")
foreach(name IN LISTS files)
  if(NOT EXISTS "${BIN}/${name}")
    message(FATAL_ERROR "VopxilurMsi.cmake: ${BIN}/${name} is missing")
  endif()
  file(COPY "${BIN}/${name}" DESTINATION "${work}")
  file(SHA256 "${BIN}/${name}" hash)
  string(APPEND content " ${name}=${hash}")
endforeach()
# The cabinet keeps each file's time.
execute_process(COMMAND "${VOPXILUR_touch}" -d "@${epoch}" ${files} WORKING_DIRECTORY "${work}" COMMAND_ERROR_IS_FATAL ANY)

set(VOPXILUR_MSI_VERSION "${VERSION}")
vopxilur_msi_code(VOPXILUR_MSI_PRODUCT_CODE "product ${VERSION}")
vopxilur_msi_code(package_code "package ${VERSION}${content}")
foreach(component Module ModuleKey Tools VendorFolder)
  vopxilur_msi_code(VOPXILUR_MSI_GUID_${component} "component ${component}")
endforeach()
configure_file("${CMAKE_CURRENT_LIST_DIR}/../installer/vopxilur.wxs.in" "${work}/vopxilur.wxs" @ONLY)

# wixl and msibuild write the summary's times from the clock: faketime gives them the epoch.
set(ENV{TZ} UTC)
execute_process(COMMAND date -u -d "@${epoch}" "+%Y-%m-%d %H:%M:%S" OUTPUT_VARIABLE when
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(faketime "${VOPXILUR_faketime}" -f "@${when}")
set(made "${work}/vopxilur.msi")
execute_process(COMMAND ${faketime} "${VOPXILUR_wixl}" -a x64 -o "${made}" vopxilur.wxs
  WORKING_DIRECTORY "${work}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT EXISTS "${made}")
  message(FATAL_ERROR "wixl did not make ${made} (${result}):\n${output}")
endif()
# wixl makes up a random package code; the summary gets the one made above.
execute_process(COMMAND ${faketime} "${VOPXILUR_msibuild}" "${made}"
  -s "vopxilur ${VERSION}" "Vopxi" "x64;1033" "${package_code}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "msibuild could not set the package code (${result}):\n${output}")
endif()
# The package holds each file (msibuild would have made an empty one of a missing package).
execute_process(COMMAND "${VOPXILUR_msiinfo}" export "${made}" File OUTPUT_VARIABLE table RESULT_VARIABLE result)
foreach(name IN LISTS files)
  if(NOT result EQUAL 0 OR NOT table MATCHES "\t${name}\t")
    message(FATAL_ERROR "${made} does not hold ${name}:\n${table}")
  endif()
endforeach()
file(RENAME "${made}" "${OUTPUT}")
file(REMOVE_RECURSE "${work}")
message("${OUTPUT}: vopxilur ${VERSION}, product code ${VOPXILUR_MSI_PRODUCT_CODE}, package code ${package_code}")
