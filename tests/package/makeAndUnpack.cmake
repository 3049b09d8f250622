# Makes the release archive of BUILD_DIR with CPack, compares its files with LISTING (one path
# a line) and unpacks it into the empty folder UNPACKED. Run with cmake -P and -D BUILD_DIR,
# ARCHIVE (the path without its extension), LISTING, UNPACKED.
get_filename_component(out "${ARCHIVE}" DIRECTORY)
file(REMOVE_RECURSE "${out}" "${UNPACKED}")
file(MAKE_DIRECTORY "${UNPACKED}")

execute_process(COMMAND "${CMAKE_CPACK_COMMAND}" --config "${BUILD_DIR}/CPackConfig.cmake" -B "${out}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(GLOB made "${ARCHIVE}.zip" "${ARCHIVE}.tar.gz")
if(NOT result EQUAL 0 OR NOT made)
  message(FATAL_ERROR "cpack did not make ${ARCHIVE}.zip or .tar.gz (${result}):\n${output}")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf "${made}" OUTPUT_VARIABLE entries RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot list ${made}")
endif()
string(REGEX REPLACE "\n$" "" entries "${entries}")
string(REPLACE "\n" ";" entries "${entries}")
list(FILTER entries EXCLUDE REGEX "/$")
list(SORT entries)
file(STRINGS "${LISTING}" expected)
list(SORT expected)
if(NOT entries STREQUAL expected)
  list(JOIN entries "\n  " got)
  list(JOIN expected "\n  " want)
  message(FATAL_ERROR "${made} holds\n  ${got}\nexpected\n  ${want}")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${made}" WORKING_DIRECTORY "${UNPACKED}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${made}")
endif()
list(LENGTH entries count)
message("${made}: ${count} files, as listed, unpacked into ${UNPACKED}")
