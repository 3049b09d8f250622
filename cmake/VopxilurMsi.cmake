# Makes the Windows installer from an installed tree: run with cmake -P and
#   -D BIN=<folder holding vopxilur.dll, vopxi-find.exe, vopxi-devsim.exe and their PDBs>
#   -D DOCS=<folder holding LICENSE and THIRD-PARTY-NOTICES.txt>
#   -D VERSION=<major.minor.patch> -D OUTPUT=<the .msi to write>
#   [-D VENDOR=<the publisher, which every image's CompanyName must name; default: the DLL's>]
#   [-D URL=<the project's web page, for the uninstall entry's links>]
# and SOURCE_DATE_EPOCH in the environment. The same inputs give the same bytes: the codes are
# name-based UUIDs (the product code from the version, the package code from the version, the
# vendor, the link and the files' content), the summary's times and the cabinet's file times come
# from SOURCE_DATE_EPOCH. The installer's source is installer/vopxilur.wxs.in; what wixl cannot
# write is added here with msibuild (see the statements below).
cmake_minimum_required(VERSION 3.25)

foreach(variable BIN DOCS VERSION OUTPUT)
  if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
    message(FATAL_ERROR "VopxilurMsi.cmake: -D ${variable}=... is missing")
  endif()
endforeach()
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} OR NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  message(FATAL_ERROR "VopxilurMsi.cmake: SOURCE_DATE_EPOCH is not set to a time in seconds")
endif()
if(NOT VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "VopxilurMsi.cmake: VERSION ${VERSION} is not major.minor.patch")
endif()
if(DEFINED URL AND NOT URL STREQUAL "" AND NOT URL MATCHES "^https?://[^ \"<>&]+$")
  message(FATAL_ERROR "VopxilurMsi.cmake: URL ${URL} is not an http or https address")
endif()
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
# Relative paths are taken from the folder cmake runs in (wixl runs in a folder of its own).
foreach(variable BIN DOCS OUTPUT)
  get_filename_component(${variable} "${${variable}}" ABSOLUTE)
endforeach()
foreach(tool wixl msibuild msiinfo faketime touch python3)
  find_program(VOPXILUR_${tool} ${tool} REQUIRED)
endforeach()

# Every version of vopxilur has this upgrade code; every other code is made from the namespace.
set(VOPXILUR_MSI_UPGRADE_CODE "{BB8AC5E8-F537-4257-9584-9C03E3BFF18D}")
set(namespace "56ff23da-cf13-4f40-af56-a0e5f5635e37")
function(vopxilur_msi_code out name)
  string(UUID code NAMESPACE "${namespace}" NAME "${name}" TYPE SHA1 UPPER)
  set(${out} "{${code}}" PARENT_SCOPE)
endfunction()

# The images, each with its PDB, and the documents; each file's key in the File table.
set(images vopxilur.dll vopxi-find.exe vopxi-devsim.exe)
set(documents LICENSE THIRD-PARTY-NOTICES.txt)
set(work "${OUTPUT}.files")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
set(files "")
set(content "")
foreach(name IN LISTS images documents)
  if(name IN_LIST documents)
    set(from "${DOCS}/${name}")
    set(names "${name}")
  else()
    set(from "${BIN}/${name}")
    string(REGEX REPLACE "\\.(dll|exe)$" ".pdb" pdb "${name}")
    set(names "${name};${pdb}")
  endif()
  foreach(each IN LISTS names)
    get_filename_component(folder "${from}" DIRECTORY)
    if(NOT EXISTS "${folder}/${each}")
      message(FATAL_ERROR "VopxilurMsi.cmake: ${folder}/${each} is missing")
    endif()
    file(COPY "${folder}/${each}" DESTINATION "${work}")
    file(SHA256 "${folder}/${each}" hash)
    string(APPEND content " ${each}=${hash}")
    list(APPEND files "${each}")
  endforeach()
endforeach()
# The cabinet keeps each file's time.
execute_process(COMMAND "${VOPXILUR_touch}" -d "@${epoch}" ${files} WORKING_DIRECTORY "${work}" COMMAND_ERROR_IS_FATAL ANY)
function(file_key out name)
  string(REPLACE "-" "_" key "${name}")
  set(${out} "${key}" PARENT_SCOPE)
endfunction()

# What wixl leaves out, as msibuild statements (each hash row deleted by a statement of its own).
set(statements "")
# Each image's File row takes Version and Language from its version resource, so that Windows
# Installer's rules for versioned files hold (no older or equal copy replaces a newer one on a
# repair or an install over it), and loses its hash row, which only unversioned files have. Each
# PDB is a companion file of its image (its Version column names the image's row): it is
# installed when, and only when, its image is, and never stays behind beside another build.
set(image_paths "")
foreach(image IN LISTS images)
  list(APPEND image_paths "${work}/${image}")
endforeach()
execute_process(COMMAND "${VOPXILUR_python3}" "${CMAKE_CURRENT_LIST_DIR}/../scripts/image-version.py" ${image_paths}
  OUTPUT_VARIABLE versions COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[^\n]+" versions "${versions}")
foreach(line IN LISTS versions)
  string(REPLACE "\t" ";" fields "${line}")
  list(GET fields 0 path)
  get_filename_component(image "${path}" NAME)
  list(LENGTH fields count)
  if(NOT count EQUAL 4)
    message(FATAL_ERROR "VopxilurMsi.cmake: ${image} has no version resource")
  endif()
  list(GET fields 1 file_version)
  list(GET fields 2 language)
  list(GET fields 3 company)
  if(NOT DEFINED VENDOR OR VENDOR STREQUAL "")
    set(VENDOR "${company}")
  endif()
  if(NOT file_version STREQUAL "${VERSION}.0" OR NOT company STREQUAL VENDOR)
    message(FATAL_ERROR "VopxilurMsi.cmake: ${image} is version ${file_version} by \"${company}\", "
                        "not ${VERSION}.0 by \"${VENDOR}\": it belongs to another build")
  endif()
  file_key(key "${image}")
  string(REGEX REPLACE "\\.(dll|exe)$" ".pdb" pdb "${image}")
  file_key(pdb_key "${pdb}")
  list(APPEND statements
    "UPDATE File SET Version='${file_version}', Language='${language}' WHERE File='${key}'"
    "DELETE FROM MsiFileHash WHERE File_='${key}'"
    "UPDATE File SET Version='${key}' WHERE File='${pdb_key}'"
    "DELETE FROM MsiFileHash WHERE File_='${pdb_key}'")
endforeach()
# Module is always installed (wixl drops Absent="disallow": msidbFeatureAttributesUIDisallowAbsent).
# Tools is its child: Windows Installer installs the parent of any feature it installs, so
# ADDLOCAL=Tools brings the module. An installer that does not (Wine's) stops here, after
# costing, with this error (a type 19 action) instead of installing tools that cannot load
# their module; removing Module while keeping Tools is refused the same way.
list(APPEND statements
  "UPDATE Feature SET Attributes=16 WHERE Feature='Module'"
  "INSERT INTO CustomAction (Action, Type, Target) VALUES ('ToolsNeedModule', 19, 'The Tools feature needs the Module feature: install both (ADDLOCAL=Module,Tools).')"
  "INSERT INTO InstallExecuteSequence (Action, Condition, Sequence) VALUES ('ToolsNeedModule', '(&Tools=3 OR (!Tools=3 AND &Tools<>2)) AND NOT (&Module=3 OR (!Module=3 AND &Module<>2))', 1002)")
# The folders above the install folder, up to three levels: Windows Installer creates those
# missing when it creates INSTALLDIR (C:\Tools for INSTALLDIR=C:\Tools\vopxilur; the vendor
# folder Vopxi by default), and removes INSTALLDIR itself once it is empty. Each is a folder of
# the Documents component, set from INSTALLDIR after costing (a type 35 action), so that an
# uninstall removes it once it is empty too; a folder that still holds anything stays. Each is the
# parent of the one below it in the Directory table (the outermost's is TARGETDIR), so that
# removing the folders goes from the inside out whatever the order of the CreateFolder rows.
set(parent "")
set(outer TARGETDIR)
foreach(level 3 2 1)
  string(REPEAT "..\\" ${level} parent)
  math(EXPR sequence "1006 - ${level}")
  list(APPEND statements
    "INSERT INTO Directory (Directory, Directory_Parent, DefaultDir) VALUES ('InstallParent${level}', '${outer}', '.')"
    "INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('SetInstallParent${level}', 35, 'InstallParent${level}', '[INSTALLDIR]${parent}')"
    "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('SetInstallParent${level}', ${sequence})"
    "INSERT INTO CreateFolder (Directory_, Component_) VALUES ('InstallParent${level}', 'Documents')")
  set(outer "InstallParent${level}")
endforeach()
# wixl sequences the folder actions only for a package with CreateFolder rows of its own.
list(APPEND statements
  "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('RemoveFolders', 3600)"
  "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('CreateFolders', 3700)")

set(VOPXILUR_MSI_VERSION "${VERSION}")
# The vendor and the link as XML attribute values.
string(REPLACE "&" "&amp;" vendor_xml "${VENDOR}")
string(REPLACE "<" "&lt;" vendor_xml "${vendor_xml}")
string(REPLACE ">" "&gt;" vendor_xml "${vendor_xml}")
string(REPLACE "\"" "&quot;" VOPXILUR_MSI_VENDOR "${vendor_xml}")
set(VOPXILUR_MSI_LINK_PROPERTIES "")
if(DEFINED URL AND NOT URL STREQUAL "")
  set(VOPXILUR_MSI_LINK_PROPERTIES "    <Property Id=\"ARPHELPLINK\" Value=\"${URL}\"/>\n    <Property Id=\"ARPURLINFOABOUT\" Value=\"${URL}\"/>")
endif()
vopxilur_msi_code(VOPXILUR_MSI_PRODUCT_CODE "product ${VERSION}")
vopxilur_msi_code(package_code "package ${VERSION} ${VENDOR} ${URL}${content}")
foreach(component Module Documents ModuleKey FindTool DevsimTool)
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
set(queries "")
foreach(statement IN LISTS statements)
  list(APPEND queries -q "${statement}")
endforeach()
# wixl makes up a random package code; the summary gets the one made above.
execute_process(COMMAND ${faketime} "${VOPXILUR_msibuild}" "${made}" ${queries}
  -s "vopxilur ${VERSION}" "${VENDOR}" "x64;1033" "${package_code}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "msibuild could not complete ${made} (${result}):\n${output}")
endif()
# The package holds each file, each image with its version (msibuild would have made an empty
# package of a missing one, and says nothing of an UPDATE that matched no row).
execute_process(COMMAND "${VOPXILUR_msiinfo}" export "${made}" File OUTPUT_VARIABLE table RESULT_VARIABLE result)
foreach(name IN LISTS files)
  file_key(key "${name}")
  if(name IN_LIST images)
    set(row "${key}\t[A-Za-z]+\t${name}\t[0-9]+\t${VERSION}\\.0\t[0-9]+\t")
  else()
    set(row "${key}\t[A-Za-z]+\t${name}\t")
  endif()
  if(NOT result EQUAL 0 OR NOT table MATCHES "(^|\n)${row}")
    message(FATAL_ERROR "${made} does not hold ${name} as expected:\n${table}")
  endif()
endforeach()
file(RENAME "${made}" "${OUTPUT}")
file(REMOVE_RECURSE "${work}")
message("${OUTPUT}: vopxilur ${VERSION} by ${VENDOR}, product code ${VOPXILUR_MSI_PRODUCT_CODE}, package code ${package_code}")
