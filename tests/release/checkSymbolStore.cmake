# The symbol store made from the Windows images of this build, checked the way a debugger uses
# it: for each image, the path of its copy is the TimeDateStamp and SizeOfImage read from the
# image's own PE header, and the path of its PDB is the GUID and age of the image's CodeView
# record (read from the file's bytes) that the PDB itself carries (llvm-pdbutil), the timestamp
# a hash of the content (a Repro debug entry); both copies
# are the files of the build, and the store holds nothing else. An image whose PDB is not
# beside it is refused. Run with cmake -P and -D IMAGES, STORE, READOBJ, PDBUTIL, SCRIPT (the
# store's maker).
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../support/runProgram.cmake")

# little_endian(<out> <hex> <offset> <bytes>): the unsigned little-endian value at byte offset
# of the file's hex dump, as 2 * bytes upper-case hex digits.
function(little_endian out hex offset bytes)
  set(value "")
  math(EXPR last "${bytes} - 1")
  foreach(index RANGE ${last})
    math(EXPR at "(${offset} + ${index}) * 2")
    string(SUBSTRING "${hex}" ${at} 2 byte)
    string(PREPEND value "${byte}")
  endforeach()
  string(TOUPPER "${value}" value)
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND "${CMAKE_COMMAND}" "-DSTORE=${STORE}" "-DIMAGES=${IMAGES}" "-DREADOBJ=${READOBJ}" -P "${SCRIPT}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the store was not made (${result}):\n${output}")
endif()
set(expected "")
foreach(image IN LISTS IMAGES)
  get_filename_component(name "${image}" NAME)
  get_filename_component(folder "${image}" DIRECTORY)
  file(READ "${image}" hex HEX)
  little_endian(pe "${hex}" 60 4)
  math(EXPR pe "0x${pe}")
  math(EXPR stamp_at "${pe} + 8")
  math(EXPR size_at "${pe} + 24 + 56")
  little_endian(stamp "${hex}" ${stamp_at} 4)
  little_endian(size "${hex}" ${size_at} 4)
  string(REGEX REPLACE "^0+" "" size "${size}")
  # The CodeView record: "RSDS", the GUID (its first three fields little-endian), the age, the
  # PDB's name.
  string(FIND "${hex}" "52534453" rsds)
  math(EXPR odd "${rsds} % 2")
  if(rsds LESS 0 OR odd)
    message(FATAL_ERROR "${image} has no CodeView record")
  endif()
  math(EXPR rsds "${rsds} / 2")
  math(EXPR at "${rsds} + 4")
  little_endian(data1 "${hex}" ${at} 4)
  math(EXPR at "${rsds} + 8")
  little_endian(data2 "${hex}" ${at} 2)
  math(EXPR at "${rsds} + 10")
  little_endian(data3 "${hex}" ${at} 2)
  math(EXPR at "(${rsds} + 12) * 2")
  string(SUBSTRING "${hex}" ${at} 16 data4)
  string(TOUPPER "${data4}" data4)
  math(EXPR at "${rsds} + 20")
  little_endian(age "${hex}" ${at} 4)
  math(EXPR age "0x${age}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" age "${age}")
  string(TOUPPER "${age}" age)
  string(REGEX REPLACE "\\.(dll|exe)$" ".pdb" pdb "${name}")
  # The timestamp is a hash of the image, not the time of the link: each build its own key,
  # the same key for the same build.
  run_program(debug "${READOBJ}" --coff-debug-directory "${image}")
  if(NOT debug MATCHES "Type: Repro \\(0x10\\)")
    message(FATAL_ERROR "${image} has no Repro debug entry: its timestamp is the time of the link\n${debug}")
  endif()

  run_program(summary "${PDBUTIL}" dump --summary "${folder}/${pdb}")
  string(SUBSTRING "${data4}" 0 4 data4a)
  string(SUBSTRING "${data4}" 4 12 data4b)
  if(NOT summary MATCHES "GUID: {${data1}-${data2}-${data3}-${data4a}-${data4b}}\n" OR NOT summary MATCHES "\n +Age: ${age}\n")
    message(FATAL_ERROR "${image} names the PDB {${data1}-${data2}-${data3}-${data4a}-${data4b}} age ${age}; ${pdb} is\n${summary}")
  endif()

  foreach(entry "${name}/${stamp}${size}/${name}|${image}" "${pdb}/${data1}${data2}${data3}${data4}${age}/${pdb}|${folder}/${pdb}")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 path)
    list(GET entry 1 original)
    list(APPEND expected "${path}")
    if(NOT EXISTS "${STORE}/${path}")
      file(GLOB_RECURSE held RELATIVE "${STORE}" "${STORE}/*")
      message(FATAL_ERROR "the store has no ${path}; it holds\n${held}")
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${STORE}/${path}" "${original}" RESULT_VARIABLE differs)
    if(differs)
      message(FATAL_ERROR "${STORE}/${path} is not ${original}")
    endif()
    message("${path}")
  endforeach()
endforeach()
file(GLOB_RECURSE held RELATIVE "${STORE}" "${STORE}/*")
list(SORT held)
list(SORT expected)
if(NOT held STREQUAL expected)
  message(FATAL_ERROR "the store holds\n${held}\nexpected\n${expected}")
endif()

# An image without its PDB beside it: the store is not made.
set(lonely "${STORE}.lonely")
file(REMOVE_RECURSE "${lonely}")
list(GET IMAGES 0 image)
file(COPY "${image}" DESTINATION "${lonely}")
get_filename_component(name "${image}" NAME)
execute_process(COMMAND "${CMAKE_COMMAND}" "-DSTORE=${lonely}/store" "-DIMAGES=${lonely}/${name}" "-DREADOBJ=${READOBJ}" -P "${SCRIPT}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0 OR NOT output MATCHES "is not beside it" OR EXISTS "${lonely}/store/${name}")
  message(FATAL_ERROR "a store was made for ${name} without its PDB (${result}):\n${output}")
endif()
message("${name} without its PDB: refused")
